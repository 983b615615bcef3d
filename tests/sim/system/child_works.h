// The works of the system tests' children, by name: on Linux a forked child runs its work at
// once; on Windows the test program is started again, and its main (child_main.cpp) finds the
// work here.
#pragma once

struct ChildWorkEntry {
    const char* name;
    void (*run)(int fd, void* context);
};
extern const ChildWorkEntry ChildWorks[3];
