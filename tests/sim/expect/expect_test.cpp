// Expectations: every form read and written back, every bad form refused with its reason, and
// what each says when the plugin does otherwise.
#include <sstream>

#include "sim/expect/expect.h"
#include "tests/sim/sim_test_support.h"

// Checks the expect lines of a session first as text and then in a run. The parse tests go through
// Problems, which parses a text under the name e.session and hands back its errors; the run tests
// go through RunText, whose result carries the failures and the number of expectations met. Three
// of the run tests start from OpenMainMenu, whose six lines and 18 frames are built into the line
// numbers, frames and times of the expected messages, so a change there shifts those figures. The
// last one runs the demo session with and without its expect lines and compares the traces.
static std::vector<std::string> Problems(const std::string& text, Session* session = nullptr)
{
    std::vector<std::string> errors;
    const Session            parsed = ParseSession("e.session", text, &errors);
    // Tests of bad lines want the errors alone and pass no session. Where one is passed, it is
    // filled whether or not there were errors, so a caller has to look at the errors first.
    if (session)
        *session = parsed;
    return errors;
}

// One line is parsed by itself and its step is turned back into text. The second column is the
// normal form, which may differ from what was typed, so a change to either the parser or StepLine
// shows up here.
TEST(ExpectParse, GoodLinesReadBackAsWritten)
{
    // Where the two columns differ, the reading has settled on one form: bare words gain quotes
    // and a double space becomes one, \x1b is written \x1B, 10.0 becomes 10, * becomes _ and 0x101
    // becomes 257. A hex argument for a signed parameter is taken by its 32 bits: 0x9D0450CA is
    // 2634305738, and less 4294967296 that is -1660661558. The comma and the # inside a quoted
    // argument belong to the text: they neither split the arguments nor cut the line short.
    struct Case {
        const char* line;
        const char* written; // as StepLine writes it back
    } cases[] = {
        {"expect menu \"自动直升机Mod\"", "expect menu \"自动直升机Mod\""},
        {"expect menu 合力选项  Varnok 3318", "expect menu \"合力选项 Varnok 3318\""},
        {"expect menu \"a \\\"quoted\\\" \\\\ \\x1b\"", "expect menu \"a \\\"quoted\\\" \\\\ \\x1B\""},
        {"expect no menu", "expect no menu"},
        {"expect selected \"开\"", "expect selected \"开\""},
        {"expect selected line 3", "expect selected line 3"},
        {"expect line 5 \"运兵飞到标记(跳伞)\"", "expect line 5 \"运兵飞到标记(跳伞)\""},
        {"expect lines 5", "expect lines 5"},
        {"expect script holds", "expect script holds"},
        {"expect script holds arrested", "expect script holds arrested"},
        {"expect script runs", "expect script runs"},
        {"expect vehicles 0", "expect vehicles 0"},
        {"expect crew 4", "expect crew 4"},
        {"expect marker 1500 2200", "expect marker 1500 2200"},
        {"expect marker 1500 2200.5 40", "expect marker 1500 2200.5 40"},
        {"expect no marker", "expect no marker"},
        {"expect no host errors", "expect no host errors"},
        {"expect player at -1200.5 340.25 31", "expect player at -1200.5 340.25 31"},
        {"expect player on foot", "expect player on foot"},
        {"expect player in vehicle 515", "expect player in vehicle 515"},
        {"expect character 516 in vehicle 515 seat -1", "expect character 516 in vehicle 515 seat -1"},
        {"expect player rappelling", "expect player rappelling"},
        {"expect player carrying parachute", "expect player carrying \"parachute\""},
        {"expect character 516 flying to marker at height 81", "expect character 516 flying to marker at height 81"},
        {"expect vehicle 518 flying to 1500 2200 at height 751.5",
         "expect vehicle 518 flying to 1500 2200 at height 751.5"},
        {"expect vehicle 512 model police helicopter", "expect vehicle 512 model \"police helicopter\""},
        {"expect vehicle 512 crew 2", "expect vehicle 512 crew 2"},
        {"expect vehicle 512 at 1 2 3", "expect vehicle 512 at 1 2 3"},
        {"expect called CreateVehicle", "expect called CreateVehicle"},
        {"expect called CreateVehicle 0 times", "expect called CreateVehicle 0 times"},
        {"expect called TaskRappelFromHelicopter(_, 10.0) 2 times",
         "expect called TaskRappelFromHelicopter(_, 10) 2 times"},
        {"expect called TaskRappelFromHelicopter(0x101,*) once", "expect called TaskRappelFromHelicopter(257, _) once"},
        {"expect called CreateVehicle(0x9D0450CA, _, _, _, _, _, _)",
         "expect called CreateVehicle(-1660661558, _, _, _, _, _, _)"},
        {"expect called AddTextString(\"a, \\\"b\\\" # c\") once",
         "expect called AddTextString(\"a, \"b\" # c\") once"},
        {"expect called GetScreenResolution(&_, &720)", "expect called GetScreenResolution(&_, &720)"},
        {"expect called PlayFrontendSound(-1, \"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)",
         "expect called PlayFrontendSound(-1, \"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)"},
        {"expect not called CreateVehicle", "expect not called CreateVehicle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Session session;
        // Both checks are ASSERTs because steps[0] is read next: a refused line, or one that gave
        // no step, would leave nothing to index.
        ASSERT_EQ(std::vector<std::string>(), Problems(c.line, &session));
        ASSERT_EQ(1u, session.steps.size());
        EXPECT_EQ(StepKind::Expect, session.steps[0].kind);
        EXPECT_EQ(c.written, StepLine(session.steps[0]));
    }
}

// Each bad line must give one error with this exact text. The wording is part of what is tested,
// so a new kind of expectation also changes the messages that list the choices, as those for
// "expect" and "expect menus" do.
TEST(ExpectParse, BadLinesAreRefusedWithTheirReason)
{
    // The rows pin the limits as well as the grammar: a line number starts at 1 but a count at 0,
    // a seat runs from -1 to 16, and a handle from 1 to 2147483647. 0x1FFFFFFFF needs 33 bits and
    // is refused for a signed number, while the 32-bit 0x9D0450CA among the good lines is
    // accepted. The number of arguments is checked against the operation:
    // TaskRappelFromHelicopter(_) has 1 where 2 are due, so a wildcard does not stand for those
    // left out.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"expect", "missing what to expect (menu, selected, line, player, vehicle, called, ...)"},
        {"expect menus \"x\"", "cannot expect \"menus\" (menu, no, selected, line, lines, script, vehicles, crew, "
                               "marker, player, character, vehicle, called, not called)"},
        {"expect menu", "missing the menu's caption"},
        {"expect menu \"unclosed", "bad text \"unclosed for the menu's caption (a text ends with its closing \"; "
                                   "inside it \\\", \\\\ and \\xNN)"},
        {"expect menu \"a\"\"b\"", "bad text \"a\"\"b\" for the menu's caption (a text ends with its closing \"; "
                                   "inside it \\\", \\\\ and \\xNN)"},
        {"expect menu \"a\" \"b\"", "unexpected \"\"b\"\" after the expectation"},
        {"expect line 0 \"x\"", "a line number must be from 1 to 1000000, not 0"},
        {"expect line two \"x\"", "bad number \"two\" for a line number"},
        {"expect line 2", "missing the line's text"},
        {"expect lines", "missing a count"},
        {"expect lines 5 more", "unexpected \"more\" after the expectation"},
        {"expect vehicles -1", "a count must be from 0 to 1000000, not -1"},
        {"expect script sleeps", "expected holds or runs after \"script\", not \"sleeps\""},
        {"expect script holds tired", "unexpected \"tired\" after the expectation"},
        {"expect no menus", "expected menu, marker or host errors after \"no\", not \"menus\""},
        {"expect no host", "missing \"errors\" after no host"},
        {"expect marker 1", "missing the marker's y"},
        {"expect marker 1 2 up", "bad number \"up\" for the marker's z"},
        {"expect player at 1 2", "missing the position's z"},
        {"expect player in car 5", "expected \"vehicle\" after in, not \"car\""},
        {"expect player in vehicle 515 seat -2", "a seat must be from -1 to 16, not -2"},
        {"expect player crew 2", "cannot expect \"crew\" of a character (at, on foot, in vehicle, rappelling, flying, "
                                 "carrying, model)"},
        {"expect vehicle 512 rappelling", "cannot expect \"rappelling\" of a vehicle (at, model, crew, flying)"},
        {"expect vehicle 512", "missing what to expect of the vehicle (at, model, crew or flying)"},
        {"expect vehicle 0 crew 1", "a handle must be from 1 to 2147483647, not 0"},
        {"expect character 516 flying to marker height 81",
         "expected \"at\" after the flight's destination, not \"height\""},
        {"expect character 516 flying marker at height 81", "expected \"to\" after flying, not \"marker\""},
        {"expect called", "missing a host operation (a name, or a name with its arguments in brackets)"},
        {"expect called MakeHelicopter", "unknown host operation \"MakeHelicopter\""},
        {"expect called TaskRappelFromHelicopter(_)", "TaskRappelFromHelicopter takes 2 arguments, not 1"},
        {"expect called GetPlayerIndex(1)", "GetPlayerIndex takes 0 arguments, not 1"},
        {"expect called TaskRappelFromHelicopter(_, ten)",
         "argument 2 of TaskRappelFromHelicopter: bad argument ten for a float"},
        {"expect called CreateVehicle(0x1FFFFFFFF, _, _, _, _, _, _)",
         "argument 1 of CreateVehicle: bad argument 0x1FFFFFFFF for a signed number"},
        {"expect called AddTextString(开)", "argument 1 of AddTextString: a text argument is quoted: not 开"},
        {"expect called GetScreenResolution(1280, _)", "argument 1 of GetScreenResolution: an out-pointer shows what "
                                                       "the host wrote there, as &VALUE or &_: not 1280"},
        {"expect called CreateVehicle(_, _", "missing \")\" after the arguments of CreateVehicle"},
        {"expect called CreateVehicle twice", "bad number \"twice\" for how many times"},
        {"expect called CreateVehicle 2", "expected \"times\" after the count"},
        {"expect not CreateVehicle", "expected \"called\" after \"not\", not \"CreateVehicle\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(std::vector<std::string>{std::string("e.session:2: ") + c.message},
                  Problems(std::string("wait 1 frame\n") + c.line + "\n"));
    }
}

