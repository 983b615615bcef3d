/*
 * Drives the real plugin inside the simulated host and turns what it did into text that a test can
 * compare. SetUp resets the host, sets its clock and loads the plugin; TearDown checks for a fault
 * and for host errors before it resets again. In between, a test notes a mark in the trace,
 * presses keys, runs frames and reads the calls made since that mark or the words on the screen.
 * The installed variant loads a copy of the plugin from a temporary folder of its own, so that
 * settings and log files can be tested without touching the build.
 */
#include "tests/support/plugin_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

uint32_t PluginTest::StartTime()
{
    // Base 0 accepts decimal and 0x notation. A start of 0xFFFFFF00, for example, makes the clock
    // wrap after 256 ms, so the same tests can run across the wrap.
    if (const char* start = std::getenv("AUTOHELI_TEST_CLOCK_START"))
        return static_cast<uint32_t>(std::strtoul(start, nullptr, 0));
    return 1000000;
}

// The build's own plugin unless AUTOHELI_PLUGIN names another, as ctest does for each DLL.
const char* PluginTest::PluginPath()
{
    const char* path = std::getenv("AUTOHELI_PLUGIN");
    // A variable that is set but empty counts as not set.
    return path && *path ? path : AUTOHELI_PLUGIN_PATH;
}

void PluginTest::StartHost()
{
    // The reset goes first, so that the clock and the frame period set after it stay in force.
    SimReset();
    SimSetTime(StartTime());
    SimSetFramePeriod(FrameMs);
}

void PluginTest::SetUp()
{
    StartHost();
    // The last error usually tells why loading failed. It is read only if there is one, because
    // back() on an empty vector is undefined.
    ASSERT_TRUE(SimLoadPlugin(PluginPath())) << (SimErrors().empty() ? "" : SimErrors().back());
}

void PluginTest::TearDown()
{
    // A plugin that broke (an escaping exception, a runaway frame) is left, not unloaded.
    const SimFault fault = SimPluginFault();
    EXPECT_EQ(SimOutcome::Running, fault.outcome)
        << "the plugin broke: kind " << static_cast<int>(fault.kind) << ", code " << fault.code << ", in call "
        << static_cast<int>(fault.call) << " of frame " << fault.frame << " (autoheli-sim run says it in words)";
    // Errors are compared after unloading, so those the plugin causes on its way out count as
    // well.
    SimUnloadPlugin();
    EXPECT_EQ(SimErrors(), std::vector<std::string>()) << "the host saw errors";
    SimReset();
}

// The mark is the trace's length at an earlier moment, so the calls from that index to the end are
// the newer ones. With a mark at the end the result is empty.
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
    // A call whose hash isn't in the catalogue has no operation. It appears as "?", so the list
    // keeps its length and order.
    for (size_t i = mark; i < SimTrace().size(); ++i)
        names.push_back(SimTrace()[i].operation ? SimTrace()[i].operation->name : "?");
    return names;
}

// The pointers lead into the trace itself and are no copies, so use them before the host is reset.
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

// Joins the frame's texts with spaces in drawing order. Font 1 is tested first and gives brackets;
// otherwise a first colour component of 0 gives angle marks. A font 1 text A, then B with that
// colour, then a plain C read "[A] >B< C".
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
    // The key is only noticed when the plugin runs, so the menu opens in this frame.
    SimRunFrame();
}

void PluginTest::OpenHelicopterMenu()
{
    OpenMainMenu();
    // Opening the main menu already took one frame; together with it, 150 ms pass before the next
    // key.
    SimRunFor(150 - FrameMs);
    Press(SimKeyNumpad5);
    SimRunFrame(); // reads Select: the helicopter menu opens and draws its first frame
    Release(SimKeyNumpad5);
}

// Lines count from 0, which needs no key press. Each step down takes 150 ms in all: one frame with
// the key held and the rest after its release.
void PluginTest::GoToHelicopterLine(int line)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    for (int i = 0; i < line; ++i) {
        Press(SimKeyNumpad2);
        SimRunFrame();
        Release(SimKeyNumpad2);
        SimRunFor(150 - FrameMs);
    }
}

