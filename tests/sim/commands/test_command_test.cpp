// autoheli-sim test: sessions as tests, run as CI runs them. The project's own expectation
// sessions must catch a broken plugin, and a bad line anywhere stops everything before it runs.
#include <chrono>
#include <sys/stat.h>

#include "sim/commands/run.h"
#include "sim/commands/test_command.h"
#include "tests/sim/broken_plugins.h"
#include "tests/sim/sim_test_support.h"

// The plugin with up from the first line landing on the last but one: the navigation session
// says so at the line that expects the wrap, the session without a marker finds the wrong line
// selected, the sessions of holds and of repeats use no up and pass.
TEST(TestProgram, TheSessionsCatchABrokenPlugin)
{
    const std::string folder = FreshFolder("broken");
    const std::string sessions = SourcePath("tests/sessions");
    const Outcome     healthy = RunProgram("test '" + sessions + "' --plugin '" + PluginPath() + "' --jobs 2", folder);
    EXPECT_EQ(StatusDone, healthy.status) << healthy.out << healthy.err;
    EXPECT_EQ("4 passed, 0 failed\n", healthy.out.substr(healthy.out.rfind('\n', healthy.out.size() - 2) + 1));

    const Outcome broken = RunProgram("test '" + sessions + "' --plugin '" + AUTOHELI_BROKEN_WRAP_PATH +
                                          "' --jobs 2 --junit results.xml --out outputs",
                                      folder);
    EXPECT_EQ(StatusFailed, broken.status) << broken.err;
    const std::string navigation = sessions + "/navigation.session";
    const std::string first = navigation + ":17: expected selected line 5, got selected \"驾驶员没坐稳\" (line 4 of 5) "
                                           "(after frame 60, 1.00 s)";
    EXPECT_NE(std::string::npos, broken.out.find("FAILED  " + navigation + ": " + first + " (and ")) << broken.out;
    EXPECT_NE(std::string::npos, broken.out.find("passed  " + sessions + "/hold.session: 14 expectations met"))
        << broken.out;
    EXPECT_NE(std::string::npos, broken.out.find("\nFailures:\n  " + first + "\n")) << broken.out;
    EXPECT_EQ("2 passed, 2 failed\n", broken.out.substr(broken.out.rfind('\n', broken.out.size() - 2) + 1));

    const std::string junit = ReadFile(folder + "/results.xml");
    EXPECT_NE(std::string::npos, junit.find("<testsuite name=\"autoheli-sim\" tests=\"4\" failures=\"2\" errors=\"0\""))
        << junit;
    EXPECT_NE(std::string::npos, junit.find("file=\"" + navigation + "\" line=\"17\"")) << junit;
    EXPECT_NE(std::string::npos, junit.find("<failure message=\"" + navigation +
                                            ":17: expected selected line 5, got selected &quot;驾驶员没坐稳&quot;"))
        << junit;
    EXPECT_TRUE(Exists(folder + "/outputs/navigation/summary.txt")) << "each session's outputs in a folder of its name";
}

