// compare: what counts as the same to the host, and two real builds held against each other.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

#include "sim/commands/compare.h"
#include "sim/outputs/operation_words.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/traced_call.h"

static SimCall Call(const char* name, std::vector<uint64_t> slots, std::vector<std::string> texts = {},
                    std::vector<int32_t> written = {})
{
    SimCall call = TracedCall(name, std::move(slots));
    std::copy(texts.begin(), texts.end(), call.texts.begin());
    std::copy(written.begin(), written.end(), call.written.begin());
    return call;
}

TEST(CompareCalls, TheSameToTheHostWhateverTheAddresses)
{
    const SimCall text = Call("AddTextString", {0x7f0010}, {"开"});
    const SimCall resolution = Call("GetScreenResolution", {0x7ffc10, 0x7ffc14}, {}, {1280, 720});
    SimCall       offset = Call("GetOffsetInWorldCoords", {0x101, 0, FloatSlot(5), FloatSlot(120)});
    offset.answer[0] = 0x5EEDFACE00000000ull | FloatSlot(1);
    offset.answer[1] = 0x5EEDFACE00000000ull | FloatSlot(2);
    offset.answer[2] = 0x5EEDFACE00000000ull | FloatSlot(3);
    SimCall vehicle = Call("CreateVehicle", {0x1517D4D9, 0, 0, 0, 0, 0, 1});
    vehicle.answer[0] = 0xCDCDCDCD00000200ull;

    struct Case {
        const char* what;
        SimCall     a, b;
        bool        same;
        const char* difference;
    } cases[] = {
        {"a text elsewhere", text, Call("AddTextString", {0x5500a0}, {"开"}), true, ""},
        {"another text", text, Call("AddTextString", {0x7f0010}, {"关"}), false, "argument 1: \"开\" against \"关\""},
        {"out-pointers elsewhere", resolution, Call("GetScreenResolution", {0x1000, 0x1004}, {}, {1280, 720}), true,
         ""},
        {"another value written", resolution, Call("GetScreenResolution", {0x7ffc10, 0x7ffc14}, {}, {1280, 721}), false,
         "argument 2: &720 against &721"},
        {"a float's bits", offset, Call("GetOffsetInWorldCoords", {0x101, 0, FloatSlot(5), FloatSlot(121)}), false,
         "argument 4: 120 against 121"},
        {"an upper half set", vehicle, Call("CreateVehicle", {0xFFFFFFFF1517D4D9ull, 0, 0, 0, 0, 0, 1}), false,
         "argument 1: 353883353 against 0xFFFFFFFF1517D4D9"},
        {"another operation", text, Call("BeginTextDisplay", {0x7f0010}, {"开"}), false,
         "the operation: AddTextString against BeginTextDisplay"},
    };
    SimCall unknown = text;
    unknown.operation = nullptr;
    unknown.hash = 0x1234ABCD;
    EXPECT_EQ("the operation: AddTextString against 0x000000001234ABCD",
              HowTheyDiffer(SeenByHost(text), SeenByHost(unknown)))
        << "an operation the host does not know, by its hash in hex";
    // Beyond the arguments: the answer, read as its kind, and nothing else of the result area.
    SimCall otherFill = vehicle;
    otherFill.answer[0] = 0x0000000000000200ull;
    otherFill.answer[1] = 0x1234;
    SimCall otherHandle = vehicle;
    otherHandle.answer[0] = 0xCDCDCDCD00000201ull;
    SimCall otherZ = offset;
    otherZ.answer[2] = 0x5EEDFACE00000000ull | FloatSlot(4);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SimCall a = SeenByHost(c.a), b = SeenByHost(c.b);
        EXPECT_EQ(c.same, SameToHost(a, b));
        if (!c.same) {
            EXPECT_EQ(c.difference, HowTheyDiffer(a, b));
        }
    }
    EXPECT_TRUE(SameToHost(SeenByHost(vehicle), SeenByHost(otherFill))) << "the fill beyond the answer";
    EXPECT_FALSE(SameToHost(SeenByHost(vehicle), SeenByHost(otherHandle)));
    EXPECT_EQ("the answer: 512 against 513", HowTheyDiffer(SeenByHost(vehicle), SeenByHost(otherHandle)));
    EXPECT_FALSE(SameToHost(SeenByHost(offset), SeenByHost(otherZ))) << "every coordinate of a position";
    EXPECT_EQ("GetOffsetInWorldCoords(257, 0, 5, 120) -> (1, 2, 3)", DescribeOperation(offset));
}