void ExpectSequence(const std::vector<std::string>& expected, const std::vector<std::string>& got)
{
    // Going up to the longer length catches missing and surplus elements too: {a, b} against {a}
    // differ at element 1, "b" against "(nothing)".
    const size_t count = std::max(expected.size(), got.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        const std::string have = i < got.size() ? got[i] : "(nothing)";
        if (want != have) {
            ADD_FAILURE() << "sequences part at element " << i << "\n  expected: " << want << "\n  got:      " << have
                          << "\n(expected " << expected.size() << " elements, got " << got.size() << ")";
            // Only the first difference is reported, as one missing call would shift everything
            // after it.
            return;
        }
    }
}

std::string Signed(uint32_t bits)
{
    // Writes bits as a signed slot is printed in the trace: 0xFFFFFFFF becomes "-1".
    return std::to_string(static_cast<int32_t>(bits));
}

std::string Float(float value)
{
    // Uses the trace's own formatter, so expected texts can't differ from it in rounding.
    return SimFormatFloat(value);
}

int EnvCount(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    // The fallback applies only if the variable is missing; text that isn't a number gives 0.
    return value ? std::atoi(value) : fallback;
}

// Unlike the base class it loads no plugin, so that the test can first put files into the folder
// and then call one of the install methods.
void InstalledPluginTest::SetUp()
{
    StartHost();
    // Tests run in parallel processes: a folder name is taken only by the one that makes it.
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::mt19937_64             names(std::random_device{}() ^
                                      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::path       path;
    // create_directory returns false when the folder already exists, so a collision leads to
    // another name and never to a shared folder.
    do
        path = temporary / ("autoheli-installed-" + std::to_string(names() % 1000000000));
    while (!std::filesystem::create_directory(path));
    folder = path.string();
}

void InstalledPluginTest::TearDown()
{
    // The plugin must be unloaded before its folder goes, because Windows doesn't delete a loaded
    // DLL. Leftover files don't fail the test: the error code overload reports errors without
    // throwing.
    PluginTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string InstalledPluginTest::InstalledPath() const
{
    return (std::filesystem::path(folder) / std::filesystem::path(PluginPath()).filename()).string();
}

void InstalledPluginTest::WriteFile(const std::string& name, const std::string& bytes) const
{
    // Binary mode keeps the bytes as given; in text mode Windows would turn each line feed into CR
    // LF.
    std::ofstream file(std::filesystem::path(folder) / name, std::ios::binary);
    file << bytes;
    ASSERT_TRUE(file.good()) << "cannot write " << name << " in " << folder;
}

void InstalledPluginTest::InstallWithoutSettings()
{
    std::filesystem::copy_file(PluginPath(), InstalledPath(), std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(SimLoadPlugin(InstalledPath().c_str())) << (SimErrors().empty() ? "" : SimErrors().back());
}

void InstalledPluginTest::Install(const std::string& ini)
{
    // The settings are written before the plugin loads, so they are already there when it starts.
    WriteFile("autoheli.ini", ini);
    InstallWithoutSettings();
}

bool InstalledPluginTest::LogExists() const
{
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / "autoheli.log");
}

// Checks the log's byte format while splitting it. After the three-byte mark, "a\r\nb\r\n" gives
// "a" from offset 3 and "b" from offset 6, and the loop ends at offset 9, the size. A missing log
// reads as empty and fails the check of the mark.
std::vector<std::string> InstalledPluginTest::LogLines() const
{
    std::ifstream            file(std::filesystem::path(folder) / "autoheli.log", std::ios::binary);
    const std::string        bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        ADD_FAILURE() << "autoheli.log does not start with a UTF-8 byte-order mark";
        return lines;
    }
    for (size_t start = 3; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "autoheli.log's last line has no CR LF: " << bytes.substr(start);
            // The unfinished line is reported but not returned, so the result holds only complete
            // lines.
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        if (lines.back().find('\n') != std::string::npos)
            ADD_FAILURE() << "a line feed without a carriage return in autoheli.log: " << lines.back();
        start = end + 2;
    }
    return lines;
}
