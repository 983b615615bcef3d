// Running sessions: the bundled demo does what it promises, and the program refuses bad
// input before it simulates anything.
#include <algorithm>
#include <sys/stat.h>

#include "tests/sim/sim_test_support.h"

// Menu lines from top to bottom, so an index is a place in the helicopter menu. Indices 0, 1 and 4
// fly to the marker; 2 and 3 act on the spot. The tests look for these strings inside event texts,
// so they must match the plugin's wording exactly.
const char* const HelicopterLines[5] = {"警用飞到标记(绳索)", "蛮牛飞到标记(绳索)", "用绳索下直升机", "驾驶员没坐稳",
                                        "运兵飞到标记(跳伞)"};

// Picks events by kind and by a piece of their text, in the order they happened, so front and back
// of the answer are earliest and latest. The default empty line is found at position 0 of any text
// and so filters nothing. The pointers lead into result.events: result must outlive them and stay
// unchanged.
static std::vector<const WorldEvent*> EventsOf(const RunResult& result, EventKind kind, const std::string& line = "")
{
    std::vector<const WorldEvent*> found;
    for (const WorldEvent& event : result.events)
        if (event.kind == kind && event.text.find(line) != std::string::npos)
            found.push_back(&event);
    return found;
}

// A session of the source tree run to its end on the plugin under test, its outputs in folder.
static void RunSourceSession(const char* path, const std::string& folder, RunResult* result)
{
    std::vector<std::string> errors;
    const Session            session = LoadSession(SourcePath(path), &errors);
    // An ASSERT leaves only this helper, which is why it returns void and hands its result out
    // through a pointer. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so that a failure here
    // ends their test too, before they read a result that was never filled.
    ASSERT_EQ(std::vector<std::string>(), errors);
    RunOptions options;
    options.plugin = PluginPath();
    options.outputFolder = folder;
    std::string error;
    ASSERT_EQ(StatusDone, RunSession(session, options, result, &error)) << error;
}