// The demo on the plugin, then on the same sources built with the troop transport's cruise
// height 121 instead of 120: the first difference is where that height is first asked for.
TEST(CompareProgram, AModuleMatchesItselfAndAChangedConstantShowsWhereItIsFirstUsed)
{
    const std::string folder = FreshFolder("compare");
    const std::string demo = SourcePath("sim/sessions/demo.session");
    const Outcome     same =
        RunProgram("compare '" + demo + "' --plugin '" + PluginPath() + "' --plugin '" + PluginPath() + "'", folder);
    EXPECT_EQ(0, same.status) << same.err;
    EXPECT_EQ(0u, same.out.find("autoheli-sim compare: the host saw the same from both modules: ")) << same.out;
    EXPECT_EQ(1, std::count(same.out.begin(), same.out.end(), '\n')) << same.out;

    // Where the constant first reaches the host, from the plain module's own trace.
    const RunResult    run = RunText(ReadFile(demo), folder + "/run");
    std::istringstream trace(ReadFile(run.tracePath));
    std::string        line, frame;
    int                index = 0;
    for (std::string lastFrame; std::getline(trace, line);) {
        if (line.find("\"key\":") != std::string::npos) // a key event, no operation
            continue;
        frame = line.substr(0, line.find(",\"tick\""));
        index = frame == lastFrame ? index + 1 : 1;
        lastFrame = frame;
        if (line.find("\"name\":\"GetOffsetInWorldCoords\"") != std::string::npos &&
            line.find("\"args\":[257,0,5,120]") != std::string::npos)
            break;
    }
    ASSERT_FALSE(trace.eof()) << "the demo asks for the troop transport's cruise point";

    const Outcome differ = RunProgram(
        "compare '" + demo + "' --plugin '" + PluginPath() + "' --plugin '" + AUTOHELI_VARIANT_PATH + "'", folder);
    EXPECT_EQ(1, differ.status) << differ.err;
    const std::string expectedStart =
        "autoheli-sim compare: the host saw a difference at frame " + frame.substr(frame.find(':') + 1) + ", ";
    EXPECT_EQ(0u, differ.out.find(expectedStart)) << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("operation " + std::to_string(index) + " of the frame\n"))
        << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("  differs in argument 4: 120 against 121\n")) << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("  GetOffsetInWorldCoords(257, 0, 5, 120) -> (")) << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("  GetOffsetInWorldCoords(257, 0, 5, 121) -> (")) << differ.out;

    // The session step named is the hold of Numpad 5 that selected the troop transport.
    const size_t at = differ.out.find("  session: during " + demo + ":");
    ASSERT_NE(std::string::npos, at) << differ.out;
    const int          stepLine = std::atoi(differ.out.c_str() + at + std::strlen("  session: during :") + demo.size());
    std::istringstream session(ReadFile(demo));
    for (int i = 0; i < stepLine; ++i)
        std::getline(session, line);
    EXPECT_EQ(0u, line.find("hold NUM5 100ms")) << "line " << stepLine << ": " << line;
    std::string after; // what the session expects of that step
    for (int i = 0; i < 6 && std::getline(session, line); ++i)
        after += line + "\n";
    EXPECT_NE(std::string::npos, after.find("model \"troop-transport helicopter\"")) << after;
}

// Each module's run starts at the default frame rate, however the session changed it on the
// way: a session that slows down after opening the menu compares the same with itself.
TEST(CompareProgram, ASessionThatChangesTheFrameRateMatchesItself)
{
    const std::string folder = FreshFolder("compare-fps");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/slower.session", "press F10\nrelease F10\nwait 5 frames\nhold NUM5 3 frames\n"
                                          "wait 20 frames\nfps 5\nwait 1 frame\n");
    const Outcome same =
        RunProgram("compare slower.session --plugin '" + PluginPath() + "' --plugin '" + PluginPath() + "'", folder);
    EXPECT_EQ(0, same.status) << same.out << same.err;
    EXPECT_EQ(0u, same.out.find("autoheli-sim compare: the host saw the same from both modules: 29 frames"))
        << same.out;
}

// Every frame that differs is reported: the first in full, then the frames after it in runs
// that differ the same way. Up from the first line broken, the navigation session's menu shows
// another line selected from that press on.
TEST(CompareProgram, EveryDifferingFrameGroupedAfterTheFirst)
{
    const std::string session = SourcePath("tests/sessions/navigation.session");
    const Outcome     differ = RunProgram("compare '" + session + "' --plugin '" + PluginPath() + "' --plugin '" +
                                              AUTOHELI_BROKEN_WRAP_PATH + "'",
                                          FreshFolder("grouped"));
    EXPECT_EQ(1, differ.status) << differ.err;
    EXPECT_EQ(0u, differ.out.find("autoheli-sim compare: the host saw a difference at frame 40, 0.650 s (tick 60650), "
                                  "operation 94 of the frame\n"))
        << differ.out;
    EXPECT_NE(std::string::npos,
              differ.out.find("\n108 frames differ in all; after the first:\n"
                              "  frames 41 to 60, 0.666 s to 0.983 s, during " +
                              session +
                              ":15 \"hold NUM8 100ms\": operation 93, argument 1: \"驾驶员没坐稳\" against "
                              "\"运兵飞到标记(跳伞)\"\n"
                              "  frame 61, 1.000 s, during " +
                              session + ":19 \"hold NUM2 100ms\": operation 31, argument 1: "))
        << differ.out;
}

