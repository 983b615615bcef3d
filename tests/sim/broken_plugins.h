// The plugins that break on purpose (tests/broken), one per fault, as the simulator's tests of
// faults use them: the table of what each does and what the report says of it, the session
// that makes them break, and the wine processes a test leaves, told apart from any other
// test's by a mark in their environment, which the bridge hands on to wine.
#pragma once

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/sim/sim_test_support.h"

#if defined(__SANITIZE_THREAD__)
// The simulator's faults are tested in the plain build and under AddressSanitizer.
#define SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT()                                                                          \
    GTEST_SKIP() << "ThreadSanitizer holds asynchronous signals back until the thread next calls a library "           \
                    "function, so a plugin that spins in its own code is never interrupted"
#else
#define SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT()
#endif

// The plugin's action runs in the frame after F10 comes up: frame 1, at the start.
constexpr const char* BrokenSession = "# the action runs the frame after F10 comes up\n"
                                      "press F10\n"
                                      "release F10\n"
                                      "wait 5 frames\n";
constexpr const char* InTheAction =
    "session: during broken.session:4 \"wait 5 frames\", after broken.session:3 \"release F10\"";

struct BrokenPlugin {
    const char* name;     // broken_NAME
    int         status;   // of run, play and compare alike
    const char* words;    // of the report's first line, after "the plugin "
    const char* dllWords; // the same for the DLL
    const char* where;    // the first line's place, * standing for a hexadecimal offset; empty for none
    const char* dllWhere; // the same for the DLL
    const char* during;   // the call and its moment
    int         frame;    // the frame of the summary's last event
    const char* session;  // the report's session line
    const char* last;     // a line of the report's last operations
    const char* timeout;  // --frame-timeout
};

// clang-format off
inline const BrokenPlugin BrokenPlugins[] = {
    {"null", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_null.so+0x* (BreakInAnAction(int)", ", in broken_null.asi+0x*",
     "in the script, frame 1, 0.000 s (tick 60000)", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    // As null, and a global whose destructor faults, which must never run.
    {"destructor", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_destructor.so+0x* (BreakInAnAction(int)", ", in broken_destructor.asi+0x*",
     "in the script, frame 1, 0.000 s (tick 60000)", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    {"callback", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_callback.so+0x* (OnKeyboardEvent(...)", ", in broken_callback.asi+0x*",
     "in the keyboard callback, before the first frame, at 0.000 s (tick 60000)", 0,
     "session: during broken.session:3 \"release F10\"", "no host operations before it", "10"},
    {"illegal", StatusCrashed, "crashed: illegal instruction (SIGILL)",
     "crashed: illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)",
     ", in broken_illegal.so+0x* (BreakInAnAction(int)", ", in broken_illegal.asi+0x*",
     "in the script, frame 1,", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    {"abort", StatusCrashed, "crashed: abort (SIGABRT), as abort() or a failed assertion raises it",
     "crashed: abort (SIGABRT), as abort() or a failed assertion raises it",
     ", called from broken_abort.so+0x*", ", called from broken_abort.asi+0x*",
     "in the script, frame 1,", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    {"overflow", StatusCrashed, "crashed: stack overflow", "crashed: stack overflow (EXCEPTION_STACK_OVERFLOW)",
     ", in broken_overflow.so+0x* (Recurse(int)", ", in broken_overflow.asi+0x*",
     "in the script, frame 1,", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    {"exception", StatusCrashed,
     "crashed: a C++ exception escaped it: std::runtime_error (\"no helicopter for character 1\")",
     "crashed: a C++ exception escaped it: std::runtime_error (\"no helicopter for character 1\")", "", "",
     "in the script, frame 1,", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "10"},
    {"spin", StatusHung, "hung: it ran for 1 s without yielding", "hung: it ran for 1 s without yielding",
     ", in broken_spin.so+0x* (BreakInAnAction(int)", "",
     "in the script, frame 1,", 1, InTheAction, "frame 1  GetPlayerCharacter() -> 257", "1"},
    // The limit leaves a DLL's 100000 operations room to be played into the host under a sanitizer.
    {"flood", StatusHung, "hung: it made 100000 host operations without yielding",
     "hung: it made 100000 host operations without yielding", "", "",
     "in the script, frame 1,", 1, InTheAction, "in frame 1 it called GetPlayerIndex 99999 times", "120"},
    // No fault: a host error, which the plugin's script goes on after.
    {"arguments", StatusFailed, "", "", "", "", "", 1, "", "", "10"},
};
// clang-format on

inline const BrokenPlugin& BrokenPluginNamed(const std::string& name)
{
    for (const BrokenPlugin& plugin : BrokenPlugins)
        if (name == plugin.name)
            return plugin;
    ADD_FAILURE() << "no broken plugin " << name;
    return BrokenPlugins[0];
}

inline std::string BrokenModule(const BrokenPlugin& plugin)
{
    return std::string(AUTOHELI_BROKEN_MODULE_DIR) + "/broken_" + plugin.name + ".so";
}

inline std::string BrokenDll(const BrokenPlugin& plugin)
{
    return std::string(AUTOHELI_BROKEN_DLL_DIR) + "/broken_" + plugin.name + ".asi";
}

// A folder with broken.session in it.
inline std::string BrokenFolder(const std::string& name)
{
    const std::string folder = FreshFolder(name);
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/broken.session", BrokenSession);
    return folder;
}

// text holds pattern, where * stands for a hexadecimal number.
inline testing::AssertionResult HoldsPattern(const std::string& text, const std::string& pattern)
{
    const size_t star = pattern.find('*');
    const size_t at = text.find(pattern.substr(0, star));
    bool         holds = at != std::string::npos;
    if (holds && star != std::string::npos) {
        const std::string suffix = pattern.substr(star + 1);
        const size_t      end = std::min(text.find_first_not_of("0123456789abcdef", at + star), text.size());
        holds = end > at + star && text.compare(end, suffix.size(), suffix) == 0;
    }
    if (holds)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected to find: " << pattern << "\nin:\n" << text;
}

// [SECTION] Wine processes

// This test's mark, for the environment of every process it starts.
inline std::string TestMark()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("AUTOHELI_TEST_MARK=") + test->name() + "-" + std::to_string(getpid());
}

inline std::string ProcFile(const std::string& path)
{
    std::string text = ReadFile(path);
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

// The bridge's Windows programs that carry this test's mark, by process id.
inline std::vector<std::string> MarkedWinePrograms()
{
    std::vector<std::string> found;
    DIR*                     processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const std::string id = entry->d_name;
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (ProcFile("/proc/" + id + "/cmdline").find("autoheli-wine-bridge.exe") != std::string::npos &&
            ProcFile("/proc/" + id + "/environ").find(TestMark() + "\n") != std::string::npos)
            found.push_back(id);
    }
    if (processes)
        closedir(processes);
    return found;
}

// None of them left, once those that were just killed have gone.
inline testing::AssertionResult NoWineProgramLeft()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!MarkedWinePrograms().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> left = MarkedWinePrograms();
    if (left.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << left.size() << " autoheli-wine-bridge.exe left, process " << left[0];
}