// A plugin that crashes or hangs breaks its session, which CI must tell from a failed
// expectation: its own line, its report with the last host operations, a JUnit error of its
// kind, and the exit status of run; the sessions after it still run, and those after the break
// are counted as never reached.
TEST(TestProgram, APluginThatBreaksIsAnErrorOfItsOwn)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    for (const BrokenPlugin& plugin : BrokenPlugins) {
        // One that breaks as it is unloaded breaks every session.
        if ((plugin.status != StatusCrashed && plugin.status != StatusHung) ||
            std::string(plugin.session) == WhileUnloaded)
            continue;
        SCOPED_TRACE(plugin.name);
        const std::string folder = BrokenFolder(std::string("test-") + plugin.name);
        WriteFile(folder + "/broken.session", std::string(BrokenSession) + "expect no host errors\nexpect no menu\n");
        WriteFile(folder + "/quiet.session", "wait 5 frames\n");
        const Outcome outcome = RunProgram("test broken.session quiet.session --jobs 1 --junit results.xml --plugin '" +
                                               BrokenModule(plugin) + "' --frame-timeout " + plugin.timeout,
                                           folder);
        EXPECT_EQ(plugin.status, outcome.status) << outcome.err;
        const std::string reason = std::string("the plugin ") + plugin.words;
        EXPECT_NE(std::string::npos, outcome.out.find("BROKE   broken.session: " + reason)) << outcome.out;
        EXPECT_NE(std::string::npos, outcome.out.find(", during broken.session:")) << outcome.out;
        EXPECT_NE(std::string::npos, outcome.out.find("\nBroke:\n  broken.session: " + reason)) << outcome.out;
        EXPECT_NE(std::string::npos, outcome.out.find(plugin.last)) << outcome.out;
        EXPECT_NE(std::string::npos, outcome.out.find("out/test/broken/summary.txt")) << outcome.out;
        EXPECT_NE(std::string::npos, outcome.out.find("passed  quiet.session: 0 expectations met")) << outcome.out;
        EXPECT_EQ("1 passed, 1 failed\n", outcome.out.substr(outcome.out.rfind('\n', outcome.out.size() - 2) + 1));

        const std::string junit = ReadFile(folder + "/results.xml");
        EXPECT_NE(std::string::npos, junit.find("tests=\"2\" failures=\"0\" errors=\"1\"")) << junit;
        EXPECT_NE(std::string::npos,
                  junit.find(std::string("<error type=\"") + (plugin.status == StatusHung ? "hang" : "crash") +
                             "\" message=\"" + reason.substr(0, 20)))
            << junit;
        std::string last = plugin.last; // as XML writes it
        if (const size_t arrow = last.find("->"); arrow != std::string::npos)
            last.replace(arrow, 2, "-&gt;");
        EXPECT_NE(std::string::npos, junit.find(last)) << junit;
        EXPECT_NE(std::string::npos, junit.find("outputs: out/test/broken\n</error>")) << junit;
        EXPECT_NE(std::string::npos, ReadFile(folder + "/out/test/broken/summary.txt")
                                         .find("Expectations: 0 met, none failed, 2 never "
                                               "reached."));
    }
}

// A DLL's sessions run in a wine process kept warm for each worker, the DLL loaded afresh for
// each: every session's trace is the module's, and a session after one whose plugin crashed or
// hung, which ends its process, gives what a process of its own gives. No wine process
// outlives the run.
TEST(TestProgram, ADllsSessionsInAWarmWineProcessGiveTheTracesOfFreshOnes)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string folder = FreshFolder("warm");
    const std::string sessions = "'" + SourcePath("tests/sessions") + "' '" + SourcePath("sim/sessions/demo.session");
    const Outcome module = RunProgram("test " + sessions + "' --out module --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(StatusDone, module.status) << module.out << module.err;
    for (const char* dll : {AUTOHELI_MSVC_DLL_PATH, AUTOHELI_DLL_PATH}) {
        SCOPED_TRACE(dll);
        const Outcome got =
            RunProgram("test " + sessions + "' --jobs 2 --out dll --plugin '" + dll + "'", folder, TestMark());
        EXPECT_EQ(StatusDone, got.status) << got.out << got.err;
        for (const char* name : {"demo", "hold", "navigation", "no_marker", "repeat"})
            EXPECT_TRUE(SameLines(ReadFile(folder + "/module/" + name + "/trace.jsonl"),
                                  ReadFile(folder + "/dll/" + name + "/trace.jsonl")))
                << name;
        EXPECT_TRUE(NoWineProgramLeft());
    }

    for (const char* name : {"null", "spin"}) {
        SCOPED_TRACE(name);
        const BrokenPlugin& plugin = BrokenPluginNamed(name);
        const std::string   broken = BrokenFolder(std::string("warm-") + name);
        for (const char* quiet : {"before", "after"})
            WriteFile(broken + "/" + quiet + ".session", "wait 5 frames\nhold NUM5 50ms\nwait 3 frames\n");
        const std::string options = " --plugin '" + BrokenDll(plugin) + "' --frame-timeout " + plugin.timeout;
        const Outcome     got =
            RunProgram("test before.session broken.session after.session --jobs 1" + options, broken, TestMark());
        EXPECT_EQ(plugin.status, got.status) << got.out << got.err;
        EXPECT_NE(std::string::npos, got.out.find("BROKE   broken.session: the plugin " + std::string(plugin.dllWords)))
            << got.out;
        EXPECT_TRUE(NoWineProgramLeft());
        for (const char* quiet : {"before", "after"}) {
            const Outcome fresh =
                RunProgram(std::string("run ") + quiet + ".session --out fresh-" + quiet + options, broken);
            EXPECT_EQ(StatusDone, fresh.status) << fresh.err;
            EXPECT_TRUE(SameLines(ReadFile(broken + "/fresh-" + quiet + "/trace.jsonl"),
                                  ReadFile(broken + "/out/test/" + quiet + "/trace.jsonl")))
                << quiet;
        }
    }
}

