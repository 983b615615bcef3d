// The session format: what each step reads as, and a clear message for every bad line.
#include <gtest/gtest.h>

#include "sim/session.h"

// The fixed name "s.session" is what the expected messages below start with, so changing it here
// breaks them.
static Session Parse(const std::string& text, std::vector<std::string>* errors)
{
    return ParseSession("s.session", text, errors);
}

TEST(SessionParse, EveryStepReadsAsWritten)
{
    std::vector<std::string> errors;
    const Session            session = Parse("# a comment\n"
                                                        "\n"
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
                                                        "wait 200 ms\n"
                                                        "wait 3 frames\n"
                                                        "snapshot main-menu\r\n",
                                             &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    // An ASSERT, because the checks below index s up to 12 and would read past the end if a step
    // were missing.
    ASSERT_EQ(13u, session.steps.size());
    const std::vector<Step>& s = session.steps;
    EXPECT_EQ(StepKind::Fps, s[0].kind);
    EXPECT_EQ(30u, s[0].number);
    EXPECT_EQ(3, s[0].line);
    // The meaning of number and number2 depends on the kind: width and height for screen, key code
    // and milliseconds for hold.
    EXPECT_EQ(1920u, s[1].number);
    EXPECT_EQ(1080u, s[1].number2);
    // A player step fills value with x, y, z and heading in that order, and a marker step uses the
    // first three places.
    EXPECT_EQ(-1200.5f, s[2].value[0]);
    EXPECT_EQ(30.0f, s[2].value[3]);
    EXPECT_EQ(StepKind::Marker, s[3].kind);
    EXPECT_EQ(2200.0f, s[3].value[1]);
    EXPECT_EQ(0.0f, s[3].value[2]) << "z defaults to 0";
    EXPECT_EQ(StepKind::MarkerOff, s[4].kind);
    EXPECT_TRUE(s[5].on);
    EXPECT_FALSE(s[6].on);
    EXPECT_EQ(121u, s[7].number) << "key names in any case";
    EXPECT_EQ(StepKind::Release, s[8].kind);
    EXPECT_EQ(8u, s[8].number);
    EXPECT_EQ(101u, s[9].number);
    EXPECT_EQ(100u, s[9].number2);
    // For wait, number is the amount and on tells the unit: false for milliseconds, true for
    // frames. "200 ms" with a space reads like the "100ms" written without one above.
    EXPECT_EQ(200u, s[10].number);
    EXPECT_FALSE(s[10].on);
    EXPECT_EQ(3u, s[11].number);
    EXPECT_TRUE(s[11].on) << "counted in frames";
    EXPECT_EQ("main-menu", s[12].name);
}

TEST(SessionParse, BadLinesAreReportedWithFileAndLine)
{
    // The rows pin the exact wording. Some mark limits of the format: step names must match in
    // case though key names need not, hold takes ms but not frames, and nan or a number too large
    // for a float, such as 1e999, is refused as a bad number.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"jump 3", "unknown step \"jump\""},
        {"Wait 200ms", "unknown step \"Wait\""},
        {"wait 200", "missing unit after 200 (ms or frames)"},
        {"wait 2oo ms", "bad number \"2oo\" for the duration"},
        {"wait -5 ms", "bad number \"-5\" for the duration"},
        {"wait 5 seconds", "unknown unit \"seconds\" (ms or frames)"},
        {"wait", "missing duration"},
        {"hold NUM5 3 frames", "unknown unit \"frames\" (ms)"},
        {"hold NUM5", "missing duration"},
        {"press F11", "unknown key \"F11\" (keys: F10, NUM8, NUM2, NUM5, NUM0, BACKSPACE)"},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> errors;
        // The bad line stands third, after a good step and a comment, so each message must begin
        // with "s.session:3: ". This also shows that comment lines are counted.
        const Session session = Parse(std::string("fps 60\n# comment\n") + c.line + "\nwait 1 frame\n", &errors);
        // Comparing the whole vector means that a bad line must give exactly one message, with no
        // follow-up errors.
        EXPECT_EQ(std::vector<std::string>{std::string("s.session:3: ") + c.message}, errors);
        EXPECT_EQ(2u, session.steps.size()) << "the good lines around it still parse";
    }
}

TEST(SessionParse, EveryBadLineIsReportedNotJustTheFirst)
{
    std::vector<std::string> errors;
    Parse("jump\nwait 1 frame\nfly away\n", &errors);
    EXPECT_EQ((std::vector<std::string>{"s.session:1: unknown step \"jump\"", "s.session:3: unknown step \"fly\""}),
              errors);
}

TEST(SessionParse, AMissingFileIsOneMessage)
{
    std::vector<std::string> errors;
    const Session            session = LoadSession("no/such.session", &errors);
    // Stops the test here if there is no message, since errors[0] is read next.
    ASSERT_EQ(1u, errors.size());
    // A find result of 0 means that the message starts with this text. The reason after it is left
    // open, as its wording may differ between systems.
    EXPECT_EQ(0u, errors[0].find("no/such.session: cannot read the session: ")) << errors[0];
    EXPECT_TRUE(session.steps.empty());
}
