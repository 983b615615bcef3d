// Every way a plugin of the table breaks (broken_plugins.h), each a test of its own, as a Linux
// module and as a DLL under wine: run, compare and test end with its status; run's report
// names the break, where it happened and the calls that led there, the call and the session
// step, and the plugin's last operations; the trace and the summary are whole, up to the
// break; test's JUnit file has the element of its kind and is whole; and nothing that the
// programs started is left running.
#include "tests/sim/broken_plugins.h"

struct BrokenCase {
    const BrokenPlugin* plugin;
    bool                dll;
};

// As the test's name says it, not as bytes.
void PrintTo(const BrokenCase& broken, std::ostream* to)
{
    *to << broken.plugin->name << (broken.dll ? " as a DLL" : " as a module");
}

class EachBrokenPlugin : public testing::TestWithParam<BrokenCase> {
protected:
    const BrokenPlugin& plugin = *GetParam().plugin;
    const bool          dll = GetParam().dll;

    std::string                     Path() const { return dll ? BrokenDll(plugin) : BrokenModule(plugin); }
    const char*                     Words() const { return dll ? plugin.dllWords : plugin.words; }
    const char*                     Where() const { return dll ? plugin.dllWhere : plugin.where; }
    const std::vector<const char*>& Chain() const { return dll ? plugin.dllChain : plugin.chain; }
    Outcome                         Run(const std::string& arguments, const std::string& folder) const
    {
        return RunProgram(arguments + " --frame-timeout " + plugin.timeout, folder, TestMark());
    }
};

// The calls that led there name the table's functions in its order, each on a line below the
// last; none are listed where the table names none.
static testing::AssertionResult ListsTheCalls(const std::string& report, const std::vector<const char*>& functions)
{
    const size_t list = report.find("\n  the calls that led there, innermost first:\n");
    if (functions.empty())
        return list == std::string::npos ? testing::AssertionSuccess()
                                         : testing::AssertionFailure() << "a list of calls where none was expected";
    if (list == std::string::npos)
        return testing::AssertionFailure() << "no list of calls in:\n" << report;
    size_t at = list;
    for (const char* function : functions) {
        const size_t line = report.find("\n    ", at);
        at = line == std::string::npos ? line : report.find(function, line);
        if (at == std::string::npos)
            return testing::AssertionFailure() << "no call of " << function << " below the last in:\n" << report;
    }
    return testing::AssertionSuccess();
}

// Processes that carry this test's mark and are this project's programs: the simulator, its
// children, and the wine half. Wine's own server and services, which stay for the next, are not.
static std::vector<std::string> MarkedProgramsLeft()
{
    std::vector<std::string> left;
    DIR*                     processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const std::string id = entry->d_name;
        if (id.find_first_not_of("0123456789") != std::string::npos || id == std::to_string(getpid()))
            continue;
        const std::string command = ProcFile("/proc/" + id + "/cmdline");
        if ((command.find("autoheli-sim") != std::string::npos ||
             command.find("autoheli-wine-bridge.exe") != std::string::npos) &&
            ProcFile("/proc/" + id + "/environ").find(TestMark() + "\n") != std::string::npos)
            left.push_back(id + " " + command.substr(0, command.find('\n')));
    }
    if (processes)
        closedir(processes);
    return left;
}

static testing::AssertionResult NothingLeftRunning()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!MarkedProgramsLeft().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> left = MarkedProgramsLeft();
    if (left.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << left.size() << " left running, process " << left[0];
}