// A trace that run wrote holds a build still: the same module matches it, a changed one shows
// where it differs, and a trace of an older build that named the tick count "time" reads too.
// The session sends the troop transport, where the variant's height differs, in 120 frames: a
// short session, since each comparison runs it whole and the sanitizers' builds are slow.
TEST(CompareProgram, AgainstATraceRunWrote)
{
    const std::string folder = FreshFolder("golden");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/troops.session", "marker 100 200 30\npress F10\nrelease F10\nwait 200ms\nhold NUM5 100ms\n"
                                          "wait 250ms\nhold NUM8 100ms\nwait 250ms\nhold NUM5 100ms\nwait 1s\n");
    ASSERT_EQ(0, RunProgram("run troops.session --out golden --plugin '" + PluginPath() + "'", folder).status);
    const std::string trace = ReadFile(folder + "/golden/trace.jsonl");
    ASSERT_NE(std::string::npos, trace.find("\"tick\":"));
    std::string renamed = trace;
    for (size_t at = 0; (at = renamed.find("\"tick\":", at)) != std::string::npos;)
        renamed.replace(at, 7, "\"time\":");
    WriteFile(folder + "/renamed.jsonl", renamed);

    for (const char* golden : {"golden/trace.jsonl", "renamed.jsonl"}) {
        SCOPED_TRACE(golden);
        const Outcome same =
            RunProgram("compare troops.session --plugin '" + PluginPath() + "' --trace " + golden, folder);
        EXPECT_EQ(0, same.status) << same.out << same.err;
        EXPECT_EQ(0u, same.out.find("autoheli-sim compare: the host saw from the module what the trace holds: 120 "
                                    "frames, "))
            << same.out;
    }
    const Outcome differ = RunProgram("compare troops.session --plugin '" + std::string(AUTOHELI_VARIANT_PATH) +
                                          "' --trace golden/trace.jsonl",
                                      folder);
    EXPECT_EQ(1, differ.status) << differ.err;
    EXPECT_EQ(0u, differ.out.find("autoheli-sim compare: the host saw a difference at frame 55, 0.900 s (tick 60900), "
                                  "operation 10 of the frame\n"))
        << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("  A: the trace golden/trace.jsonl, 148 operations in the frame\n"))
        << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find("  differs in argument 4: 120 against 121\n")) << differ.out;

    // Cut short, the trace ends before the session does; a line that is no trace's is refused.
    WriteFile(folder + "/short.jsonl", trace.substr(0, trace.find("{\"frame\":100,")));
    const Outcome shorter =
        RunProgram("compare troops.session --plugin '" + PluginPath() + "' --trace short.jsonl", folder);
    EXPECT_EQ(1, shorter.status);
    EXPECT_NE(std::string::npos, shorter.out.find("at frame 100, 1.650 s")) << shorter.out;
    WriteFile(folder + "/bad.jsonl", trace.substr(0, trace.find('\n') + 1) + "{\"frame\":1,\"tick\":60000}\n");
    const Outcome bad = RunProgram("compare troops.session --plugin '" + PluginPath() + "' --trace bad.jsonl", folder);
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ("autoheli-sim compare: bad.jsonl:2: a trace line needs frame, tick, hash, args and answer\n", bad.err);
}

// Both modules run with the same ini: a session that drives the menu with the ini's keys
// reaches the troop transport on both, and there the variant's changed height shows. Were the
// ini beside one module only, the two would part much earlier; beside neither, never.
TEST(CompareProgram, BothModulesReadTheSameIni)
{
    const std::string folder = FreshFolder("compare-ini");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/laptop.ini", "[keys]\nup = UP\nselect = ENTER\n");
    const std::string keys = "marker 100 200\npress F10\nrelease F10\nwait 200ms\nhold ENTER 100ms\nwait 250ms\n"
                             "hold UP 100ms\nwait 250ms\nhold ENTER 100ms\nwait 250ms\n";
    WriteFile(folder + "/given.session", keys);
    WriteFile(folder + "/named.session", "ini laptop.ini\n" + keys);
    WriteFile(folder + "/overridden.session", "ini no-such.ini\n" + keys);
    for (const char* arguments :
         {"given.session --ini laptop.ini", "named.session", "overridden.session --ini laptop.ini"}) {
        SCOPED_TRACE(arguments);
        const std::string plugins = " --plugin '" + PluginPath() + "' --plugin '" + AUTOHELI_VARIANT_PATH + "'";
        const Outcome     differ = RunProgram(std::string("compare ") + arguments + plugins, folder);
        EXPECT_EQ(1, differ.status) << differ.out << differ.err;
        EXPECT_NE(std::string::npos, differ.out.find("  differs in argument 4: 120 against 121\n")) << differ.out;
        const size_t during = differ.out.find("\n  session: during ");
        EXPECT_EQ(differ.out.find("\"hold ENTER 100ms\"\n"), differ.out.find('"', during)) << differ.out;
    }
}