// A session over its wall-clock limit is stopped, and counts as hung; one within it, however
// loaded the machine, passes.
TEST(TestProgram, ASessionPastItsTimeoutIsStoppedAsHung)
{
    const std::string folder = FreshFolder("timeout");
    mkdir(folder.c_str(), 0777);
    std::string hours = "fps 1000\n"; // a hundred million frames
    for (int hour = 0; hour < 28; ++hour)
        hours += "wait 3600s\n";
    WriteFile(folder + "/long.session", hours);
    WriteFile(folder + "/short.session", "wait 1 frame\n");
    const auto    start = std::chrono::steady_clock::now();
    const Outcome outcome = RunProgram(
        "test long.session short.session --jobs 2 --timeout 5 --junit results.xml --plugin '" + PluginPath() + "'",
        folder);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the long session was stopped";
    EXPECT_EQ(StatusHung, outcome.status) << outcome.out << outcome.err;
    EXPECT_NE(std::string::npos,
              outcome.out.find("BROKE   long.session: the session ran longer than its --timeout and was stopped"))
        << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("    outputs:  out/test/long\n")) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("passed  short.session")) << outcome.out;
    EXPECT_NE(std::string::npos, ReadFile(folder + "/results.xml").find("<error type=\"timeout\""));
}

// What the sessions exercised: each operation's calls, each line of autoheli's menus drawn,
// selected and carried out (or never drawn), the kinds of expectation used; as a table before
// the closing line, and as JSON with each session's own.
TEST(TestProgram, CoverageSaysWhatTheSessionsExercised)
{
    const std::string folder = FreshFolder("coverage");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/open.session", "press F10\nrelease F10\nwait 20 frames\nexpect menu \"自动直升机Mod\"\n");
    WriteFile(folder + "/deeper.session", "press F10\nrelease F10\nwait 20 frames\nhold NUM5 100ms\nwait 20 frames\n"
                                          "hold NUM2 100ms\nwait 20 frames\nexpect selected line 2\n");
    const Outcome outcome =
        RunProgram("test open.session deeper.session --coverage coverage.json --plugin '" + PluginPath() + "'", folder);
    EXPECT_EQ(StatusDone, outcome.status) << outcome.out << outcome.err;
    for (const char* row : {"    CreateVehicle                         0  never called\n",
                            "    自动直升机Mod > 开  selected, its action ran\n",
                            "    合力选项 Varnok 3318 > 蛮牛飞到标记(绳索)  selected, its action never ran\n",
                            "    合力选项 Varnok 3318 > 用绳索下直升机  never selected\n",
                            "    Options Varnok 3318 > Rappel down  never drawn\n",
                            "    rappelling                            0  never used\n"})
        EXPECT_NE(std::string::npos, outcome.out.find(row)) << row << outcome.out;
    EXPECT_EQ("2 passed, 0 failed\n", outcome.out.substr(outcome.out.rfind('\n', outcome.out.size() - 2) + 1))
        << "the closing line stays the last";

    const std::string json = ReadFile(folder + "/coverage.json");
    EXPECT_EQ(0u, json.find("{\"operations\":[{\"name\":\"GetPlayerCharacter\",\"calls\":")) << json;
    EXPECT_NE(std::string::npos, json.find("{\"name\":\"CreateVehicle\",\"calls\":0}")) << json;
    EXPECT_EQ(std::string::npos, json.find("{\"name\":\"GetScreenResolution\",\"calls\":0}")) << json;
    EXPECT_NE(std::string::npos, json.find("{\"menu\":\"合力选项 Varnok 3318\",\"line\":\"蛮牛飞到标记(绳索)\","
                                           "\"drawn\":true,\"selected\":true,\"ran\":false}"))
        << json;
    EXPECT_NE(std::string::npos, json.find("{\"kind\":\"menu\",\"used\":1}")) << json;
    // Each session's own: open.session never drew the helicopter menu.
    const size_t open = json.find("{\"session\":\"open.session\",\"operations\":");
    ASSERT_NE(std::string::npos, open) << json;
    EXPECT_NE(std::string::npos, json.find("\"line\":\"蛮牛飞到标记(绳索)\",\"drawn\":false", open)) << json;

    const Outcome refused = RunProgram("test open.session --coverage . --plugin '" + PluginPath() + "'", folder);
    EXPECT_EQ(StatusRefused, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("cannot write .")) << refused.err;
}