TEST(DemoSession, WalksEveryLineAndRunsEveryActionWithAndWithoutAMarker)
{
    RunResult result;
    // The run leaves both its result and the simulated world behind; the checks further down read
    // SimWorldState() and SimPlayerCharacter() after it.
    ASSERT_NO_FATAL_FAILURE(RunSourceSession("sim/sessions/demo.session", FreshFolder("demo"), &result));
    EXPECT_EQ(std::vector<std::string>(), result.hostErrors);

    // The marker is set once, between the two rounds.
    const std::vector<const WorldEvent*> marker = EventsOf(result, EventKind::Session, "the map marker is set");
    // Exactly one marker event splits the demo into a round without a marker and a round with one.
    // It must be an ASSERT, as its time is read next.
    ASSERT_EQ(1u, marker.size());
    const uint32_t markerTime = marker[0]->time;
    // The three lines that need a marker. The demo picks each of them twice: the first time the
    // plugin finds no marker, the second time a helicopter leaves.
    for (int line : {0, 1, 4}) {
        SCOPED_TRACE(HelicopterLines[line]);
        const auto none = EventsOf(result, EventKind::NoMarker, HelicopterLines[line]);
        const auto sent = EventsOf(result, EventKind::HelicopterSent, HelicopterLines[line]);
        ASSERT_EQ(1u, none.size());
        ASSERT_EQ(1u, sent.size());
        EXPECT_LT(none[0]->time, markerTime);
        // At or after, not strictly after: the marker may be set in the same tick in which the
        // helicopter is sent.
        EXPECT_GE(sent[0]->time, markerTime);
        EXPECT_NE(std::string::npos, sent[0]->text.find("5 units ahead of the player")) << sent[0]->text;
    }
    // Rappelling and flinging need no marker, so both rounds carry them out: two events of each
    // kind, one on either side of the marker.
    for (EventKind kind : {EventKind::Rappel, EventKind::Fling}) {
        const auto runs = EventsOf(result, kind);
        ASSERT_EQ(2u, runs.size());
        EXPECT_LT(runs[0]->time, markerTime);
        EXPECT_GE(runs[1]->time, markerTime);
    }
    // A line counts as visited when the selection moved to it or when it was already selected as
    // its menu opened, since opening a menu need not report a move. The test fails for a line that
    // has neither event.
    for (const char* line : HelicopterLines)
        EXPECT_FALSE(EventsOf(result, EventKind::SelectionMoved, line).empty() &&
                     EventsOf(result, EventKind::MenuOpened, line).empty())
            << line << " was never selected";
    // As many closings as openings: the demo leaves no menu open.
    EXPECT_EQ(2u, EventsOf(result, EventKind::MenuOpened).size());
    EXPECT_EQ(2u, EventsOf(result, EventKind::MenuClosed).size());
    EXPECT_EQ(1u, EventsOf(result, EventKind::Held).size());
    // The demo ends on a snapshot. back() needs a non-empty list, which the ASSERTs on the marker
    // and on the sent helicopters have already established.
    EXPECT_TRUE(result.events.back().text.find("snapshot") != std::string::npos);

    // The world it leaves: three helicopters, the player in the last with a parachute.
    std::vector<uint32_t> models;
    // Other entities are passed over, so what remains is one model for each helicopter sent, in
    // the order of the world's list. Rappelling and flinging add no vehicle, and the first round's
    // refused orders leave none behind.
    for (const SimEntity& entity : SimWorldState().entities)
        if (entity.kind == SimVehicleEntity)
            models.push_back(entity.model);
    EXPECT_EQ((std::vector<uint32_t>{0x1517D4D9, 0x9D0450CA, 0xFCFCB68B}), models);
    EXPECT_EQ(std::vector<uint32_t>{0xFBAB5776}, SimPlayerCharacter().weapons);

    // And the files.
    EXPECT_EQ(10u, result.pictures.size());
    // A snapshot yields two files, the screen and a view of the world, so both lists have the same
    // length and one index means the same snapshot in each.
    EXPECT_EQ(10u, result.worldViews.size());
    std::vector<std::string> pictures = result.pictures;
    pictures.insert(pictures.end(), result.worldViews.begin(), result.worldViews.end());
    for (const std::string& picture : pictures) {
        Pixels pixels;
        EXPECT_TRUE(ReadPng(picture, &pixels)) << picture;
    }
    // The summary handed back in memory and the file on disk must be the same text, byte for byte.
    EXPECT_EQ(result.summary, ReadFile(result.summaryPath));
    // The pictures that the README shows and the release ships are the demo's own, as it now
    // draws them.
    const struct {
        // Counts from 0, while snapshot file names count from 01: index 1 is the second snapshot,
        // whose file name starts with 02. Adding a snapshot to the demo ahead of one of these
        // shifts its index.
        size_t      snapshot;
        const char* file;
        int         width, height;
    } shown[] = {
        {1, "docs/helicopter-menu.png", 1280, 720},
        {6, "docs/helicopter-menu-1920x1080.png", 1920, 1080},
        {7, "docs/helicopter-menu-3840x2160.png", 3840, 2160},
    };
    for (const auto& picture : shown) {
        // Compares whole files as bytes, so a change in drawing or in PNG encoding means the
        // shipped picture has to be replaced as well. EXPECT_TRUE on the comparison keeps a
        // failure from printing the binary contents of both files.
        EXPECT_TRUE(ReadFile(result.pictures[picture.snapshot]) == ReadFile(SourcePath(picture.file)))
            << picture.file << " is not the demo's " << result.pictures[picture.snapshot];
        Pixels pixels;
        // The size is checked on the shipped file itself, so a demo that changed its screen size
        // together with the picture would still be caught.
        ASSERT_TRUE(ReadPng(SourcePath(picture.file), &pixels)) << picture.file;
        EXPECT_EQ(picture.width, pixels.width) << picture.file;
        EXPECT_EQ(picture.height, pixels.height) << picture.file;
    }
    // The fourth snapshot's world view, held to its shipped copy in the same way.
    EXPECT_TRUE(ReadFile(result.worldViews[3]) == ReadFile(SourcePath("docs/flying-world.png")))
        << "docs/flying-world.png is not the demo's " << result.worldViews[3];
    const std::string trace = ReadFile(result.tracePath);
    // Position 0 means that the trace starts with this text: a line naming the session, then the
    // first operation of frame 1. The simulated clock starts at tick 60000, not at 0.
    EXPECT_EQ(
        0u, trace.find("{\"session\":\"demo.session\"}\n{\"frame\":1,\"tick\":60000,\"name\":\"GetPlayerCharacter\""));
    // The parachute as the script passes it: -72657034 is 0xFBAB5776 read as a signed 32-bit
    // number, the same value that the player's weapons hold above.
    EXPECT_NE(std::string::npos, trace.find("\"name\":\"GiveWeaponToCharacter\",\"hash\":\"0xBF0FD6E56C964FCB\","
                                            "\"args\":[257,-72657034,1,1,1],\"answer\":null}\n"));
}

