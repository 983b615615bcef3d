// A plugin that breaks, as plugins do while they are written, beyond what the table of broken
// plugins shows for each (broken_plugins_test.cpp): the function and the source line of a
// place, from DWARF and from a PDB; a fault there is no coming back from; and how the program
// ends however it is asked to, with no wine process left behind. play's part is in play_test.cpp.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/sim/broken_plugins.h"

// [SECTION] Where in the source

// The line of the broken plugin's source that holds text, counted from 1.
static int BrokenSourceLine(const std::string& text)
{
    const std::string source = ReadFile(SourcePath("tests/broken/broken_plugin.cpp"));
    const size_t      at = source.find(text);
    EXPECT_NE(std::string::npos, at) << text;
    return 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n'));
}

// abort() called from the plugin names the function that called it and the line, from the
// unwinder and the debug information, on the module and on the DLL; the report lists the calls
// that led there, to the plugin's script.
TEST(PluginFaults, AReportNamesTheFunctionAndTheSourceLine)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const BrokenPlugin& plugin = BrokenPluginNamed("abort");
    const std::string   abortLine = "broken_plugin.cpp:" + std::to_string(BrokenSourceLine("std::abort();"));
    const std::string scriptLine = "broken_plugin.cpp:" + std::to_string(BrokenSourceLine("BreakInAnAction(player);"));
    for (const bool dll : {false, true}) {
        SCOPED_TRACE(dll ? "DLL" : "module");
        const std::string folder = BrokenFolder("source-line");
        const Outcome     got = RunProgram("run broken.session --out out --plugin '" +
                                               (dll ? BrokenDll(plugin) : BrokenModule(plugin)) + "'",
                                           folder, TestMark());
        EXPECT_EQ(StatusCrashed, got.status) << got.err;
        const std::string module = dll ? "broken_abort.asi" : "broken_abort.so";
        const std::string firstLine = got.err.substr(0, got.err.find('\n'));
        EXPECT_TRUE(HoldsPattern(firstLine, ", called from " + module + "+0x* (BreakInAnAction(int) at "));
        EXPECT_TRUE(HoldsPattern(firstLine, abortLine + ")")) << firstLine;
        const size_t chain = got.err.find("\n  the calls that led there, innermost first:\n");
        ASSERT_NE(std::string::npos, chain) << got.err;
        const std::string calls = got.err.substr(chain, got.err.find("\n  its last", chain) - chain);
        EXPECT_LT(calls.find(abortLine), calls.find(scriptLine)) << calls;
        EXPECT_NE(std::string::npos, calls.find(" (Script() at ")) << calls;
        EXPECT_TRUE(HoldsPattern(ReadFile(folder + "/out/summary.txt"), abortLine));
        if (dll) {
            EXPECT_TRUE(NoWineProgramLeft());
        }
    }
}

// A DLL built as the release's is (clang-cl and lld-link, no C runtime) keeps its debug
// information in a PDB beside it, from which its place is named as a mingw DLL's is from DWARF.
TEST(PluginFaults, AMicrosoftAbiDllsPdbNamesTheFunctionAndTheSourceLine)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const BrokenPlugin& plugin = BrokenPluginNamed("null");
    const std::string   faultLine =
        "broken_plugin.cpp:" + std::to_string(BrokenSourceLine("*Nowhere = character; // the character's record"));
    const std::string folder = BrokenFolder("pdb-line");
    const Outcome     got =
        RunProgram("run broken.session --out out --plugin '" AUTOHELI_MSVC_BROKEN_DLL_PATH "'", folder, TestMark());
    EXPECT_EQ(StatusCrashed, got.status) << got.err;
    const std::string firstLine = got.err.substr(0, got.err.find('\n'));
    EXPECT_TRUE(HoldsPattern(firstLine, plugin.dllWords)) << firstLine;
    EXPECT_TRUE(HoldsPattern(firstLine, ", in broken_null.asi+0x* (BreakInAnAction(int) at ")) << firstLine;
    EXPECT_TRUE(HoldsPattern(firstLine, faultLine + ")")) << firstLine;
    // The PDB names a file-local function without its parameters.
    const std::string scriptLine = "broken_plugin.cpp:" + std::to_string(BrokenSourceLine("BreakInAnAction(player);"));
    const size_t      chain = got.err.find("\n  the calls that led there, innermost first:\n");
    ASSERT_NE(std::string::npos, chain) << got.err;
    EXPECT_NE(std::string::npos, got.err.find(" (Script at ", chain)) << got.err;
    EXPECT_NE(std::string::npos, got.err.find(scriptLine + ")", chain)) << got.err;
    EXPECT_TRUE(NoWineProgramLeft());
}