// --require-coverage: the project's sessions touch every operation of the catalogue and every
// menu line of both languages, everything.session alone does too, and tests/sessions alone
// does not, which fails the run and names what it never touched. A call the host refused is no
// call, and a hash it does not know is listed.
TEST(TestProgram, RequiredCoverageFailsWhatLeavesSomethingUntouched)
{
    const std::string folder = FreshFolder("required");
    const std::string plugin = " --plugin '" + PluginPath() + "'";
    const Outcome     all = RunProgram("test '" + SourcePath("sim/sessions") + "' '" + SourcePath("tests/sessions") +
                                           "' --coverage all.json --require-coverage" + plugin,
                                       folder);
    EXPECT_EQ(StatusDone, all.status) << all.out << all.err;
    const Outcome alone = RunProgram("test '" + SourcePath("sim/sessions/everything.session") +
                                         "' --coverage one.json --require-coverage" + plugin,
                                     folder);
    EXPECT_EQ(StatusDone, alone.status) << alone.out << alone.err;

    const Outcome some = RunProgram(
        "test '" + SourcePath("tests/sessions") + "' --coverage some.json --require-coverage" + plugin, folder);
    EXPECT_EQ(StatusFailed, some.status) << some.out;
    for (const char* untouched :
         {"\nCoverage required, and never touched:\n", "  host operation GetNextBlip never called\n",
          "  menu line Options Varnok 3318 > Rappel down never drawn\n"})
        EXPECT_NE(std::string::npos, some.out.find(untouched)) << untouched << some.out;
    EXPECT_EQ(StatusRefused,
              RunProgram("test '" + SourcePath("tests/sessions") + "' --require-coverage", folder).status);

    WriteFile(folder + "/act.session", "press F10\nrelease F10\nwait 20 frames\nhold NUM5 100ms\nwait 20 frames\n"
                                       "hold NUM5 100ms\nwait 20 frames\n");
    for (const char* name : {"arguments", "unknown"}) {
        const Outcome broken = RunProgram(
            "test act.session --coverage broken.json --plugin '" + BrokenModule(BrokenPluginNamed(name)) + "'", folder);
        const std::string json = ReadFile(folder + "/broken.json");
        if (std::string(name) == "arguments")
            EXPECT_NE(std::string::npos, json.find("{\"name\":\"TaskRappelFromHelicopter\",\"calls\":0}")) << json;
        else
            EXPECT_NE(std::string::npos, json.find("\"unknownHashes\":[{\"hash\":\"0x0123456789ABCDEF\",\"calls\":1}]"))
                << json << broken.out;
    }
}

// The troop transport one unit higher: the demo's narration, as expectations, catches it.
TEST(TestProgram, TheDemoCatchesAChangedConstant)
{
    const Outcome outcome =
        RunProgram("test '" + SourcePath("sim/sessions/demo.session") + "' --plugin '" + AUTOHELI_VARIANT_PATH + "'",
                   FreshFolder("variant"));
    EXPECT_EQ(StatusFailed, outcome.status);
    EXPECT_NE(std::string::npos,
              outcome.out.find("demo.session:125: expected vehicle 518's pilot flying to the marker at height 751, got "
                               "vehicle 518's pilot flying to the marker at (1500, 2200) at height 752"))
        << outcome.out;
}