// The English menu's session meets its expectations, and its picture is the one that the
// README and the English guide show.
TEST(DemoSession, TheEnglishMenuIsThePictureTheGuideShows)
{
    RunResult result;
    ASSERT_NO_FATAL_FAILURE(RunSourceSession("sim/sessions/english.session", FreshFolder("english"), &result));
    EXPECT_EQ(std::vector<std::string>(), result.expectationFailures);
    // The number of expectations is fixed so that a session which lost some of its expect steps
    // cannot pass merely because nothing failed. Adding or removing such a step means changing it
    // here.
    EXPECT_EQ(11u, result.expectationsMet);
    ASSERT_EQ(1u, result.pictures.size());
    EXPECT_TRUE(ReadFile(result.pictures[0]) == ReadFile(SourcePath("docs/helicopter-menu-en-1920x1080.png")))
        << "docs/helicopter-menu-en-1920x1080.png is not the English session's " << result.pictures[0];
}

// [SECTION] The program

TEST(Program, BadInputIsRefusedBeforeAnythingRuns)
{
    const std::string folder = FreshFolder("bad");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/bad.session", "screen 1280x720\nwait 10 ms\npress F25\nwait ten ms\nsnapshot x\n");
    WriteFile(folder + "/good.session", "wait 1 frame\nsnapshot x\n");
    // Draws no picture, to show that a font that cannot be opened is refused even when the session
    // has no snapshot.
    WriteFile(folder + "/no-snapshot.session", "wait 1 frame\n");
    // A key name made of terminal control sequences. The message has to spell them out as \x1B and
    // \x07, or quoting the bad input would let it act on the terminal.
    WriteFile(folder + "/escape.session", "press \x1b]0;owned\x07\x1b[2J\n");
    // A number far too long for any integer type. It must be refused as out of range rather than
    // wrap round, and the message must not repeat all 100000 digits: the size limit in the loop
    // below checks that.
    WriteFile(folder + "/digits.session", "wait " + std::string(100000, '9') + "ms\n");
    WriteFile(folder + "/long-name.session", "wait 1 frame\nsnapshot " + std::string(300, 'n') + "\n");
    // An empty file that serves twice: as an output path that is not a folder, and as a trace
    // without a host operation.
    WriteFile(folder + "/a-file", "");
    // Holds one operation, so it gets past the check for an empty trace and is refused for the
    // session named in its first line.
    WriteFile(folder + "/other.jsonl", "{\"session\":\"other.session\"}\n{\"frame\":1,\"tick\":60000,\"name\":null,"
                                       "\"hash\":\"0x0000000000000001\",\"args\":[],\"answer\":null}\n");
    // One command line and the beginning of what it must print to stderr. Only the beginning is
    // compared, as what follows may be the usage text or the system's own wording, for instance on
    // a module that cannot be loaded. An entry may use shell redirection, as the one with
    // </dev/null does.
    struct Case {
        std::string arguments;
        std::string stderrStart;
    } cases[] = {
        {"run bad.session --plugin " AUTOHELI_PLUGIN_PATH,
         "bad.session:3: unknown key \"F25\" (keys as autoheli.ini names them: F10, NUM5, BACKSPACE, UP, ENTER, A, "
         "7 ..., or a key number such as 186)\n"
         "bad.session:4: bad number \"ten\" for the duration\n"},
        {"run missing.session", "missing.session: cannot read the session: No such file or directory\n"},
        {"run .", ".: is a folder, not a session file\n"},
        {"run /dev/null", "/dev/null: is not a regular file, not a session file\n"},
        {"run escape.session", "escape.session:1: unknown key \"\\x1B]0;owned\\x07\\x1B[2J\""},
        {"run digits.session", "digits.session:1: a wait in ms must be from 0 to 3600000, not 9999"},
        {"run long-name.session", "long-name.session:2: a snapshot name must be at most 100 characters, not 300\n"},
        {"run good.session --plugin no-such-plugin.so", "autoheli-sim run: cannot load no-such-plugin.so"},
        {"run good.session --font no-such-font.ttf", "autoheli-sim run: cannot open the font no-such-font.ttf"},
        {"run no-snapshot.session --font no-such-font.ttf", "autoheli-sim run: cannot open the font no-such-font.ttf"},
        {"run good.session --ini no-such.ini",
         "autoheli-sim run: cannot read the ini no-such.ini: No such file or directory\n"},
        {"run good.session --ini .", "autoheli-sim run: cannot read the ini .: it is a folder\n"},
        {"run good.session --plugin .", "autoheli-sim run: cannot load .: it is a folder\n"},
        {"run good.session --out a-file", "autoheli-sim run: a-file is not a folder\n"},
        {"run", "autoheli-sim run: needs a session file\nusage: autoheli-sim run SESSION"},
        {"run good.session bad.session", "autoheli-sim run: one session at a time, not also bad.session\n"},
        {"run good.session --out", "autoheli-sim run: --out needs a value\nusage: autoheli-sim run SESSION"},
        {"run good.session --outt x", "autoheli-sim run: unknown option \"--outt\"\nusage: autoheli-sim run"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH,
         "autoheli-sim compare: needs two plugin modules, each with --plugin, not 1\nusage: autoheli-sim compare"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --plugin no-such-plugin.so",
         "autoheli-sim compare: cannot load no-such-plugin.so"},
        {"compare bad.session --plugin " AUTOHELI_PLUGIN_PATH " --plugin " AUTOHELI_PLUGIN_PATH,
         "bad.session:3: unknown key \"F25\""},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --plugin " AUTOHELI_PLUGIN_PATH " --ini /dev/null",
         "autoheli-sim compare: cannot read the ini /dev/null: it is not a regular file\n"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --plugin " AUTOHELI_PLUGIN_PATH " --trace t.jsonl",
         "autoheli-sim compare: needs one plugin module with --trace, not 2\n"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --trace no-such.jsonl",
         "autoheli-sim compare: no-such.jsonl: cannot read the trace: No such file or directory\n"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --trace .",
         "autoheli-sim compare: .: cannot read the trace: it is a folder\n"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --trace a-file",
         "autoheli-sim compare: a-file: cannot read the trace: it holds no host operation\n"},
        {"compare good.session --plugin " AUTOHELI_PLUGIN_PATH " --trace other.jsonl",
         "autoheli-sim compare: other.jsonl is the trace of other.session, not of good.session: compare a trace with "
         "the session it was made from\n"},
        {"watch bad.session", "bad.session:3: unknown key \"F25\""},
        {"watch good.session --plugin good.session", "autoheli-sim watch: "},
        {"play --record played.session </dev/null", "autoheli-sim play: play needs a terminal; to run without one"},
        {"play --fps 0", "autoheli-sim play: --fps must be a whole number from 1 to 1000, not 0\n"},
        {"play --ini", "autoheli-sim play: --ini needs a value\n"},
        {"play --fps 1001", "autoheli-sim play: --fps must be a whole number from 1 to 1000, not 1001\n"},
        {"jump",
         "autoheli-sim: unknown command \"jump\" (commands: run, play, compare, test, watch)\nusage: autoheli-sim run"},
        {"", "autoheli-sim: needs a command (run, play, compare, test, watch)\nusage: autoheli-sim run"},
        {"help jump", "autoheli-sim: no command \"jump\" (commands: run, play, compare, test, watch)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunProgram(c.arguments, folder);
        // Refused input ends in status 2 whichever command was given, which sets it apart from a
        // run that started and then failed.
        EXPECT_EQ(2, outcome.status);
        // find must answer 0: the message stands at the very start of stderr, with nothing printed
        // ahead of it.
        EXPECT_EQ(0u, outcome.err.find(c.stderrStart)) << outcome.err;
        EXPECT_LT(outcome.err.size(), 1000u) << "messages of bounded length: at most the usage of every command";
        EXPECT_EQ(std::string::npos, outcome.err.find('\x1b')) << "no raw control bytes reach the terminal";
        EXPECT_EQ("", outcome.out);
    }
    struct stat info;
    // Checked once after all the cases, so one case that made the default output folder before
    // refusing its input is enough to fail it.
    EXPECT_NE(0, stat((folder + "/out").c_str(), &info)) << "no output folder was made";
}