// [SECTION] Faults there is no coming back from

// A fault in the C library or in the loader may come with a lock held, which a jump back to
// the host would keep held for ever: the program ends at once in the handler instead, with the
// crashed status and a report made there, written to stderr, to summary.txt, and as test's
// child reports it. Never a deadlock, whether or not a second thread had existed.
struct EndingPlugin {
    const char* name;
    const char* words;    // of the first line, after "the plugin crashed: "
    const char* dllWords; // the same for the DLL; null where the DLL goes on (wine's heap lets a double free pass)
    const char* why;      // after "the fault was "
    const char* during;
};

// clang-format off
const EndingPlugin EndingPlugins[] = {
    {"double_free", "abort (SIGABRT), as abort() or a failed assertion raises it, in libc.so.6+0x*, called from "
     "broken_double_free.so+0x", nullptr, "in the C library", "in the script, frame 1"},
    {"double_free_threaded", "abort (SIGABRT), as abort() or a failed assertion raises it, in libc.so.6+0x*, called "
     "from broken_double_free_threaded.so+0x", nullptr, "in the C library", "in the script, frame 1"},
    {"constructor", "segmentation fault, writing address 0x0 (a null pointer), in broken_constructor.so+0x",
     "access violation, writing address 0x0 (a null pointer), in broken_constructor.asi+0x", "in the loader",
     "in the entry point for process attach"},
    {"constructor_threaded", "segmentation fault, writing address 0x0 (a null pointer), in "
     "broken_constructor_threaded.so+0x", "access violation, writing address 0x0 (a null pointer), in "
     "broken_constructor_threaded.asi+0x", "in the loader", "in the entry point for process attach"},
};
// clang-format on

static std::string EndingModule(const EndingPlugin& plugin, bool dll)
{
    return std::string(dll ? AUTOHELI_BROKEN_DLL_DIR : AUTOHELI_BROKEN_MODULE_DIR) + "/broken_" + plugin.name +
           (dll ? ".asi" : ".so");
}

TEST(PluginFaults, AFaultOutsideThePluginsCodeEndsTheProgramWithItsReport)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    for (const EndingPlugin& plugin : EndingPlugins) {
#if defined(__SANITIZE_ADDRESS__)
        if (std::string(plugin.name).find("double_free") == 0)
            continue; // AddressSanitizer finds a double free first, and ends the program itself
#endif
        SCOPED_TRACE(plugin.name);
        const std::string folder = BrokenFolder(std::string("ending-") + plugin.name);
        const Outcome     got = RunProgram(
                "run broken.session --out out --plugin '" + EndingModule(plugin, false) + "' --frame-timeout 10", folder);
        EXPECT_EQ(StatusCrashed, got.status) << got.err;
        const std::string report = got.err.substr(got.err.find("autoheli-sim run: "));
        EXPECT_TRUE(HoldsPattern(report, std::string("autoheli-sim run: the plugin crashed: ") + plugin.words))
            << report;
        EXPECT_TRUE(HoldsPattern(report, std::string("\n  ") + plugin.during + ", "));
        EXPECT_TRUE(HoldsPattern(report, std::string("\n  the fault was ") + plugin.why));
        if (std::string(plugin.during).find("script") != std::string::npos) {
            EXPECT_TRUE(HoldsPattern(report, std::string("\n  session: ") + std::string(InTheAction).substr(9) + "\n"));
            EXPECT_TRUE(HoldsPattern(report, "\n    frame 1  GetPlayerCharacter() -> 257\n"));
        }
        EXPECT_EQ(report, ReadFile(folder + "/out/summary.txt"));

        // test tells it from a failed expectation, as any crash.
        const Outcome tested = RunProgram(
            "test broken.session --junit results.xml --plugin '" + EndingModule(plugin, false) + "'", folder);
        EXPECT_EQ(StatusCrashed, tested.status) << tested.out << tested.err;
        EXPECT_TRUE(
            HoldsPattern(tested.out, std::string("BROKE   broken.session: the plugin crashed: ") + plugin.words))
            << tested.out;
        EXPECT_TRUE(HoldsPattern(ReadFile(folder + "/results.xml"), "<error type=\"crash\""));
    }
}