TEST(TestProgram, ABadLineAnywhereIsRefusedBeforeAnySessionRuns)
{
    const std::string folder = FreshFolder("refused");
    WriteFile(folder + "-good.session", "wait 1 frame\nexpect no menu\n");
    WriteFile(folder + "-bad.session", "wait 1 frame\nexpect menu\nexpect selected line 0\n");
    const Outcome outcome =
        RunProgram("test '" + folder + "-good.session' '" + folder + "-bad.session' --out outputs", folder);
    EXPECT_EQ(StatusRefused, outcome.status);
    EXPECT_EQ(folder + "-bad.session:2: missing the menu's caption\n" + folder +
                  "-bad.session:3: a line number must be from 1 to 1000000, not 0\n",
              outcome.err);
    EXPECT_EQ("", outcome.out);
    EXPECT_FALSE(Exists(folder + "/outputs")) << "nothing ran";

    // A session whose ini cannot be read: refused at its ini step, as run would refuse it.
    WriteFile(folder + "-ini.session", "# keys of its own\nini missing.ini\nwait 1 frame\n");
    struct Case {
        std::string arguments, message;
    } usage[] = {
        {"", "needs session files or folders of them"},
        {"'" + folder + "-good.session' '" + folder + "-ini.session'", folder + "-ini.session:2: cannot read the ini "},
        {"'" + folder + "-good.session' --jobs 0", "--jobs must be a whole number from 1 to 256, not 0"},
        {"'" + folder + "'", ": no .session files in this folder"},
        {"no-such-folder", "no-such-folder: No such file or directory"},
        {"'" + folder + "-good.session' --plugin no-such.so", "no-such.so: No such file or directory"},
        {"'" + folder + "-good.session' --plugin '" + folder + "-good.session'", "cannot load"},
        {"'" + folder + "-good.session' --junit .", "cannot write ."},
        {"'" + folder + "-good.session' --out '" + folder + "-good.session'", "is not a folder"},
        {"'" + folder + "-good.session' --timeout soon", "--timeout must be a number of seconds"},
    };
    for (const Case& c : usage) {
        SCOPED_TRACE(c.arguments);
        const Outcome refused = RunProgram("test " + c.arguments, folder);
        EXPECT_EQ(StatusRefused, refused.status);
        EXPECT_NE(std::string::npos, refused.err.find(c.message)) << refused.err;
        EXPECT_EQ("", refused.out) << "no session ran";
    }
}

// What CI reads: the line of each session, and the same as JUnit XML with what a session's
// texts may hold escaped: the run's properties, each session's summary, a broken one's report,
// and a session --fail-fast left unrun as skipped.
TEST(TestProgram, VerdictsInOneLineAndAsJUnit)
{
    const auto verdict = [](const char* path, bool passed, const char* reason, double seconds) {
        SessionVerdict made;
        made.path = path, made.passed = passed, made.reason = reason, made.seconds = seconds;
        return made;
    };
    const SessionVerdict passed = verdict("a.session", true, "3 expectations met", 0.25);
    SessionVerdict       failed =
        verdict("b<&>.session", false, "b.session:2: expected no menu, got the menu \"x\" (and 1 more)", 1.5);
    failed.details = {"b.session:2: expected no menu, got the menu \"x\"", "host error: \x1b[2J"};
    failed.status = StatusFailed, failed.file = "b.session", failed.line = 2;
    failed.summary = "Session b.session: 3 frames <&>\n";
    SessionVerdict broke = verdict("c.session", false, "the plugin crashed: abort (SIGABRT)", 0.5);
    broke.status = StatusCrashed, broke.errorType = "crash", broke.outputFolder = "out/test/c";
    broke.report = {"autoheli-sim run: the plugin crashed: abort (SIGABRT)",
                    "  its last host operations:", "    frame 1  GetPlayerCharacter() -> 257"};
    SessionVerdict skipped = verdict("d.session", false, "not run: --fail-fast, after c.session did not pass", 0);
    skipped.errorType = "skipped";
    EXPECT_EQ("passed  a.session: 3 expectations met (0.2 s)", VerdictLine(passed));
    EXPECT_EQ("FAILED  b<&>.session: b.session:2: expected no menu, got the menu \"x\" (and 1 more)",
              VerdictLine(failed));
    EXPECT_EQ("BROKE   c.session: the plugin crashed: abort (SIGABRT)", VerdictLine(broke));
    EXPECT_EQ("SKIPPED d.session: not run: --fail-fast, after c.session did not pass", VerdictLine(skipped));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites>\n"
              "  <testsuite name=\"autoheli-sim\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" "
              "time=\"2.250\">\n"
              "    <properties>\n"
              "      <property name=\"plugin\" value=\"p&amp;.so\"/>\n"
              "      <property name=\"plugin.sha256\" value=\"ab12\"/>\n"
              "      <property name=\"autoheli-sim.version\" value=\"9.9.9\"/>\n"
              "    </properties>\n"
              "    <testcase classname=\"sessions\" name=\"a.session\" time=\"0.250\"/>\n"
              "    <testcase classname=\"sessions\" name=\"b&lt;&amp;&gt;.session\" time=\"1.500\" file=\"b.session\" "
              "line=\"2\">\n"
              "      <failure message=\"b.session:2: expected no menu, got the menu &quot;x&quot; (and 1 more)\">"
              "b.session:2: expected no menu, got the menu &quot;x&quot;\nhost error: \\x1B[2J\n</failure>\n"
              "      <system-out>Session b.session: 3 frames &lt;&amp;&gt;\n</system-out>\n"
              "    </testcase>\n"
              "    <testcase classname=\"sessions\" name=\"c.session\" time=\"0.500\">\n"
              "      <error type=\"crash\" message=\"the plugin crashed: abort (SIGABRT)\">"
              "autoheli-sim run: the plugin crashed: abort (SIGABRT)\n  its last host operations:\n"
              "    frame 1  GetPlayerCharacter() -&gt; 257\noutputs: out/test/c\n</error>\n"
              "      <system-err>autoheli-sim run: the plugin crashed: abort (SIGABRT)\n  its last host operations:\n"
              "    frame 1  GetPlayerCharacter() -&gt; 257\n</system-err>\n"
              "    </testcase>\n"
              "    <testcase classname=\"sessions\" name=\"d.session\" time=\"0.000\">\n"
              "      <skipped message=\"not run: --fail-fast, after c.session did not pass\"/>\n"
              "    </testcase>\n"
              "  </testsuite>\n"
              "</testsuites>\n",
              JUnitXml({passed, failed, broke, skipped}, {"p&.so", "ab12", "9.9.9"}));
}