TEST(Program, HelpAndVersionGoToStdoutWithStatusZero)
{
    const std::string folder = FreshFolder("help");
    // Asking for help wins over a bad option value: "play --fps 0 --help" prints the usage and
    // succeeds, though --fps 0 alone is refused above.
    struct Case {
        const char* arguments;
        const char* stdoutStart;
    } cases[] = {
        {"--help", "autoheli-sim runs the autoheli plugin module"},
        {"help", "autoheli-sim runs the autoheli plugin module"},
        {"run --help", "usage: autoheli-sim run SESSION [--out FOLDER]"},
        {"help run", "usage: autoheli-sim run SESSION [--out FOLDER]"},
        {"play --help", "usage: autoheli-sim play [--plugin PATH]"},
        {"compare --help", "usage: autoheli-sim compare SESSION --plugin A --plugin B"},
        {"play --fps 0 --help", "usage: autoheli-sim play [--plugin PATH]"},
        {"--version", "autoheli-sim " AUTOHELI_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunProgram(c.arguments, folder);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(0u, outcome.out.find(c.stdoutStart)) << outcome.out;
        EXPECT_EQ("", outcome.err);
    }
}

TEST(Program, AnOutputFolderLosesOnlyWhatTheToolWroteThere)
{
    const std::string folder = FreshFolder("mixed");
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "/out").c_str(), 0777);
    // Named just like one of the tool's own numbered snapshots, so a clean-up that went by the
    // pattern of the name would delete it.
    WriteFile(folder + "/out/07-mine.png", "a picture of my own");
    WriteFile(folder + "/out/notes.txt", "notes");
    WriteFile(folder + "/two.session", "wait 1 frame\nsnapshot a\nsnapshot b\n");
    WriteFile(folder + "/one.session", "wait 1 frame\nsnapshot c\n");
    ASSERT_EQ(0, RunProgram("run two.session --out out", folder).status);
    // The second run goes into the same folder and makes one picture where the first made two. Its
    // 01-c.png does not overwrite 01-a.png or 02-b.png, so those two disappear only if the tool
    // removes what its earlier run wrote.
    ASSERT_EQ(0, RunProgram("run one.session --out out", folder).status);
    struct stat info;
    EXPECT_EQ(0, stat((folder + "/out/07-mine.png").c_str(), &info));
    EXPECT_EQ(0, stat((folder + "/out/notes.txt").c_str(), &info));
    EXPECT_EQ(0, stat((folder + "/out/01-c.png").c_str(), &info));
    EXPECT_NE(0, stat((folder + "/out/01-a.png").c_str(), &info)) << "the earlier run's pictures are gone";
    EXPECT_NE(0, stat((folder + "/out/02-b.png").c_str(), &info));
}