TEST_P(EachBrokenPlugin, RunReportsItWithItsPlaceAndKeepsItsOutputsWhole)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string folder = BrokenFolder(std::string(plugin.name) + (dll ? "-dll" : ""));
    const Outcome     got = Run("run broken.session --out out --plugin '" + Path() + "'", folder);
    EXPECT_EQ(plugin.status, got.status) << got.err;
    const std::string summary = ReadFile(folder + "/out/summary.txt"), trace = ReadFile(folder + "/out/trace.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ('\n', trace.back()) << "the trace ends on a whole line";
    EXPECT_NE(std::string::npos, summary.find("\nThe world at the end:\n")) << "the summary is whole:\n" << summary;
    EXPECT_TRUE(NothingLeftRunning());
    if (plugin.status == StatusFailed) {
        // The host refused the call: the error names its place and its call's, and the
        // script goes on.
        const std::string error = "host error at frame 1, 0.000 s (tick 60000), during broken.session:4 \"wait 5 "
                                  "frames\", after broken.session:3 \"release F10\": " +
                                  std::string(Words());
        EXPECT_TRUE(HoldsPattern(got.err, "autoheli-sim run: " + error));
        EXPECT_TRUE(HoldsPattern(summary, "\n  " + error));
        return;
    }
    const std::string firstLine = got.err.substr(0, got.err.find('\n'));
    EXPECT_EQ(0u, got.err.find(std::string("autoheli-sim run: the plugin ") + Words())) << got.err;
    if (*Where()) {
        EXPECT_TRUE(HoldsPattern(firstLine, Where()));
    } else {
        EXPECT_EQ(std::string("autoheli-sim run: the plugin ") + Words(), firstLine) << "no place is known";
    }
    EXPECT_TRUE(ListsTheCalls(got.err, Chain()));
    EXPECT_TRUE(HoldsPattern(got.err, std::string("\n  ") + plugin.during));
    EXPECT_TRUE(HoldsPattern(got.err, std::string("\n  ") + plugin.session + "\n"));
    EXPECT_TRUE(HoldsPattern(got.err, plugin.last));
    EXPECT_TRUE(HoldsPattern(got.err, "\n  trace:    out/trace.jsonl (every host operation up to the break)\n"));
    EXPECT_TRUE(HoldsPattern(got.err, "\n  summary:  out/summary.txt (the break is its last event)\n"));
    // Everything up to the break is kept: the trace to the operation before it, and the break
    // as the summary's last event.
    if (std::string(plugin.last) == LastOfTheAction) {
        EXPECT_TRUE(HoldsPattern(trace.substr(trace.rfind('\n', trace.size() - 2) + 1),
                                 "{\"frame\":1,\"tick\":60000,\"name\":\"GetPlayerCharacter\""));
    }
    const size_t happened = summary.find("\nWhat happened:\n");
    ASSERT_NE(std::string::npos, happened) << summary;
    const std::string events = summary.substr(happened, summary.find("\n\n", happened + 1) - happened);
    const std::string last = events.substr(events.rfind("\n  ") + 3);
    EXPECT_EQ(0u, last.find(std::string(plugin.moment) + "  the plugin " + Words())) << "the break is the last event:\n"
                                                                                     << events;
}

TEST_P(EachBrokenPlugin, CompareNamesTheModuleThatBroke)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string folder = BrokenFolder(std::string("compare-") + plugin.name + (dll ? "-dll" : ""));
    const Outcome     got = Run("compare broken.session --plugin '" + Path() + "' --plugin '" + Path() + "'", folder);
    EXPECT_TRUE(NothingLeftRunning());
    if (plugin.status == StatusFailed) {
        // The same refusal from both: the same to the host.
        EXPECT_EQ(StatusDone, got.status) << got.err;
        EXPECT_TRUE(HoldsPattern(got.out, "the host saw the same from both modules: 5 frames, * host operations, 1 "
                                          "host errors\n"));
        return;
    }
    EXPECT_EQ(plugin.status, got.status) << got.out << got.err;
    EXPECT_EQ(0u, got.err.find(std::string("autoheli-sim compare: the plugin ") + Words())) << got.err;
    EXPECT_TRUE(HoldsPattern(got.err, std::string("\n  ") + plugin.session + "\n"));
    // One that breaks as it is unloaded does so as the modules are first loaded and unloaded,
    // the last first, before any frame.
    const bool unloaded = std::string(plugin.session) == WhileUnloaded;
    EXPECT_TRUE(HoldsPattern(got.err, unloaded ? "no host operations before it" : plugin.last));
    EXPECT_TRUE(HoldsPattern(got.err, std::string("\n  module:  ") + (unloaded ? "B" : "A") + ", " + Path() + "\n"));
    EXPECT_EQ("", got.out);
}

TEST_P(EachBrokenPlugin, TestTellsItApartInItsJUnitFile)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string folder = BrokenFolder(std::string("test-") + plugin.name + (dll ? "-dll" : ""));
    const Outcome     got = Run("test broken.session --junit results.xml --plugin '" + Path() + "'", folder);
    EXPECT_EQ(plugin.status, got.status) << got.out << got.err;
    EXPECT_TRUE(NothingLeftRunning());
    const std::string junit = ReadFile(folder + "/results.xml");
    EXPECT_EQ(0u, junit.find("<?xml ")) << junit;
    EXPECT_TRUE(HoldsPattern(junit, "</testsuites>\n")) << "whole";
    EXPECT_FALSE(Exists(folder + "/results.xml.partial"));
    if (std::string(plugin.junit) == "failure") {
        EXPECT_TRUE(HoldsPattern(got.out, "FAILED  broken.session: host error at frame 1"));
        EXPECT_TRUE(HoldsPattern(junit, "<failure message=\"host error at frame 1"));
        return;
    }
    EXPECT_TRUE(HoldsPattern(got.out, std::string("BROKE   broken.session: the plugin ") + Words()));
    EXPECT_TRUE(HoldsPattern(junit, std::string("<error type=\"") + plugin.junit + "\" message=\"the plugin "));
}

static std::vector<BrokenCase> EveryCase()
{
    std::vector<BrokenCase> cases;
    for (const BrokenPlugin& plugin : BrokenPlugins)
        for (const bool dll : {false, true})
            cases.push_back({&plugin, dll});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, EachBrokenPlugin, testing::ValuesIn(EveryCase()),
                         [](const testing::TestParamInfo<BrokenCase>& info) {
                             return std::string(info.param.plugin->name) + (info.param.dll ? "_dll" : "_module");
                         });
