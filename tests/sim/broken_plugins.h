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
#include <vector>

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

// A break's report as the table gives it; * stands for a hexadecimal offset in a pattern.
struct BrokenPlugin {
    const char*              name;     // broken_NAME
    int                      status;   // of run, play and compare alike
    const char*              words;    // of the report's first line, after "the plugin "; a host error's words
    const char*              dllWords; // the same for the DLL
    const char*              where;    // the first line's place, a pattern; empty for none
    const char*              dllWhere; // the same for the DLL
    std::vector<const char*> chain;    // functions the calls that led there name, innermost first; none for no list
    std::vector<const char*> dllChain; // the same for the DLL
    const char*              during;   // the call and its moment
    const char*              moment;   // of the summary's last event
    const char*              session;  // the report's session line
    const char*              last;     // a line of the report's last operations
    const char*              timeout;  // --frame-timeout
    const char*              junit;    // test's JUnit element: <error type="..."> of a break, "failure" otherwise
};

// The frames of the action, innermost first.
#define ACTION_CHAIN                                                                                                   \
    {                                                                                                                  \
        "(BreakInAnAction(int) at ", "(Script() at "                                                                   \
    }
constexpr const char* AtTheStart = "0.00 s (frame 1, tick 60000)";
constexpr const char* AtTheUnload = "0.08 s (frame 5, tick 60083)";
constexpr const char* WhileUnloaded = "session: while the plugin was unloaded";
constexpr const char* LastOfTheAction = "frame 1  GetPlayerCharacter() -> 257";
constexpr const char* LastOfTheSession = "frame 5  GetPlayerIndex() -> 1";