TEST(Program, RunWritesTheOutputsAndSaysWhere)
{
    const std::string folder = FreshFolder("good");
    mkdir(folder.c_str(), 0777);
    // The 200 ms let the menu open before the snapshot is taken.
    WriteFile(folder + "/open.session", "press F10\nrelease F10\nwait 200ms\nsnapshot open\n");
    const Outcome outcome = RunProgram("run open.session", folder);
    EXPECT_EQ(0, outcome.status) << outcome.err;
    // Only the program's own complaints count: a sanitizer build may note its fiber switches here.
    EXPECT_EQ(std::string::npos, outcome.err.find("autoheli-sim")) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.out.find("the menu \"自动直升机Mod\" opened")) << outcome.out;
    // Without --out the files go to out/ and the session's name without its extension, here
    // out/open. The paths are printed relative to the folder the program runs in.
    EXPECT_NE(std::string::npos, outcome.out.find("  out/open/01-open.png  out/open/01-open-world.png\n"))
        << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("Trace:    out/open/trace.jsonl\n")) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("Summary:  out/open/summary.txt\n")) << outcome.out;
    Pixels pixels;
    EXPECT_TRUE(ReadPng(folder + "/out/open/01-open.png", &pixels));
    // Standard output opens with the same text as the summary file; just the first 40 bytes are
    // compared.
    EXPECT_EQ(outcome.out.substr(0, 40), ReadFile(folder + "/out/open/summary.txt").substr(0, 40));
}