TEST(PluginFaults, AFaultInADllsLoaderEndsItsRunWithItsReport)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    for (const EndingPlugin& plugin : EndingPlugins) {
        if (!plugin.dllWords)
            continue;
        SCOPED_TRACE(plugin.name);
        const std::string folder = BrokenFolder(std::string("ending-dll-") + plugin.name);
        const Outcome     got =
            RunProgram("run broken.session --out out --plugin '" + EndingModule(plugin, true) + "' --frame-timeout 10",
                       folder, TestMark());
        EXPECT_EQ(StatusCrashed, got.status) << got.err;
        EXPECT_TRUE(HoldsPattern(got.err, std::string("autoheli-sim run: the plugin crashed: ") + plugin.dllWords))
            << got.err;
        EXPECT_TRUE(HoldsPattern(got.err, std::string("\n  ") + plugin.during + ", "));
        EXPECT_TRUE(NoWineProgramLeft());
    }
}

// [SECTION] However the program ends

// The program started in folder with the words after its name, its output and errors into
// folder/out.txt, with this environment and extra variables (NAME=value) in it; its process.
static pid_t StartProgram(const std::vector<std::string>& after, const std::string& folder,
                          const std::vector<std::string>& extra)
{
    mkdir(folder.c_str(), 0777);
    std::vector<std::string> words = {SimulatorPath()};
    words.insert(words.end(), after.begin(), after.end());
    std::vector<std::string> variables = extra;
    for (char** variable = environ; *variable; ++variable) {
        const std::string name = std::string(*variable).substr(0, std::string(*variable).find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(), [&name](const std::string& e) { return e.find(name) == 0; }))
            variables.push_back(*variable);
    }
    std::vector<char*> arguments, environment;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const std::string          out = folder + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t program = 0;
    if (posix_spawn(&program, words[0].c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0)
        program = 0;
    posix_spawn_file_actions_destroy(&actions);
    return program;
}

// Polls until the program is under way, a minute at most: whether it is.
static bool AwaitUnderWay(const std::function<bool()>& underWay)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!underWay() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return underWay();
}