// The main menu, opened: "自动直升机Mod" with its one line "开".
static const char* const OpenMainMenu = "fps 60\n"
                                        "player 0 0 70\n"
                                        "press F10\n"
                                        "wait 50ms\n"
                                        "release F10\n"
                                        "wait 250ms\n";

// Each line after the main menu opened, and what it says when it does not hold: the file and
// line, what was expected, what was there, and when.
TEST(ExpectRun, EachFailureSaysWhatWasExpectedWhatWasThereAndWhen)
{
    // The rows become consecutive lines of one session, so they all look at the same moment: the
    // menu open after F10 and no time passing between them. A row that waited or pressed a key
    // would change what the later rows see, and the frame and time that are added to every failure
    // below. The rows about calls rely on this as well, since each of them counts the same calls.
    struct Case {
        const char* line;
        const char* failure; // empty: it holds
    } cases[] = {
        {"expect menu \"自动直升机Mod\"", ""},
        {"expect menu \"Main\"", "expected the menu \"Main\", got the menu \"自动直升机Mod\""},
        {"expect no menu", "expected no menu, got the menu \"自动直升机Mod\""},
        {"expect selected \"开\"", ""},
        {"expect selected \"关\"", "expected selected \"关\", got selected \"开\" (line 1 of 1)"},
        {"expect selected line 1", ""},
        {"expect selected line 2", "expected selected line 2, got selected \"开\" (line 1 of 1)"},
        {"expect line 1 \"开\"", ""},
        {"expect line 2 \"开\"", "expected line 2 \"开\", got no line 2 in the menu \"自动直升机Mod\" of 1 line"},
        {"expect lines 1", ""},
        {"expect lines 5", "expected a menu of 5 lines, got a menu of 1 line"},
        {"expect script runs", ""},
        {"expect script holds", "expected the script holds, got the script runs"},
        {"expect vehicles 0", ""},
        {"expect vehicles 1", "expected 1 vehicle, got 0 vehicles"},
        {"expect crew 2", "expected 2 crew members, got 0 crew members"},
        {"expect no marker", ""},
        {"expect marker 1 2", "expected the map marker at (1, 2), got no map marker"},
        {"expect player at 0 0 70", ""},
        {"expect player at 0 0.004 70", ""}, // as the summary prints it, to two decimals
        {"expect player at 0 0.01 70", "expected the player at (0, 0.01, 70), got the player at (0, 0, 70)"},
        {"expect player on foot", ""},
        {"expect player in vehicle 512", "expected the player in vehicle 512, got the player on foot"},
        {"expect player rappelling", "expected the player rappelling, got the player not rappelling"},
        {"expect player carrying parachute", "expected the player carrying a parachute, got the player carrying "
                                             "nothing"},
        {"expect player flying to marker at height 81",
         "expected the player flying to the marker at height 81, got the player under no orders"},
        {"expect vehicle 512 crew 2", "expected vehicle 512 with 2 crew members, got no vehicle 512"},
        {"expect character 257 on foot", ""}, // the player's character, by its handle
        {"expect character 999 on foot", "expected character 999 on foot, got no character 999"},
        {"expect called PlayFrontendSound(-1, \"NAV_UP_DOWN\", _, 0) once", ""},
        {"expect called PlayFrontendSound(-1, \"NAV_LEFT_RIGHT\", _, 0)",
         "expected PlayFrontendSound(-1, \"NAV_LEFT_RIGHT\", _, 0) called, got PlayFrontendSound(-1, "
         "\"NAV_LEFT_RIGHT\", _, 0) called 0 times; it was called as PlayFrontendSound(-1, \"NAV_UP_DOWN\", "
         "\"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)"},
        {"expect called GetScreenResolution(&1280, &720)", ""},
        {"expect called CreateVehicle", "expected CreateVehicle called, got CreateVehicle called 0 times"},
        {"expect not called PlayFrontendSound",
         "expected PlayFrontendSound not called, got PlayFrontendSound called 1 time, first as PlayFrontendSound(-1, "
         "\"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)"},
        {"expect no host errors", ""},
    };
    std::string              session = OpenMainMenu;
    int                      line = 7;
    std::vector<std::string> expected;
    uint64_t                 met = 0;
    for (const Case& c : cases) {
        session += std::string(c.line) + "\n";
        // The time is the same for each row. At 60 frames a second, 50 ms is 3 frames and 250 ms
        // is 15, which makes frame 18, and 18 / 60 is 0.30 s; pressing and releasing the key add
        // no frames.
        if (*c.failure)
            expected.push_back("test.session:" + std::to_string(line) + ": " + c.failure + " (after frame 18, 0.30 s)");
        else
            ++met;
        // Rows that hold take up a line as well, so the number moves on for both kinds.
        ++line;
    }
    const RunResult result = RunText(session, FreshFolder("run"));
    // The whole list is compared, so the failures must come in the order of the lines, and a row
    // that should hold but does not shows up as an extra entry. It also shows that a failed
    // expectation does not end the run: the lines after it are still judged.
    EXPECT_EQ(expected, result.expectationFailures);
    EXPECT_EQ(met, result.expectationsMet);
    EXPECT_NE(std::string::npos,
              result.summary.find("Expectations: " + std::to_string(met) + " met, " + std::to_string(expected.size()) +
                                  " FAILED:\n  " + expected[0] + "\n"))
        << result.summary;
}