// The plugin runs from a folder of its own with the ini the session or the command line names:
// it reads its keys there, and its log comes back to the output folder and the summary.
TEST(Program, RunInstallsThePluginWithItsIniAndKeepsItsLog)
{
    // temporary is built from folder, so the order of the two in this declaration matters.
    const std::string folder = FreshFolder("ini"), temporary = folder + "/tmp";
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "/sessions").c_str(), 0777);
    // Found beside the session, not in the folder the program runs in.
    // One in English, one in the default language, as is the log without an ini.
    WriteFile(folder + "/sessions/laptop.ini", "[keys]\nselect = ENTER\n[menu]\nlanguage = en\n");
    WriteFile(folder + "/space.ini", "[keys]\nselect = SPACE\n");
    // Each ini makes one of the two keys select, which opens the helicopter menu and then sends
    // a helicopter; the other does nothing, as both do without an ini.
    const std::string keys =
        "marker 100 200\npress F10\nrelease F10\nwait 200ms\nhold ENTER 100ms\nwait 250ms\n"
        "hold SPACE 100ms\nwait 250ms\nhold ENTER 100ms\nwait 250ms\nhold SPACE 100ms\nwait 250ms\n";
    // The same keys twice, once with an ini named in the session and once without. The name has no
    // folder, so it is looked up from the session's place.
    WriteFile(folder + "/sessions/s.session", "ini laptop.ini\n" + keys);
    WriteFile(folder + "/sessions/t.session", keys);
    // Begins with a space because it is joined to the time, as in "[0.90 s]". That time is the
    // second ENTER press: 200 ms of waiting, then 350 ms each for the first ENTER and the first
    // SPACE. With SPACE as the select key, the second press comes another 350 ms later, at 1.25 s.
    const std::string flying = " Police to marker (rope): flying to the marker at (100.0, 200.0), at height "
                               "120.0, in helicopter 512";
    // The second case shows that --ini overrides the ini named in the session. It writes to out/s
    // like the first, so its log and summary replace those of the case before. The "43 bytes" of
    // the first case is the length of laptop.ini, 7 + 15 + 7 + 14, and changes with that file.
    const struct {
        const char*              arguments;
        const char*              out;
        const char*              ini;     // as the summary names it
        const char*              running; // the first line's words before the path
        std::vector<std::string> lines;   // some of the log's lines; an action's last
    } cases[] = {
        {"sessions/s.session",
         "out/s",
         "sessions/laptop.ini as its autoheli.ini",
         ", running from ",
         {"autoheli.ini: read, 43 bytes", "  select = ENTER (autoheli.ini line 2)", "[0.90 s]" + flying}},
        {"sessions/s.session --ini space.ini",
         "out/s",
         "space.ini as its autoheli.ini",
         "，运行位置：",
         {"  select = SPACE（autoheli.ini 第 2 行）",
          "[1.25 秒] 警用飞到标记(绳索)：直升机 512 正飞往标记 (100.0, 200.0)，飞行高度 120.0"}},
        {"sessions/t.session",
         "out/t",
         "no autoheli.ini",
         "，运行位置：",
         {"autoheli.ini：插件旁边没有这个文件，或者无法读取，所以所有设置都用默认值", "  select = NUMPAD5（默认）"}},
    };
    // Has to stay in scope for the whole loop: the log's first line is expected to show the plugin
    // running from a folder under temporary.
    const TemporaryFolderFor scope(temporary);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = c.out;
        const Outcome     outcome = RunProgram(std::string("run ") + c.arguments, folder);
        ASSERT_EQ(0, outcome.status) << outcome.err;
        EXPECT_NE(std::string::npos, outcome.out.find("Log:      " + out + "/autoheli.log\n")) << outcome.out;
        // The output folder's own list of written files must name the log. The line breaks on both
        // sides ask for a whole line, not a part of a longer name.
        EXPECT_NE(std::string::npos, ReadFile(folder + "/" + out + "/.autoheli-sim").find("\nautoheli.log\n"));

        // The log as the plugin wrote it, beside itself in a temporary folder of its own.
        const std::string log = ReadFile(folder + "/" + out + "/autoheli.log");
        // If the log is missing or has no line break, npos + 1 wraps to 0 and first is empty, so
        // the two checks that follow fail instead of reading out of range.
        const std::string first = log.substr(0, log.find('\n') + 1);
        // The log starts with a UTF-8 byte order mark. Its literal ends before the name because a
        // hex escape takes in as many hex digits as follow: the "a" of autoheli would become part
        // of \xBF.
        EXPECT_EQ(0u, first.find("\xEF\xBB\xBF"
                                 "autoheli " AUTOHELI_VERSION +
                                 std::string(c.running) + temporary + "/autoheli-sim-"))
            << first;
        // The expected ending is 14 bytes long, 12 for the path and 2 for the line break. The min
        // keeps the subtraction from wrapping below zero when first is shorter than that.
        EXPECT_EQ("/autoheli.so\r\n", first.substr(first.size() - std::min<size_t>(first.size(), 14))) << first;
        // Each expected text must fill a line of its own, and the log's lines end in CR LF.
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, log.find("\r\n" + line + "\r\n")) << line << " in\n" << log;
        size_t actions = 0;
        // Steps from line start to line start and counts the lines that begin with a bracket,
        // which are the timed action lines. It relies on the log ending in a line break: the last
        // step then lands on log.size() and ends the loop.
        for (size_t line = 0; line < log.size(); line = log.find('\n', line) + 1)
            actions += log[line] == '[';
        // A case that expects an action has its action line last in lines, so the first character
        // of that entry tells whether one is due. Exactly one shows that the other key did
        // nothing.
        EXPECT_EQ(c.lines.back()[0] == '[' ? 1u : 0u, actions) << "one action line, or none";

        // The summary says the same from the log's second line on, under a heading that names the ini.
        const std::string summary = ReadFile(folder + "/" + out + "/summary.txt");
        const size_t      at =
            summary.find("What the plugin's log says (autoheli.log, from autoheli " AUTOHELI_VERSION ", run with " +
                         std::string(c.ini) + "):\n");
        ASSERT_NE(std::string::npos, at) << summary;
        std::string said;
        // Rebuilds what the summary should quote: the log from its second line on, each line
        // without its CR and indented by two spaces. The first line is left out because the
        // heading already gives the version.
        for (size_t line = log.find('\n') + 1; line < log.size(); line = log.find('\n', line) + 1)
            said += "  " + log.substr(line, log.find('\r', line) - line) + "\n";
        // Compares from the line after the heading. The extra 22 bytes are the length of the text
        // that follows, a blank line and the next heading, so an additional or missing log line
        // shows up as well.
        EXPECT_EQ(said + "\nThe world at the end:", summary.substr(summary.find('\n', at) + 1, said.size() + 22));
    }
    // Looked at after all three runs: none of them may leave its plugin folder behind.
    EXPECT_EQ(std::vector<std::string>(), FolderEntries(temporary)) << "the plugin's folders are gone";
    struct stat info;
    EXPECT_NE(0, stat((folder + "/sessions/autoheli.log").c_str(), &info)) << "nothing is written beside the session";
}

