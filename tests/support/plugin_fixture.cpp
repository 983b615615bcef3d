#include "tests/support/plugin_fixture.h"

#include <cstdlib>
#include <cstring>

uint32_t PluginTest::StartTime()
{
    if (const char* start = std::getenv("AUTOHELI_TEST_CLOCK_START"))
        return static_cast<uint32_t>(std::strtoul(start, nullptr, 0));
    return 1000000;
}

// The build's own plugin unless AUTOHELI_PLUGIN names another, as ctest does for each DLL.
const char* PluginTest::PluginPath()
{
    const char* path = std::getenv("AUTOHELI_PLUGIN");
    return path && *path ? path : AUTOHELI_PLUGIN_PATH;
}

void PluginTest::SetUp()
{
    SimReset();
    SimSetTime(StartTime());
    SimSetFramePeriod(FrameMs);
    ASSERT_TRUE(SimLoadPlugin(PluginPath())) << (SimErrors().empty() ? "" : SimErrors().back());
}

void PluginTest::TearDown()
{
    // A plugin that broke (an escaping exception, a runaway frame) is left, not unloaded.
    const SimFault fault = SimPluginFault();
    EXPECT_EQ(SimOutcome::Running, fault.outcome) << "the plugin broke: " << fault.what << ", in " << fault.during;
    SimUnloadPlugin();
    EXPECT_EQ(SimErrors(), std::vector<std::string>()) << "the host saw errors";
    SimReset();
}

std::vector<std::string> PluginTest::CallsSince(size_t mark)
{
    std::vector<std::string> calls;
    for (size_t i = mark; i < SimTrace().size(); ++i)
        calls.push_back(SimFormatCall(SimTrace()[i]));
    return calls;
}

std::vector<std::string> PluginTest::NamesSince(size_t mark)
{
    std::vector<std::string> names;
    for (size_t i = mark; i < SimTrace().size(); ++i)
        names.push_back(SimTrace()[i].operation ? SimTrace()[i].operation->name : "?");
    return names;
}

std::vector<const SimCall*> PluginTest::CallsNamed(const char* name, size_t mark)
{
    std::vector<const SimCall*> calls;
    for (size_t i = mark; i < SimTrace().size(); ++i)
        if (SimTrace()[i].operation && std::strcmp(SimTrace()[i].operation->name, name) == 0)
            calls.push_back(&SimTrace()[i]);
    return calls;
}

std::vector<std::string> PluginTest::RunFrame()
{
    const size_t mark = Mark();
    SimRunFrame();
    return CallsSince(mark);
}

std::string PluginTest::Screen()
{
    std::string screen;
    for (const SimText& text : SimWorldState().texts) {
        if (!screen.empty())
            screen += ' ';
        if (text.font == 1)
            screen += '[' + text.text + ']';
        else if (text.colour[0] == 0)
            screen += '>' + text.text + '<';
        else
            screen += text.text;
    }
    return screen;
}

int PluginTest::Beeps(size_t mark)
{
    return static_cast<int>(CallsNamed("PlayFrontendSound", mark).size());
}

void PluginTest::OpenMainMenu()
{
    Tap(SimKeyF10);
    SimRunFrame();
}

void PluginTest::OpenHelicopterMenu()
{
    OpenMainMenu();
    SimRunFor(150 - FrameMs);
    Press(SimKeyNumpad5);
    SimRunFrame(); // reads Select: the helicopter menu opens and draws its first frame
    Release(SimKeyNumpad5);
}

void ExpectSequence(const std::vector<std::string>& expected, const std::vector<std::string>& got)
{
    const size_t count = std::max(expected.size(), got.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        const std::string have = i < got.size() ? got[i] : "(nothing)";
        if (want != have) {
            ADD_FAILURE() << "sequences part at element " << i << "\n  expected: " << want << "\n  got:      " << have
                          << "\n(expected " << expected.size() << " elements, got " << got.size() << ")";
            return;
        }
    }
}

std::string Signed(uint32_t bits)
{
    return std::to_string(static_cast<int32_t>(bits));
}

std::string Float(float value)
{
    return SimFormatFloat(value);
}

int EnvCount(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}