// GitHub Actions' annotations: one at the session's line for each failed expectation, host
// error and break, one more at the plugin's source line where the report names one (made
// relative to the workspace), with the runner's escapes; none for a pass or a session not run.
TEST(TestProgram, GitHubAnnotationsPointAtTheSessionAndThePluginsSource)
{
    SessionVerdict failed;
    failed.path = "t/a,b.session";
    failed.details = {"t/a,b.session:7: expected no menu, got 50%",
                      "host error at frame 4, during t/a,b.session:9 \"wait 3 frames\": TaskRappelFromHelicopter: 1 "
                      "arguments, expected 2; called from p.so+0x12 (BreakIt(int) at /ws/src/plugin.cpp:169)"};
    EXPECT_EQ("::error file=t/a%2Cb.session,line=7::t/a,b.session:7: expected no menu, got 50%25\n"
              "::error file=t/a%2Cb.session,line=9::" +
                  failed.details[1] +
                  "\n"
                  "::error file=src/plugin.cpp,line=169::" +
                  failed.details[1] + "\n",
              GitHubAnnotations(failed, "/ws"));

    SessionVerdict broke;
    broke.path = "c.session", broke.errorType = "crash";
    broke.details = {"the plugin crashed: segmentation fault, in p.so+0x11ba (Run(std::vector<int>) at "
                     "/elsewhere/p.cpp:142), during c.session:4 \"wait 300ms\""};
    EXPECT_EQ("::error file=c.session,line=4::" + broke.details[0] +
                  "\n::error file=/elsewhere/p.cpp,line=142::" + broke.details[0] + "\n",
              GitHubAnnotations(broke, "/ws"));

    SessionVerdict quiet;
    quiet.path = "d.session", quiet.passed = true;
    EXPECT_EQ("", GitHubAnnotations(quiet, "/ws"));
    quiet.passed = false, quiet.errorType = "skipped", quiet.reason = "not run";
    EXPECT_EQ("", GitHubAnnotations(quiet, "/ws"));
}

