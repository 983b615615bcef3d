// The session format: what each step reads as, and a clear message for every bad line.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/basics/utf8.h"
#include "sim/session/session.h"
#include "sim/system/system.h"

// Every test that parses through here gets the path "s.session", so the expected messages below
// start with that name. The caller passes its own list and checks it afterwards, since the
// returned session alone does not show which lines were refused.
static Session Parse(const std::string& text, std::vector<std::string>* errors)
{
    return ParseSession("s.session", text, errors);
}

TEST(SessionParse, EveryStepReadsAsWritten)
{
    std::vector<std::string> errors;
    const Session            session = Parse("\xEF\xBB\xBF# a comment after a byte-order mark\n"
                                                        "\n"
                                                        "ini keys/laptop.ini\n"
                                                        "fps 30\n"
                                                        "screen 1920x1080   # trailing comment\n"
                                                        "player -1200.5 340.25 31 30\n"
                                                        "marker 1500 2200\n"
                                                        "marker off\n"
                                                        "dead on\n"
                                                        "arrested off\n"
                                                        "press f10\n"
                                                        "release BACKSPACE\n"
                                                        "hold NUM5 100ms\n"
                                                        "hold NUM2 6 frames\n"
                                                        "wait 200 ms\n"
                                                        "wait 3 frames\n"
                                                        "wait 1.25s\n"
                                                        "wait 2 s\n"
                                                        "snapshot main-menu\r\n"
                                                        "press enter\n"
                                                        "release numpad5\n"
                                                        "hold 186 1 frame\n",
                                             &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    // The text has 22 lines; the comment and the blank give no step, which leaves 20. This must be
    // an ASSERT, as the checks below index into the list.
    ASSERT_EQ(20u, session.steps.size());
    EXPECT_EQ(StepKind::Ini, session.steps[0].kind);
    EXPECT_EQ("keys/laptop.ini", session.steps[0].ini);
    EXPECT_EQ(3, session.steps[0].line);
    // Keys as autoheli.ini names them, in any case, and by number.
    EXPECT_EQ(13u, session.steps[17].key);
    // Two spellings of one key: numpad5 here and NUM5 in the first hold both give 101.
    EXPECT_EQ(101u, session.steps[18].key);
    EXPECT_EQ(186u, session.steps[19].key);
    const std::vector<Step> s(session.steps.begin() + 1, session.steps.end());
    EXPECT_EQ(StepKind::Fps, s[0].kind);
    EXPECT_EQ(30u, s[0].fps);
    EXPECT_EQ(4, s[0].line);
    EXPECT_EQ(1920u, s[1].width);
    EXPECT_EQ(1080u, s[1].height);
    EXPECT_EQ("screen 1920x1080", s[1].text) << "the line as written, without its comment";
    // Exact comparison is fine here because -1200.5, 31 and 30 have exact float values; a
    // coordinate such as 0.1 would need the f suffix to match.
    EXPECT_EQ(-1200.5f, s[2].position.x);
    EXPECT_EQ(31.0f, s[2].position.z);
    EXPECT_EQ(30.0f, s[2].heading);
    EXPECT_EQ(StepKind::Marker, s[3].kind);
    EXPECT_EQ(2200.0f, s[3].position.y);
    EXPECT_EQ(0.0f, s[3].position.z) << "z defaults to 0";
    EXPECT_EQ(StepKind::MarkerOff, s[4].kind);
    EXPECT_TRUE(s[5].on);
    EXPECT_FALSE(s[6].on);
    EXPECT_EQ(121u, s[7].key) << "key names in any case";
    EXPECT_EQ(StepKind::Release, s[8].kind);
    EXPECT_EQ(8u, s[8].key);
    EXPECT_EQ(101u, s[9].key);
    EXPECT_EQ(100u, s[9].duration.amount);
    EXPECT_FALSE(s[9].duration.inFrames);
    EXPECT_EQ(6u, s[10].duration.amount);
    EXPECT_TRUE(s[10].duration.inFrames) << "a hold counted in frames";
    EXPECT_EQ(200u, s[11].duration.amount);
    EXPECT_FALSE(s[11].duration.inFrames);
    EXPECT_EQ(3u, s[12].duration.amount);
    EXPECT_TRUE(s[12].duration.inFrames) << "counted in frames";
    // 1.25 x 1000 gives 1250. The amount is a whole number, so the parser has to turn seconds into
    // milliseconds rather than keep the fraction.
    EXPECT_EQ(1250u, s[13].duration.amount) << "seconds become whole milliseconds";
    EXPECT_FALSE(s[13].duration.inFrames);
    EXPECT_EQ(2000u, s[14].duration.amount);
    // This is the line that ends in \r\n, so the check also fails if the carriage return stays in
    // the name.
    EXPECT_EQ("main-menu", s[15].snapshot);
}

// Recordings write their steps with StepLine: every kind must parse back to the same step.
TEST(SessionParse, EveryStepWrittenReadsBackTheSame)
{
    // The two texts differ where StepLine has one fixed spelling: 1.5s becomes 1500ms, numpad8
    // becomes NUM8, and 0x41, which is 65, becomes A. Key number 7 stays 07, because a plain 7 is
    // the name of the digit key and would read back as another key. A marker's z is written even
    // when it was left out.
    struct Case {
        std::string line;    // as written
        std::string written; // as StepLine writes it back
    } cases[] = {
        {"ini laptop.ini", "ini laptop.ini"},
        {"fps 30", "fps 30"},
        {"screen 1920x1080", "screen 1920x1080"},
        {"player -1200.5 340.25 31 30", "player -1200.5 340.25 31 30"},
        {"player 0.1 1e-7 -0 359.99", "player 0.1 1e-07 -0 359.99"},
        {"marker 1500 2200", "marker 1500 2200 0"},
        {"marker off", "marker off"},
        {"dead on", "dead on"},
        {"arrested off", "arrested off"},
        {"press f10", "press F10"},
        {"release BACKSPACE", "release BACKSPACE"},
        {"hold NUM5 1.5s", "hold NUM5 1500ms"},
        {"hold NUM2 1 frame", "hold NUM2 1 frame"},
        {"press numpad8", "press NUM8"},
        {"press return", "press ENTER"},
        {"release 0x41", "release A"},
        {"hold 186 2 frames", "hold 186 2 frames"},
        {"hold 07 2 frames", "hold 07 2 frames"},
        {"wait 200 ms", "wait 200ms"},
        {"wait 3 frames", "wait 3 frames"},
        {"snapshot", "snapshot"},
        {"snapshot main-menu", "snapshot main-menu"},
        {"expect   menu  \"开 # not a comment\"  # a comment", "expect menu \"开 # not a comment\""},
    };
    // Each line goes through parse, write and parse again. The written text is compared first,
    // then the steps, so a spelling that looks right but reads as something else still fails. A
    // failed ASSERT leaves the whole test, and the cases after it do not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> errors;
        const Session            first = Parse(c.line, &errors);
        ASSERT_EQ(std::vector<std::string>(), errors);
        const std::string written = StepLine(first.steps[0]);
        EXPECT_EQ(c.written, written);
        // The list can be used again because the ASSERT above has just shown it to be empty.
        const Session again = Parse(written, &errors);
        ASSERT_EQ(std::vector<std::string>(), errors);
        // The fields are compared whatever the step's kind, so those a kind does not use must also
        // come out equal in both parses. The text field is left out on purpose: it holds the line
        // as written, which differs for a case such as "press f10" and "press F10".
        const Step &a = first.steps[0], &b = again.steps[0];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.fps, b.fps);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        // Comparing with == would take -0 and 0 as equal; comparing bytes catches a lost sign, as
        // in the player case whose z is -0. It also catches a float written with too few digits to
        // read back exactly.
        EXPECT_EQ(0, std::memcmp(&a.position, &b.position, sizeof a.position)) << "floats to the bit";
        EXPECT_EQ(0, std::memcmp(&a.heading, &b.heading, sizeof a.heading));
        EXPECT_EQ(a.on, b.on);
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(a.duration.amount, b.duration.amount);
        EXPECT_EQ(a.duration.inFrames, b.duration.inFrames);
        EXPECT_EQ(a.snapshot, b.snapshot);
        // Expectations are compared by their written form, which covers the quoted text with its #
        // inside: that # must not start a comment.
        EXPECT_EQ(ExpectationLine(a.expectation), ExpectationLine(b.expectation));
        EXPECT_EQ(a.ini, b.ini);
    }
}

