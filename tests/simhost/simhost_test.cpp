// The replacement host itself: it must refuse what the real library would not accept
// rather than quietly answer it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/hook_library.h"
#include "simhost/simhost.h"
#include "simhost/simhost_internal.h"

constexpr uint64_t GetPlayerCharacterHash = 0xD80958FC74E988A6;
constexpr uint64_t SetTextFontHash = 0x66E0276CC5F6B9DA;

// The script under test: each frame runs the step the test has set, then waits.
static void (*Step)() = nullptr;
static void TestScript()
{
    for (;;) {
        if (Step)
            Step();
        scriptWait(0);
    }
}

class SimhostTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimReset();
        scriptRegister(nullptr, TestScript);
    }
    void TearDown() override
    {
        scriptUnregister(TestScript);
        Step = nullptr;
        SimReset();
    }

    // Runs one frame with the step and returns the errors it caused.
    static std::vector<std::string> ErrorsOf(void (*step)())
    {
        SimClearErrors();
        Step = step;
        SimRunFrame();
        Step = nullptr;
        return SimErrors();
    }
};

static bool Mentions(const std::vector<std::string>& errors, const char* text)
{
    for (const std::string& error : errors)
        if (error.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(SimhostTest, WellFormedCallIsAnsweredAndTraced)
{
    EXPECT_TRUE(ErrorsOf([] {
                    nativeInit(GetPlayerCharacterHash);
                    int32_t handle;
                    std::memcpy(&handle, nativeCall(), 4);
                    EXPECT_EQ(0x101, handle);
                }).empty());
    ASSERT_EQ(1u, SimTrace().size());
    EXPECT_EQ("GetPlayerCharacter()", SimFormatCall(SimTrace()[0]));
    EXPECT_EQ(1u, SimTrace()[0].frame);
}

TEST_F(SimhostTest, MisusedCallsAreErrors)
{
    struct Case {
        const char* expected;
        void (*step)();
    } cases[] = {
        {"unknown host operation 0x0000000012345678", [] { nativeInit(0x12345678), nativeCall(); }},
        {"nativeCall without nativeInit", [] { EXPECT_NE(nullptr, nativeCall()); }},
        {"nativePush64 without nativeInit", [] { nativePush64(1); }},
        {"1 arguments, expected 0", [] { nativeInit(GetPlayerCharacterHash), nativePush64(1), nativeCall(); }},
        {"upper 32 bits set: 0xFFFFFFFFFFFFFFFF",
         [] { nativeInit(SetTextFontHash), nativePush64(~0ull), nativeCall(); }},
        {"still open", [] { nativeInit(SetTextFontHash), nativeInit(SetTextFontHash); }},
        {"scriptWait inside an open call", [] { nativeInit(SetTextFontHash), scriptWait(0); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Mentions(ErrorsOf(c.step), c.expected)) << "expected an error mentioning: " << c.expected;
    SimClearErrors();
}

TEST_F(SimhostTest, CallsOffTheScriptFiberAreErrors)
{
    nativeInit(GetPlayerCharacterHash);
    EXPECT_TRUE(Mentions(SimErrors(), "off the script fiber"));
    SimClearErrors();
    std::thread other([] {
        nativeInit(GetPlayerCharacterHash);
        EXPECT_NE(nullptr, nativeCall());
        scriptWait(0);
    });
    other.join();
    EXPECT_EQ(3u, SimErrors().size());
    EXPECT_TRUE(SimTrace().empty());
    SimClearErrors();
}

TEST_F(SimhostTest, ClockWrapsLikeTheTickCount)
{
    SimSetTime(0xFFFFFFF0u);
    SimSetFramePeriod(16);
    SimRunFrames(2);
    EXPECT_EQ(16u, SimTime());
}

// The local time the plugin reads goes on from noon of 2026-06-01 with the virtual clock, over
// days, a month's end and the tick count's wrap.
TEST(SimLocalTime, FollowsTheVirtualClockFromNoonOfItsFirstDay)
{
    const struct {
        uint32_t    tick;
        const char* expected; // date, time, day of the week (Sunday 0)
    } rows[] = {
        {0, "2026-06-01 12:00:00.000 1"},
        {43200000, "2026-06-02 00:00:00.000 2"},
        {2592000000, "2026-07-01 12:00:00.000 3"},
        {4294967295, "2026-07-21 05:02:47.295 2"},
    };
    for (const auto& row : rows) {
        const SimLocalTime t = SimLocalTimeAt(row.tick);
        char               got[64];
        std::snprintf(got, sizeof got, "%04u-%02u-%02u %02u:%02u:%02u.%03u %u", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.milliseconds, t.dayOfWeek);
        EXPECT_STREQ(row.expected, got) << "tick " << row.tick;
    }
}

TEST_F(SimhostTest, UnregisteredScriptIsNeverResumedAgain)
{
    static int runs = 0;
    runs = 0;
    Step = [] { ++runs; };
    SimRunFrames(3);
    EXPECT_EQ(3, runs);
    EXPECT_EQ(1, SimLiveFibers());
    scriptUnregister(TestScript);
    SimRunFrames(3);
    EXPECT_EQ(3, runs);
    EXPECT_EQ(0, SimLiveFibers());
    scriptRegister(nullptr, TestScript); // for TearDown
}

// [SECTION] A script that breaks

// The host leaves a script that breaks where it is: the fault says how, in which frame, and
// nothing of the script runs again. Neither needs a signal: the budget of operations is counted
// by the host, and an exception is caught where it leaves the script.
TEST_F(SimhostTest, AScriptThatBreaksIsLeftWhereItBrokeAndNeverRunsAgain)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows host runs the plugin on Windows itself, which ends the program when it breaks: it "
                    "cannot take control back";
#endif
    static int runs = 0;
    struct Case {
        const char* name;
        void (*step)();
        SimOutcome  outcome;
        SimBreak    kind;
        uint32_t    limit;
        const char* type; // of the exception that escaped
        const char* message;
    } cases[] = {
        {"floods the host",
         [] {
             for (++runs;;)
                 nativeInit(GetPlayerCharacterHash), nativeCall();
         },
         SimOutcome::Hung, SimBreak::Budget, 100, "", ""},
        {"throws", [] { ++runs, throw std::logic_error("no helicopter"); }, SimOutcome::Crashed, SimBreak::Escape, 0,
         "std::logic_error", "no helicopter"},
    };
    SimLimits limits;
    limits.operations = 100;
    SimSetLimits(limits);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimReset();
        scriptRegister(nullptr, TestScript);
        runs = 0;
        SimRunFrames(2);
        EXPECT_EQ(SimOutcome::Running, SimPluginFault().outcome);
        Step = c.step;
        SimRunFrame();
        const SimFault fault = SimPluginFault();
        EXPECT_EQ(c.outcome, fault.outcome);
        EXPECT_EQ(c.kind, fault.kind);
        EXPECT_EQ(c.limit, fault.limit);
        EXPECT_STREQ(c.type, fault.name);
        EXPECT_STREQ(c.message, fault.message);
        EXPECT_EQ(SimPluginCall::Script, fault.call);
        EXPECT_TRUE(fault.script);
        EXPECT_EQ(3u, fault.frame);
        EXPECT_TRUE(fault.inFrame);
        SimRunFrames(3);
        EXPECT_EQ(1, runs) << "resumed after it broke";
        EXPECT_EQ(c.outcome == SimOutcome::Hung ? 100u : 0u, SimTrace().size());
        EXPECT_TRUE(SimErrors().empty()) << SimErrors()[0];
        Step = nullptr;
    }
    SimSetLimits(SimLimits());
    SimReset();
    EXPECT_EQ(SimOutcome::Running, SimPluginFault().outcome) << "a reset forgets the fault";
}