// A key's effect comes in the wait after it: the calls an expectation counts are those since
// the expectation before it, and expectations in a row count the same ones.
TEST(ExpectRun, CallsCountSinceTheLastExpectation)
{
    const RunResult result =
        RunText(std::string(OpenMainMenu) + "expect called PlayFrontendSound once\n" // 7: F10's beep
                                            "expect called PlayFrontendSound once\n" // 8: the same frames
                                            "hold NUM2 100ms\n"
                                            "wait 250ms\n"
                                            "expect called PlayFrontendSound once\n" // 11: down, wrapping
                                            "wait 250ms\n"
                                            "expect not called PlayFrontendSound\n" // 13: nothing pressed
                                            "hold NUM8 100ms\n"
                                            "wait 250ms\n"
                                            "hold NUM8 100ms\n"
                                            "wait 250ms\n"
                                            "expect called PlayFrontendSound 2 times\n"  // 18
                                            "expect called PlayFrontendSound 3 times\n", // 19
                FreshFolder("calls"));
    ASSERT_EQ(1u, result.expectationFailures.size());
    // Frame 96 is the sum of the waits and holds: 18 to open the menu, then 6 for a hold of 100 ms
    // and 15 for a wait of 250 ms, three times over, and 15 more for the wait with nothing
    // pressed. 96 / 60 is 1.60 s.
    EXPECT_EQ(
        "test.session:19: expected PlayFrontendSound called 3 times, got PlayFrontendSound called 2 times, first "
        "as PlayFrontendSound(-1, \"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0) (after frame 96, 1.60 s)",
        result.expectationFailures[0]);
}

