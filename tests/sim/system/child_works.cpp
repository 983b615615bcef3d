/*
 * Supplies the jobs that the system tests give to child processes, each talking to the parent
 * through the descriptor it receives. One reports and exits, one waits for a stop request, and one
 * runs until it is killed.
 */
#include "tests/sim/system/child_works.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "sim/system/system.h"

static void Say(int fd, const char* text)
{
    if (write(fd, text, static_cast<unsigned>(std::strlen(text))) < 0)
        std::_Exit(1);
}

static void Report(int fd, void*)
{
    Say(fd, "one line\n");
    Say(fd, "another\n");
    // _Exit skips exit handlers and static destructors, which in a forked child are copies of the
    // test program's own.
    std::_Exit(7);
}

// The handler only sets this flag, as little else may be done inside a signal handler; the loop in
// StopAndSay polls it.
static volatile std::sig_atomic_t Request = 0;

static void OnStop(int request)
{
    Request = request;
}

static void StopAndSay(int fd, void*)
{
    CatchStopRequests(OnStop);
    Say(fd, "ready\n");
    while (Request == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Say(fd, ("stopped by " + StopRequestName(Request) + "\n").c_str());
    std::_Exit(128 + Request);
}

static void Hang(int fd, void*)
{
    Say(fd, "ready\n");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

const ChildWorkEntry ChildWorks[3] = {{"report", Report}, {"stop", StopAndSay}, {"hang", Hang}};