// clang-format off
inline const BrokenPlugin BrokenPlugins[] = {
    {"null", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_null.so+0x* (BreakInAnAction(int) at ", ", in broken_null.asi+0x* (BreakInAnAction(int) at ",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1, 0.000 s (tick 60000)", AtTheStart, InTheAction,
     LastOfTheAction, "10", "crash"},
    // As null, and a global whose destructor faults, which must never run.
    {"destructor", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_destructor.so+0x* (BreakInAnAction(int)", ", in broken_destructor.asi+0x* (BreakInAnAction(int)",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1, 0.000 s (tick 60000)", AtTheStart, InTheAction,
     LastOfTheAction, "10", "crash"},
    {"callback", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_callback.so+0x* (OnKeyboardEvent(...)", ", in broken_callback.asi+0x* (OnKeyboardEvent(...)", {}, {},
     "in the keyboard callback, before the first frame, at 0.000 s (tick 60000)", "0.00 s (frame 0, tick 60000)",
     "session: during broken.session:3 \"release F10\"", "no host operations before it", "10", "crash"},
    {"illegal", StatusCrashed, "crashed: illegal instruction (SIGILL)",
     "crashed: illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)",
     ", in broken_illegal.so+0x* (BreakInAnAction(int)", ", in broken_illegal.asi+0x* (BreakInAnAction(int)",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    {"abort", StatusCrashed, "crashed: abort (SIGABRT), as abort() or a failed assertion raises it",
     "crashed: abort (SIGABRT), as abort() or a failed assertion raises it",
     ", called from broken_abort.so+0x* (BreakInAnAction(int)", ", called from broken_abort.asi+0x* (BreakInAnAction(int)",
     {"(abort at ", "(BreakInAnAction(int) at ", "(Script() at "}, ACTION_CHAIN, "in the script, frame 1,", AtTheStart,
     InTheAction, LastOfTheAction, "10", "crash"},
    // The same frame thousands of times, kept once with its count.
    {"overflow", StatusCrashed, "crashed: stack overflow", "crashed: stack overflow (EXCEPTION_STACK_OVERFLOW)",
     ", in broken_overflow.so+0x* (Recurse(int)", ", in broken_overflow.asi+0x* (Recurse(int)",
     {"(Recurse(int) at ", "(Recurse(int) at ", "\xE2\x80\xA6 the same frame ", "(Script() at "},
     {"(Recurse(int) at ", "(Recurse(int) at ", "\xE2\x80\xA6 the same frame ", "(Script() at "},
     "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    {"exception", StatusCrashed,
     "crashed: a C++ exception escaped it: std::runtime_error (\"no helicopter for character 1\")",
     "crashed: a C++ exception escaped it: std::runtime_error (\"no helicopter for character 1\")", "", "", {}, {},
     "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    {"spin", StatusHung, "hung: it ran for 1 s without yielding", "hung: it ran for 1 s without yielding",
     ", in broken_spin.so+0x* (BreakInAnAction(int)", ", in broken_spin.asi+0x* (BreakInAnAction(int)",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "1", "hang"},
    // The limit leaves a DLL's 100000 operations room to be played into the host under a sanitizer.
    {"flood", StatusHung, "hung: it made 100000 host operations without yielding",
     "hung: it made 100000 host operations without yielding", "", "", {}, {}, "in the script, frame 1,", AtTheStart,
     InTheAction, "in frame 1 it called GetPlayerIndex 99999 times", "120", "hang"},
    {"divide", StatusCrashed, "crashed: arithmetic error: an integer division by zero (SIGFPE)",
     "crashed: arithmetic error: an integer division by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)",
     ", in broken_divide.so+0x* (BreakInAnAction(int)", ", in broken_divide.asi+0x* (BreakInAnAction(int)",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    // A use after free: the object's table of virtual functions holds null, and its call jumps there.
    {"vtable", StatusCrashed, "crashed: segmentation fault, executing address 0x0 (a null pointer)",
     "crashed: access violation, executing address 0x0 (a null pointer)",
     ", called from broken_vtable.so+0x* (FlyFreedHelicopter(int) at ",
     ", called from broken_vtable.asi+0x* (FlyFreedHelicopter(int) at ",
     {"(an address in no module)", "(FlyFreedHelicopter(int) at "}, {}, "in the script, frame 1,", AtTheStart,
     InTheAction, LastOfTheAction, "10", "crash"},
    // A thread of the plugin's own, which the script waits for.
    {"thread", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_thread.so+0x* (WorkInAThread(int) at ", ", in broken_thread.asi+0x* (WorkInAThread(int) at ",
     {"(WorkInAThread(int) at "}, {"(WorkInAThread(int) at "}, "in a thread the plugin started, frame 1, 0.000 s (tick 60000)", AtTheStart,
     InTheAction, LastOfTheAction, "10", "crash"},
    // Blocked inside the C library, where the plugin waits: a mutex it holds, taken again.
    {"deadlock", StatusHung, "hung: it ran for 1 s without yielding", "hung: it ran for 1 s without yielding",
     ", called from broken_deadlock.so+0x* (BreakInAnAction(int) at ", ", called from broken_deadlock.asi+0x* (",
     {"(futex_wait at ", "(BreakInAnAction(int) at ", "(Script() at "},
     {"(pthread_mutex_lock at ", "(BreakInAnAction(int) ", "(Script() at "}, "in the script, frame 1,", AtTheStart,
     InTheAction, LastOfTheAction, "1", "hang"},
    {"sleep", StatusHung, "hung: it ran for 1 s without yielding", "hung: it ran for 1 s without yielding",
     ", called from broken_sleep.so+0x* (BreakInAnAction(int) at ", ", called from broken_sleep.asi+0x* (",
     {"(clock_nanosleep at ", "(BreakInAnAction(int) at ", "(Script() at "},
     {"(nanosleep at ", "(BreakInAnAction(int) ", "(Script() at "}, "in the script, frame 1,", AtTheStart,
     InTheAction, LastOfTheAction, "1", "hang"},
    // An end of the process the plugin asks for is its break, whatever the status.
    {"exit0", StatusCrashed, "crashed: it ended the process with exit(0)", "crashed: it ended the process with exit(0)",
     ", in broken_exit0.so+0x* (BreakInAnAction(int) at ", ", in broken_exit0.asi+0x* (BreakInAnAction(int) at ",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    {"exit7", StatusCrashed, "crashed: it ended the process with exit(7)", "crashed: it ended the process with exit(7)",
     ", in broken_exit7.so+0x* (BreakInAnAction(int) at ", ", in broken_exit7.asi+0x* (BreakInAnAction(int) at ",
     ACTION_CHAIN, ACTION_CHAIN, "in the script, frame 1,", AtTheStart, InTheAction, LastOfTheAction, "10", "crash"},
    // Sound through the session, broken as it is unloaded: in its detach, in a static destructor.
    {"detach", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)", ", in broken_detach.so+0x* (DllMain at ",
     ", in broken_detach.asi+0x* (DllMain at ", {}, {"(DllMain at ", "(__DllMainCRTStartup at "},
     "in the entry point for process detach, after frame 5, at 0.083 s (tick 60083)", AtTheUnload, WhileUnloaded,
     LastOfTheSession, "10", "crash"},
    {"unload_destructor", StatusCrashed, "crashed: segmentation fault, writing address 0x0 (a null pointer)",
     "crashed: access violation, writing address 0x0 (a null pointer)",
     ", in broken_unload_destructor.so+0x* (WritesAtEveryEnd::~WritesAtEveryEnd() at ",
     ", in broken_unload_destructor.asi+0x* (", {"(WritesAtEveryEnd::~WritesAtEveryEnd() at ", "(__cxa_finalize at "},
     {"broken_plugin.cpp:", "(__DllMainCRTStartup at "},
     "in the entry point for process detach, after frame 5, at 0.083 s (tick 60083)", AtTheUnload, WhileUnloaded,
     LastOfTheSession, "10", "crash"},
    // No break: host errors, which the plugin's script goes on after, each naming the call's place.
    {"arguments", StatusFailed, "TaskRappelFromHelicopter: 1 arguments, expected 2; called from broken_arguments.so+0x* "
     "(BreakInAnAction(int) at ", "TaskRappelFromHelicopter: 1 arguments, expected 2; called from "
     "broken_arguments.asi+0x* (BreakInAnAction(int) at ", "", "", {}, {}, "", "", "", "", "10", "failure"},
    {"unknown", StatusFailed, "nativeInit: unknown host operation 0x0123456789ABCDEF; called from broken_unknown.so+0x* "
     "(BreakInAnAction(int) at ", "nativeInit: unknown host operation 0x0123456789ABCDEF; called from "
     "broken_unknown.asi+0x* (BreakInAnAction(int) at ", "", "", {}, {}, "", "", "", "", "10", "failure"},
};
// clang-format on
#undef ACTION_CHAIN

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