TEST(SessionParse, BadLinesAreReportedWithFileAndLine)
{
    // The tail shared by the unknown-key messages, kept once so that a change of wording in the
    // parser needs one edit here.
    const std::string KeysHint =
        " (keys as autoheli.ini names them: F10, NUM5, BACKSPACE, UP, ENTER, A, 7 ..., or a key number such as 186)";
    // One character over the limit. The expected message spells out 100 and 101, so it has to
    // change together with MaxSnapshotName.
    const std::string longName(MaxSnapshotName + 1, 'n');
    // Far more digits than any integer type can hold: the value must be refused as out of range
    // rather than wrap round, and the message must quote only its first 40 digits.
    const std::string manyDigits(100000, '7');
    // Several cases sit just past a limit: 3601s is one second over an hour, 3600001 ms is one
    // millisecond over it, and 1.0005s is 1000.5 ms, which is no whole number. Others check that
    // the message quotes the value as it was typed, so "-5 ms" and "-5ms" are expected with their
    // own spacing.
    struct Case {
        // Strings that own their text, as some cases are put together from longName, manyDigits
        // and KeysHint.
        std::string line;
        // Without the file and line, which the loop puts in front.
        std::string message;
    } cases[] = {
        {"jump 3",
         "unknown step \"jump\" (steps: ini, remove, fps, screen, player, marker, blip, dead, arrested, press, "
         "release, repeat, hold, wait, snapshot, expect)"},
        {"Wait 200ms", "unknown step \"Wait\" (steps: ini, remove, fps, screen, player, marker, blip, dead, arrested, "
                       "press, release, repeat, hold, wait, snapshot, expect)"},
        {"repeat 3 frames 30", "the repeat delay is a time up to 10s, as a keyboard counts it (e.g. repeat 500ms 30)"},
        {"repeat 500ms 0", "repeats a second must be from 1 to 100, not 0"},
        {"repeat 500ms", "missing repeats a second"},
        {"blip 1", "missing the blip's y"},
        {"wait 200", "missing unit after 200 (ms, s or frames)"},
        {"wait 2oo ms", "bad number \"2oo\" for the duration"},
        {"wait -5 ms", "a duration cannot be negative: -5 ms"},
        {"wait -5ms", "a duration cannot be negative: -5ms"},
        {"wait 5 seconds", "unknown unit \"seconds\" (ms, s or frames)"},
        {"wait 1.5 ms", "bad number \"1.5\" for a wait in ms"},
        {"wait 1.0005s", "a duration is counted in whole milliseconds, not \"1.0005s\""},
        {"wait 3601s", "a duration must be at most an hour, not 3601s"},
        {"wait 3600001 ms", "a wait in ms must be from 0 to 3600000, not 3600001"},
        {"wait", "missing duration (e.g. 200ms, 1.5s or 12 frames)"},
        {"hold NUM5", "missing duration (e.g. 200ms, 1.5s or 12 frames)"},
        {"press F25", "unknown key \"F25\"" + KeysHint},
        {"press 255", "unknown key \"255\"" + KeysHint},
        {"press 0x00", "unknown key \"0x00\"" + KeysHint},
        {"ini", "missing file (the autoheli.ini to put beside the plugin)"},
        {"ini a.ini b.ini", "unexpected \"b.ini\" after the step"},
        {"press", "missing key"},
        {"release F10 now", "unexpected \"now\" after the step"},
        {"marker 1 two 3", "bad number \"two\" for the marker's y"},
        {"marker 1", "missing the marker's y"},
        {"marker nan 1", "bad number \"nan\" for the marker's x"},
        {"marker 1e999 1", "bad number \"1e999\" for the marker's x"},
        {"player 1 2", "missing the player's z"},
        {"screen 1280", "bad resolution \"1280\" (WIDTHxHEIGHT, e.g. 1920x1080)"},
        {"screen 0x720", "the screen width must be from 1 to 16384, not 0"},
        {"screen 1280x72o", "bad number \"72o\" for the screen height"},
        {"fps 0", "frames per second must be from 1 to 1000, not 0"},
        {"fps 60.5", "bad number \"60.5\" for frames per second"},
        {"dead maybe", "dead must be on or off, not \"maybe\""},
        {"arrested", "missing arrested"},
        {"snapshot ../up", "bad snapshot name \"../up\" (letters, digits, - _ and . only)"},
        {"snapshot " + longName, "a snapshot name must be at most 100 characters, not 101"},
        // What a bad file puts in front of the terminal: escaped, and never longer than 40 characters.
        {"press \x1b[2J\x07", "unknown key \"\\x1B[2J\\x07\"" + KeysHint},
        {"dead \xC2\x9B\xFF", "dead must be on or off, not \"\\xC2\\x9B\\xFF\""},
        {"expect menu \"\x1b[2J", "bad text \"\\x1B[2J for the menu's caption (a text ends with its closing \"; inside "
                                  "it \\\", \\\\ and \\xNN)"},
        {"fps " + manyDigits, "frames per second must be from 1 to 1000, not " + std::string(40, '7') + "…"},
        {"wait " + manyDigits + "ms", "a wait in ms must be from 0 to 3600000, not " + std::string(40, '7') + "…"},
    };
    for (const Case& c : cases) {
        // A line may hold raw escape bytes, so a failing case is named by its printable form.
        SCOPED_TRACE(Printable(c.line));
        std::vector<std::string> errors;
        // The bad line is always the third, after a good step and a comment, so the number in the
        // message also shows that comment lines are counted.
        const Session            session = Parse("fps 60\n# comment\n" + c.line + "\nwait 1 frame\n", &errors);
        // The whole list is compared: a bad line must give exactly one message, with no follow-up
        // errors from the rest of the line or from the good lines.
        EXPECT_EQ(std::vector<std::string>{"s.session:3: " + c.message}, errors);
        // The two are the fps and the wait step; the refused line leaves no half-filled step
        // behind.
        EXPECT_EQ(2u, session.steps.size()) << "the good lines around it still parse";
    }
}