// Run control as a CI job asks for it: --list runs nothing; --only picks sessions by a glob on
// their path; --fail-fast leaves the rest unrun, skipped in JUnit; options take "=" as GNU tools
// do; the JUnit file's folder is made; under GitHub Actions the failure is annotated at its line.
TEST(TestProgram, RunControlAsACIJobAsksForIt)
{
    const std::string folder = FreshFolder("control");
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "/s").c_str(), 0777);
    mkdir((folder + "/s/sub").c_str(), 0777);
    WriteFile(folder + "/s/a.session", "wait 1 frame\nexpect menu \"x\"\n");
    WriteFile(folder + "/s/b.session", "wait 1 frame\nexpect no menu\n");
    WriteFile(folder + "/s/sub/c.session", "wait 1 frame\nexpect no menu\n");
    const std::string plugin = " --plugin='" + PluginPath() + "'";

    const Outcome listed = RunProgram("test s --list" + plugin, folder);
    EXPECT_EQ(StatusDone, listed.status) << listed.err;
    EXPECT_EQ("s/a.session\ns/b.session\ns/sub/c.session\n", listed.out);
    EXPECT_FALSE(Exists(folder + "/out")) << "a list runs nothing";
    EXPECT_EQ("s/sub/c.session\n", RunProgram("test s --list --only '*/sub/*'", folder).out);

    const Outcome only = RunProgram("test s --only=*/sub/* --junit=reports/deep/j.xml --timeout=0" + plugin, folder);
    EXPECT_EQ(StatusDone, only.status) << only.out << only.err;
    EXPECT_EQ("passed  s/sub/c.session", only.out.substr(0, only.out.find(':')));
    const std::string junit = ReadFile(folder + "/reports/deep/j.xml");
    EXPECT_NE(std::string::npos, junit.find("tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\"")) << junit;
    EXPECT_NE(std::string::npos, junit.find("<system-out>Session s/sub/c.session: ")) << junit;
    EXPECT_NE(std::string::npos, junit.find("<property name=\"plugin.sha256\" value=\"")) << junit;

    const Outcome fast =
        RunProgram("test s --fail-fast --jobs=1 --junit j.xml" + plugin, folder, "GITHUB_ACTIONS=true");
    EXPECT_EQ(StatusFailed, fast.status) << fast.out << fast.err;
    EXPECT_NE(std::string::npos, fast.out.find("\n::error file=s/a.session,line=2::s/a.session:2: expected the menu"))
        << fast.out;
    EXPECT_NE(std::string::npos,
              fast.out.find("SKIPPED s/b.session: not run: --fail-fast, after s/a.session did not pass"))
        << fast.out;
    EXPECT_EQ("0 passed, 1 failed, 2 not run\n", fast.out.substr(fast.out.rfind('\n', fast.out.size() - 2) + 1));
    EXPECT_NE(std::string::npos, ReadFile(folder + "/j.xml").find("failures=\"1\" errors=\"0\" skipped=\"2\""));

    const struct {
        const char* arguments;
        const char* message;
    } refused[] = {
        {"test s --only 'nothing*'", "no session's path matches --only nothing*"},
        {"test s --list=yes", "--list takes no value"},
        {"test s --colour=on", "unknown option \"--colour\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunProgram(c.arguments, folder);
        EXPECT_EQ(StatusRefused, outcome.status);
        EXPECT_NE(std::string::npos, outcome.err.find(c.message)) << outcome.err;
    }
}

// A plugin that loads and registers no script: nothing of it ever runs in a frame, which run,
// its summary and test all say, rather than leave expectations unmet without a reason.
TEST(TestProgram, APluginWithoutAScriptIsSaidToHaveNone)
{
    const std::string folder = FreshFolder("no-script");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/open.session", "press F10\nrelease F10\nwait 20 frames\nexpect menu \"自动直升机Mod\"\n");
    const std::string plugin = " --plugin '" AUTOHELI_BROKEN_MODULE_DIR "/quiet_no_script.so'";
    const Outcome     run = RunProgram("run open.session --out run" + plugin, folder);
    EXPECT_EQ(StatusFailed, run.status);
    EXPECT_EQ(0u,
              run.err.find("autoheli-sim run: The plugin registered no script: none of its code ran in any frame\n"))
        << run.err;
    EXPECT_NE(std::string::npos,
              ReadFile(folder + "/run/summary.txt").find("\nThe plugin registered no script: none of its code ran"));
    const Outcome test = RunProgram("test open.session" + plugin, folder);
    EXPECT_EQ(StatusFailed, test.status);
    EXPECT_NE(std::string::npos, test.out.find("\nFailures:\n  The plugin registered no script")) << test.out;
}