TEST(Summary, CountsInTheirNumberTimesAsTheTraceHasThemAndNoEmptyHeadings)
{
    // A single frame with no keys, the smallest case. At 60 fps it lasts 16.7 ms, which the
    // summary rounds to 0.02 s, and "1 frame" must be in the singular.
    const RunResult quiet = RunText("wait 1 frame\n", FreshFolder("quiet"));
    EXPECT_EQ(0u, quiet.summary.find("Session test.session: 1 frame at 60 fps, 0.02 s of virtual time, 0 key events, "
                                     "4 host operations, no host errors.\n"))
        << quiet.summary;
    // With no events to list, the heading for them is left out too.
    EXPECT_EQ(std::string::npos, quiet.summary.find("What happened")) << quiet.summary;

    // The marker comes first so that the order finds one. F10 opens the main menu, the first NUM5
    // the helicopter menu and the second NUM5 sends the helicopter: two menus opened, one
    // helicopter sent.
    const RunResult one = RunText("marker 0 100\npress F10\nrelease F10\nwait 200ms\nhold NUM5 100ms\nwait 250ms\n"
                                  "hold NUM5 100ms\nwait 250ms\n",
                                  FreshFolder("one"));
    EXPECT_NE(std::string::npos, one.summary.find("Menus opened 2 times; 1 helicopter sent to the marker, 0 actions "
                                                  "found no marker, 0 rappel orders, 0 flings.\n"))
        << one.summary;
    // Each event gives the frame and tick count under which the trace lists that frame's operations.
    const std::vector<const WorldEvent*> sent = EventsOf(one, EventKind::HelicopterSent);
    ASSERT_EQ(1u, sent.size());
    // The summary's form of an event's time, built from the event itself so that the test does not
    // depend on which frame the helicopter is created in.
    const std::string when =
        "(frame " + std::to_string(sent[0]->frame) + ", tick " + std::to_string(sent[0]->time) + ")";
    EXPECT_NE(std::string::npos, one.summary.find(when + "  \"警用飞到标记(绳索)\": a police helicopter"))
        << one.summary;
    // The same frame and tick must also stand on the trace's CreateVehicle line, so a reader can
    // go from a summary entry straight to its operations.
    EXPECT_NE(std::string::npos, ReadFile(one.tracePath)
                                     .find("{\"frame\":" + std::to_string(sent[0]->frame) + ",\"tick\":" +
                                           std::to_string(sent[0]->time) + ",\"name\":\"CreateVehicle\""));
}