TEST(SessionParse, EveryBadLineIsReportedNotJustTheFirst)
{
    std::vector<std::string> errors;
    Parse("jump\nwait 1 frame\npress F25\n", &errors);
    ASSERT_EQ(2u, errors.size());
    // A find that returns 0 means the message starts with this text, which avoids repeating the
    // long list of steps or keys that follows it.
    EXPECT_EQ(0u, errors[0].find("s.session:1: unknown step \"jump\"")) << errors[0];
    EXPECT_EQ(0u, errors[1].find("s.session:3: unknown key \"F25\"")) << errors[1];
}

// The plugin reads autoheli.ini as its script starts: the session installs one ini before the
// first frame, found from the session's folder; an ini step after a wait or hold is a player's
// save while the game runs, and does not change what was installed.
TEST(SessionParse, TheIniComesBeforeTheFirstFrameOnceAndIsFoundBesideTheSession)
{
    // What ends the time before the first frame is a wait or a hold, not just any step: a press
    // ahead of "ini a.ini" is accepted. In the fourth case only a.ini comes before the first hold,
    // so b.ini and c.ini are saves and no error. In the last case both come before the wait, and
    // the message names the line of the first.
    struct Case {
        const char* text;
        const char* error; // empty: it parses
    } cases[] = {
        {"press F10\nini a.ini\nwait 1 frame\n", ""},
        {"fps 30\nscreen 1920x1080\nini a.ini\nhold F10 1 frame\n", ""},
        {"wait 1 frame\nini a.ini\nini b.ini\n", ""},
        {"ini a.ini\nhold F10 1 frame\nini b.ini\nwait 1 frame\nini c.ini\n", ""},
        {"ini a.ini\nini b.ini\nwait 1 frame\n",
         "s.session:2: one ini a session before its first wait or hold: line 1 names one already (an ini step "
         "after a wait is a save while the game runs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> errors;
        Parse(c.text, &errors);
        // *c.error looks at the first character, which is zero for an empty string; the expected
        // list is then empty instead of holding one empty message.
        EXPECT_EQ(*c.error ? std::vector<std::string>{c.error} : std::vector<std::string>(), errors);
    }

    // The session's folder is put in front of a relative name: tests/keys.session with laptop.ini
    // gives tests/laptop.ini. A session path without a folder adds nothing, an absolute ini path
    // stands as it is, and ".." is kept in the path rather than resolved.
    const struct {
        const char* session;
        const char* ini;
        const char* found;
    } places[] = {
        {"tests/keys.session", "laptop.ini", "tests/laptop.ini"},
        {"keys.session", "laptop.ini", "laptop.ini"},
        {"/sessions/keys.session", "../inis/laptop.ini", "/sessions/../inis/laptop.ini"},
        {"tests/keys.session", "/etc/laptop.ini", "/etc/laptop.ini"},
        {"tests/keys.session", "", ""},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.session);
        std::vector<std::string> errors;
        // An empty name stands for a session with no ini step, since "ini" alone would be an
        // error. The wait stays in either case, because a session without steps is an error too.
        const std::string text = *place.ini ? std::string("ini ") + place.ini + "\nwait 1 frame\n" : "wait 1 frame\n";
        EXPECT_EQ(place.found, SessionIni(ParseSession(place.session, text, &errors)));
        EXPECT_EQ(std::vector<std::string>(), errors);
    }
    std::vector<std::string> errors;
    // The later b.ini is a save, so the one installed at the start is still the answer.
    EXPECT_EQ("tests/a.ini",
              SessionIni(ParseSession("tests/k.session", "ini a.ini\nwait 1 frame\nini b.ini\n", &errors)));
    // An ini named only after the first wait gives the same empty result as no ini step at all.
    EXPECT_EQ("", SessionIni(ParseSession("tests/k.session", "wait 1 frame\nini b.ini\n", &errors)));
    EXPECT_EQ(std::vector<std::string>(), errors);
}