// While the script holds it draws nothing: no menu, whatever was drawn before.
TEST(ExpectRun, AHoldingScriptShowsNoMenu)
{
    // The 100 ms waits give the script frames in which to notice that the arrest began or ended.
    // "expect no menu" follows straight after the check that the script holds, so both judge the
    // same frame. The last line finds 开 selected again with no key pressed in between: the hold
    // hides the menu but does not close it.
    const RunResult result = RunText(std::string(OpenMainMenu) + "arrested on\n"
                                                                 "wait 100ms\n"
                                                                 "expect script holds arrested\n"
                                                                 "expect no menu\n"
                                                                 "expect script holds dead\n"
                                                                 "arrested off\n"
                                                                 "wait 100ms\n"
                                                                 "expect script runs\n"
                                                                 "expect selected \"开\"\n",
                                     FreshFolder("hold"));
    EXPECT_EQ(std::vector<std::string>{"test.session:11: expected the player's character is dead: the script holds, "
                                       "got the player is being arrested: the script holds (after frame 24, 0.40 s)"},
              result.expectationFailures);
    // Five expectations less the one meant to fail. The count shows that the two after the
    // failure, once the arrest is over, were judged and met.
    EXPECT_EQ(4u, result.expectationsMet);
}

// Expectations only look: the host sees the same with and without them, to the byte.
TEST(ExpectRun, ExpectationsChangeNothingTheHostSees)
{
    const std::string  demo = ReadFile(SourcePath("sim/sessions/demo.session"));
    std::istringstream in(demo);
    std::string        without, line;
    int                expectations = 0;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match at the very start only, so this asks
        // whether the line begins with "expect ". Everything else, comments and empty lines
        // included, goes into the copy unchanged.
        if (line.rfind("expect ", 0) == 0)
            ++expectations;
        else
            without += line + "\n";
    }
    // With no expect line in the demo both runs would get the same session, and equal traces would
    // prove nothing.
    ASSERT_GT(expectations, 0) << "the demo states what it expects";
    const RunResult with = RunText(demo, FreshFolder("with"));
    const RunResult plain = RunText(without, FreshFolder("without"));
    EXPECT_EQ(std::vector<std::string>(), with.expectationFailures);
    // As many met as there were lines taken out: none was passed over without being judged, which
    // an empty list of failures would not show by itself.
    EXPECT_EQ(static_cast<uint64_t>(expectations), with.expectationsMet);
    // Taking lines out moves the later steps to other line numbers, so the trace may not depend on
    // where in the file a step stands. The comparison is made inside EXPECT_TRUE so that a failure
    // does not print two whole traces.
    EXPECT_TRUE(ReadFile(with.tracePath) == ReadFile(plain.tracePath)) << "the traces differ";
}