// A held key repeats as a keyboard's does, and the trace and the summary show each key event:
// the first repeat 500 ms after the press, then one every 1000/30 ms (whole milliseconds, from
// the press), as the frames reach them; a repeat step changes the pace, and off stops it.
TEST(Summary, HeldKeysRepeatAndTheTraceShowsEveryKeyEvent)
{
    const std::string        folder = FreshFolder("repeat");
    // At 100 fps a frame lasts 10 ms, so frame n has tick 60000 + (n - 1) * 10. This keeps the
    // expected frames easy to work out by hand.
    const RunResult          held = RunText("fps 100\nhold NUM2 600ms\nrepeat 100ms 10\nhold NUM8 300ms\nrepeat off\n"
                                                     "hold NUM2 1s\npress F10\nrelease F10\nwait 1 frame\n",
                                            folder);
    std::vector<std::string> keys;
    std::istringstream       trace(ReadFile(held.tracePath));
    // Keeps the key events and drops the host operations that share the trace.
    for (std::string line; std::getline(trace, line);)
        if (line.find("\"key\":") != std::string::npos)
            keys.push_back(line);
    // NUM2 repeats 500, 533 and 566 ms after its press, seen by the frames at 500, 540 and 570;
    // the next would be due at 600, where the release comes instead. NUM8 waits 100 ms and then
    // repeats ten times a second, at 100 and 200 ms, and is released at 300. After "repeat off", a
    // full second of NUM2 gives none. Steps without a wait between them share a frame, as the last
    // two do.
    EXPECT_EQ((std::vector<std::string>{
                  "{\"frame\":1,\"tick\":60000,\"key\":\"NUM2\",\"event\":\"press\"}",
                  "{\"frame\":51,\"tick\":60500,\"key\":\"NUM2\",\"event\":\"repeat\"}",
                  "{\"frame\":55,\"tick\":60540,\"key\":\"NUM2\",\"event\":\"repeat\"}",
                  "{\"frame\":58,\"tick\":60570,\"key\":\"NUM2\",\"event\":\"repeat\"}",
                  "{\"frame\":61,\"tick\":60600,\"key\":\"NUM2\",\"event\":\"release\"}",
                  "{\"frame\":61,\"tick\":60600,\"key\":\"NUM8\",\"event\":\"press\"}",
                  "{\"frame\":71,\"tick\":60700,\"key\":\"NUM8\",\"event\":\"repeat\"}",
                  "{\"frame\":81,\"tick\":60800,\"key\":\"NUM8\",\"event\":\"repeat\"}",
                  "{\"frame\":91,\"tick\":60900,\"key\":\"NUM8\",\"event\":\"release\"}",
                  "{\"frame\":91,\"tick\":60900,\"key\":\"NUM2\",\"event\":\"press\"}",
                  "{\"frame\":191,\"tick\":61900,\"key\":\"NUM2\",\"event\":\"release\"}",
                  "{\"frame\":191,\"tick\":61900,\"key\":\"F10\",\"event\":\"press\"}",
                  "{\"frame\":191,\"tick\":61900,\"key\":\"F10\",\"event\":\"release\"}",
              }),
              keys);
    // The 13 are all the lines listed above, repeats included: three of NUM2 and two of NUM8 make
    // the 5.
    EXPECT_NE(std::string::npos, ReadFile(held.summaryPath).find(", 13 key events (5 repeats of held keys), "));
}