// Its end, as waitpid gives it; one that has not ended a minute after it was asked to is killed,
// and fails the test.
static int AwaitEnd(pid_t program)
{
    int        status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(program, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end";
            kill(program, SIGKILL);
            waitpid(program, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// Processes that carry this test's mark and are the simulator, a child of test's among them.
static std::vector<std::string> MarkedSimulatorsLeft()
{
    std::vector<std::string> left;
    for (const std::string& id : FolderEntries("/proc"))
        if (id.find_first_not_of("0123456789") == std::string::npos && id != std::to_string(getpid()) &&
            ProcFile("/proc/" + id + "/cmdline").find("autoheli-sim") != std::string::npos &&
            ProcFile("/proc/" + id + "/environ").find(TestMark() + "\n") != std::string::npos)
            left.push_back(id);
    return left;
}

// run on a DLL that never yields, with no frame timeout, ended by a signal once the plugin
// spins: the Windows program dies with it, SIGKILL included, which no handler sees. SIGTERM
// and SIGINT stop the run: the frame that never ends is cut short a second later, and the
// summary is written whole with the stop.
TEST(PluginFaults, NoWineProcessOutlivesTheProgramKilledMidFrame)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const BrokenPlugin& spin = BrokenPluginNamed("spin");
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string folder = BrokenFolder("signal");
        // Frames before the one that spins, so that the trace shows the run under way.
        WriteFile(folder + "/broken.session", "wait 3 frames\npress F10\nrelease F10\nwait 5 frames\n");
        const pid_t program =
            StartProgram({"run", "broken.session", "--out", "out", "--plugin", BrokenDll(spin), "--frame-timeout", "0"},
                         folder, {TestMark()});
        ASSERT_NE(0, program);
        // The frame that spins: the trace has the frames before it, and wine runs.
        ASSERT_TRUE(AwaitUnderWay([&] {
            return !MarkedWinePrograms().empty() && !ReadFile(folder + "/out/trace.jsonl").empty();
        })) << ReadFile(folder + "/out.txt");
        kill(program, signal);
        const int status = AwaitEnd(program);
        if (signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << ReadFile(folder + "/out.txt");
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << ReadFile(folder + "/out.txt");
            EXPECT_NE(std::string::npos, ReadFile(folder + "/out/summary.txt").find("stopped by signal "))
                << ReadFile(folder + "/out/summary.txt");
        }
        EXPECT_TRUE(NoWineProgramLeft());
    }
}

// Asked to end by a signal, as a CI job's timeout asks, run, compare and test stop at the end
// of the frame and leave their outputs whole: the trace's every line, the summary with the
// stop, test's JUnit file, and the status of the signal. So they do whatever the plugin does:
// a plugin that waits inside the C library for ever (a sleep of an hour, with no frame
// timeout) is taken out of its wait a second after the signal.
TEST(StopSignals, RunCompareAndTestStopWithTheirOutputsWhole)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string plugin = PluginPath();
    const std::string sleeper = std::string(AUTOHELI_BROKEN_MODULE_DIR) + "/broken_sleep.so";
    struct Case {
        const char*              name;
        int                      signal;
        std::vector<std::string> arguments;
        const char*              underWay; // a file that shows the run is under way
        const char*              shows;    // when it holds this
    } cases[] = {
        {"run", SIGTERM, {"run", "long.session", "--out", "out"}, "out/trace.jsonl", ""},
        {"run-int", SIGINT, {"run", "long.session", "--out", "out"}, "out/trace.jsonl", ""},
        {"run-hup", SIGHUP, {"run", "long.session", "--out", "out"}, "out/trace.jsonl", ""},
        {"compare", SIGTERM, {"compare", "long.session", "--plugin", plugin, "--plugin", plugin}, "", ""},
        {"test",
         SIGTERM,
         {"test", "long.session", "--junit", "results.xml", "--plugin", plugin},
         "out/test/long/trace.jsonl",
         ""},
        {"run-waiting",
         SIGTERM,
         {"run", "sleeps.session", "--out", "out", "--frame-timeout", "0", "--plugin", sleeper},
         "out/trace.jsonl",
         "\"frame\":3"},
        {"run-waiting-int",
         SIGINT,
         {"run", "sleeps.session", "--out", "out", "--frame-timeout", "0", "--plugin", sleeper},
         "out/trace.jsonl",
         "\"frame\":3"},
        {"compare-waiting",
         SIGTERM,
         {"compare", "sleeps.session", "--frame-timeout", "0", "--plugin", sleeper, "--plugin", sleeper},
         "",
         ""},
        {"test-waiting",
         SIGTERM,
         {"test", "sleeps.session", "--junit", "results.xml", "--frame-timeout", "0", "--plugin", sleeper},
         "out/test/sleeps/trace.jsonl",
         "\"frame\":3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder(c.name);
        mkdir(folder.c_str(), 0777);
        mkdir((folder + "/tmp").c_str(), 0777);
        WriteFile(folder + "/long.session", "press F10\nrelease F10\nwait 3600s\n");
        // Frames before the one that sleeps, so that the trace shows the run under way.
        WriteFile(folder + "/sleeps.session", "wait 3 frames\npress F10\nrelease F10\nwait 5 frames\n");
        // The plugin installed under the test's folder: a folder there shows compare under way.
        const pid_t program = StartProgram(c.arguments, folder, {"TMPDIR=" + folder + "/tmp"});
        ASSERT_NE(0, program);
        ASSERT_TRUE(AwaitUnderWay([&] {
            return *c.underWay ? ReadFile(folder + "/" + c.underWay).find(c.shows) != std::string::npos &&
                                     !ReadFile(folder + "/" + c.underWay).empty()
                               : FolderEntries(folder + "/tmp").size() >= 2; // both modules installed
        })) << ReadFile(folder + "/out.txt");
        kill(program, c.signal);
        const int         status = AwaitEnd(program);
        const std::string out = ReadFile(folder + "/out.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status << "\n" << out;
        const bool        test = std::string(c.name).find("test") == 0;
        const std::string outputs =
            folder + (test ? "/out/test/" + std::string(c.arguments[1]).substr(0, std::string(c.arguments[1]).find('.'))
                           : "/out");
        if (std::string(c.name).find("compare") == 0) {
            EXPECT_NE(std::string::npos, out.find("stopped by signal TERM")) << out;
            continue;
        }
        const std::string summary = ReadFile(outputs + "/summary.txt");
        EXPECT_NE(std::string::npos, summary.find("stopped by signal ")) << summary;
        EXPECT_NE(std::string::npos, summary.find("The world at the end:")) << "the summary is whole:\n" << summary;
        const std::string trace = ReadFile(outputs + "/trace.jsonl");
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ('\n', trace.back()) << "the trace ends on a whole line";
        if (test) {
            EXPECT_NE(std::string::npos, ReadFile(folder + "/results.xml").find("<error type=\"stopped\""))
                << ReadFile(folder + "/results.xml");
        }
    }
}

// test ended at any moment leaves its JUnit file absent or whole XML, never cut short: asked
// to end while it still loads a DLL, it runs nothing and says so, in its lines and its file;
// killed, it leaves none. Nor does a child of its outlive it killed, however its plugin waits.
TEST(StopSignals, TestEndedAtAnyMomentLeavesItsJUnitFileWholeOrNoneAndNoChild)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string folder = BrokenFolder(std::string("loading-") + strsignal(signal));
        const pid_t       program = StartProgram(
                  {"test", "broken.session", "--junit", "results.xml", "--plugin", BrokenDll(BrokenPluginNamed("null"))},
                  folder, {TestMark()});
        ASSERT_NE(0, program);
        ASSERT_TRUE(AwaitUnderWay([&] { return Exists(folder + "/results.xml.partial"); }));
        kill(program, signal);
        const int         status = AwaitEnd(program);
        const std::string out = ReadFile(folder + "/out.txt"), junit = ReadFile(folder + "/results.xml");
        if (signal == SIGKILL) {
            EXPECT_FALSE(Exists(folder + "/results.xml")) << junit;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status << "\n" << out;
            EXPECT_NE(std::string::npos, out.find("STOPPED broken.session: not run: autoheli-sim test was stopped by "
                                                  "signal TERM"))
                << out;
            EXPECT_EQ(0u, junit.find("<?xml ")) << junit;
            EXPECT_NE(std::string::npos, junit.find("<error type=\"stopped\"")) << junit;
            EXPECT_NE(std::string::npos, junit.find("</testsuites>\n")) << junit;
            EXPECT_FALSE(Exists(folder + "/results.xml.partial"));
        }
        EXPECT_TRUE(NoWineProgramLeft());
    }

    // Killed while its child's plugin waits in the C library with no limit: the child goes too.
    const std::string folder = BrokenFolder("child");
    WriteFile(folder + "/sleeps.session", "wait 3 frames\npress F10\nrelease F10\nwait 5 frames\n");
    const pid_t program = StartProgram({"test", "sleeps.session", "--frame-timeout", "0", "--plugin",
                                        std::string(AUTOHELI_BROKEN_MODULE_DIR) + "/broken_sleep.so"},
                                       folder, {TestMark()});
    ASSERT_NE(0, program);
    ASSERT_TRUE(AwaitUnderWay(
        [&] { return ReadFile(folder + "/out/test/sleeps/trace.jsonl").find("\"frame\":3") != std::string::npos; }));
    kill(program, SIGKILL);
    AwaitEnd(program);
    ASSERT_TRUE(AwaitUnderWay([] { return MarkedSimulatorsLeft().empty(); }))
        << "a child of test left: process " << MarkedSimulatorsLeft()[0];
}