TEST(SessionParse, EmptyAndFlooded)
{
    std::vector<std::string> errors;
    EXPECT_TRUE(Parse("# only a comment\n\n", &errors).steps.empty());
    // The message has a file but no line number, since it is about the session as a whole.
    EXPECT_EQ(std::vector<std::string>{"s.session: no steps: the session is empty"}, errors);

    // The list still holds the message about the empty session, which would upset the count and
    // the positions checked below.
    errors.clear();
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "jump\n";
    Parse(text, &errors);
    // The one extra entry is the closing summary. The ASSERT guards the index below.
    ASSERT_EQ(MaxSessionErrors + 1, errors.size());
    EXPECT_EQ(0u, errors[MaxSessionErrors - 1].find("s.session:20: unknown step \"jump\""))
        << errors[MaxSessionErrors - 1];
    EXPECT_EQ("s.session: 980 more bad lines not shown", errors.back());
}

TEST(SessionLoad, WhatIsNotASessionFileIsOneMessage)
{
    // Real paths, unlike the parse tests: each one fails before there is any text to parse, so the
    // messages carry the path and no line number.
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"no/such.session", "no/such.session: cannot read the session: No such file or directory"},
        {"/", "/: is a folder, not a session file"},
        {"/dev/null", "/dev/null: is not a regular file, not a session file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Made into strings so that the characters are compared and not the pointers. The case
        // runs only where the system's null device has this name.
        if (std::string(c.path) == "/dev/null" && std::string(NullDevice()) != c.path)
            continue; // Windows' device names are no files it shows before they are opened
        std::vector<std::string> errors;
        const Session            session = LoadSession(c.path, &errors);
        // One message and no more: the missing steps must not also be reported as an empty
        // session.
        EXPECT_EQ(std::vector<std::string>{c.message}, errors);
        EXPECT_TRUE(session.steps.empty());
    }
}
