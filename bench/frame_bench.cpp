// What a frame of the plugin costs against the floor: the host calls the frame cannot do
// without, issued as straight nativeInit/nativePush64/nativeCall sequences with the same
// slots, on the same null host. Index:
//   [SECTION] Heap allocations
//   [SECTION] The floor
//   [SECTION] Scenarios
//   [SECTION] Google Benchmark
//   [SECTION] Instructions with callgrind
//   [SECTION] Report
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/nullhost.h"
#include "host/hook_library.h"
#include "host/operations.h"
#include "simhost/operations.h"

extern char** environ;

// [SECTION] Heap allocations

// Every allocation in the process passes through these (operator new included), so a
// frame's allocations are counted wherever they happen: plugin, call layer or runtime.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
static bool      CountingAllocations = false;
static uint64_t  Allocations = 0;

extern "C" void* malloc(size_t size)
{
    Allocations += CountingAllocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    Allocations += CountingAllocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    Allocations += CountingAllocations;
    return __libc_realloc(pointer, size);
}

// [SECTION] The floor

constexpr uint64_t F(uint32_t bits)
{
    return bits;
} // a float slot, written as its bit pattern

// Reading an answer the way the call layer does: its low bytes, copied out.
template <typename T> static T Answer(const uint64_t* result)
{
    T value;
    std::memcpy(&value, result, sizeof value);
    return value;
}

// An operation's hash, made when the bench is built.
template <SimOp id> constexpr uint64_t Op = SimOperationHash(id);

static uint64_t Slot(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The upkeep passes the handles on and tests the two answers, as any plugin must; the null
// host answers 0, so the floor never holds.
static inline bool FloorPlayerHeld()
{
    nativeInit(Op<SimOp::GetPlayerCharacter>);
    const uint32_t character = Answer<uint32_t>(nativeCall());
    nativeInit(Op<SimOp::IsEntityDead>), nativePush64(character);
    if (Answer<int32_t>(nativeCall()) != 0)
        return true;
    nativeInit(Op<SimOp::GetPlayerIndex>);
    const uint32_t player = Answer<uint32_t>(nativeCall());
    nativeInit(Op<SimOp::IsPlayerBeingArrested>), nativePush64(player), nativePush64(1);
    return Answer<int32_t>(nativeCall()) != 0;
}

static inline void FloorUpkeep()
{
    while (FloorPlayerHeld())
        scriptWait(0);
}

// One drawn line at 1280x720: its slots, where they depend on the resolution alone, and the
// rectangle's top and margins, from which it and the host's two answers (the text's line
// count and the line height) make the rectangle's height.
struct FloorLine {
    const char* text[2]; // in the Chinese menu, in the English one
    uint64_t    font, scale, colour[4], x, y, centreX, width, rect[4];
    float       top, margins;
};

// clang-format off
static const FloorLine HelicopterMenuFrame[6] = {
    {{"合力选项 Varnok 3318", "Options Varnok 3318"},       1, F(0x3F000000), {255, 255, 255, 255}, F(0x3B800000), F(0x3D32A3E5), F(0x3DC80000), F(0x3E480000), {0, 0, 0, 255},       18.0f / 720 + 0.00278f,  15.0f / 720 * 2},
    {{"蛮牛飞到标记(绳索)", "Manniu to marker (rope)"},     0, F(0x3EB33333), {255, 255, 255, 255}, F(0x3BE66666), F(0x3E130F61), F(0x3DC80000), F(0x3E480000), {168, 19, 19, 255},   96.0f / 720 + 0.00278f,  9.0f / 720 * 2},
    {{"用绳索下直升机", "Rappel down       "},              0, F(0x3EB33333), {255, 255, 255, 255}, F(0x3BE66666), F(0x3E464294), F(0x3DC80000), F(0x3E480000), {168, 19, 19, 255},   132.0f / 720 + 0.00278f, 9.0f / 720 * 2},
    {{"驾驶员没坐稳", "Fling the helicopter"},              0, F(0x3EB33333), {255, 255, 255, 255}, F(0x3BE66666), F(0x3E7975C7), F(0x3DC80000), F(0x3E480000), {168, 19, 19, 255},   168.0f / 720 + 0.00278f, 9.0f / 720 * 2},
    {{"运兵飞到标记(跳伞)", "Troops to marker (chute)"},    0, F(0x3EB33333), {255, 255, 255, 255}, F(0x3BE66666), F(0x3E96547C), F(0x3DC80000), F(0x3E480000), {168, 19, 19, 255},   204.0f / 720 + 0.00278f, 9.0f / 720 * 2},
    {{"警用飞到标记(绳索)", "Police to marker (rope)"},     0, F(0x3ECCCCCD), {0, 0, 0, 255},       F(0x3BB33333), F(0x3DBA07FE), F(0x3DC8CCCD), F(0x3E48CCCD), {218, 242, 216, 255}, 56.0f / 720 + 0.00278f,  11.0f / 720 * 2},
};
// The main menu: its caption and its one line, selected, where the helicopter menu has theirs.
static const FloorLine MainMenuFrame[2] = {
    {{"自动直升机Mod", "Auto Helicopter Mod"},              1, F(0x3F000000), {255, 255, 255, 255}, F(0x3B800000), F(0x3D32A3E5), F(0x3DC80000), F(0x3E480000), {0, 0, 0, 255},       18.0f / 720 + 0.00278f,  15.0f / 720 * 2},
    {{"开", "Open"},                                        0, F(0x3ECCCCCD), {0, 0, 0, 255},       F(0x3BB33333), F(0x3DBA07FE), F(0x3DC8CCCD), F(0x3E48CCCD), {218, 242, 216, 255}, 56.0f / 720 + 0.00278f,  11.0f / 720 * 2},
};
// clang-format on

static uint64_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

static void FloorTextSettings(const FloorLine& line)
{
    nativeInit(Op<SimOp::SetTextFont>), nativePush64(line.font), nativeCall();
    nativeInit(Op<SimOp::SetTextScale>), nativePush64(0), nativePush64(line.scale), nativeCall();
    nativeInit(Op<SimOp::SetTextColour>);
    nativePush64(line.colour[0]), nativePush64(line.colour[1]), nativePush64(line.colour[2]);
    nativePush64(line.colour[3]), nativeCall();
    nativeInit(Op<SimOp::SetTextCentre>), nativePush64(0), nativeCall();
    nativeInit(Op<SimOp::SetTextDropShadow>);
    nativePush64(0), nativePush64(0), nativePush64(0), nativePush64(0), nativePush64(0), nativeCall();
    nativeInit(Op<SimOp::SetTextEdge>);
    nativePush64(0), nativePush64(0), nativePush64(0), nativePush64(0), nativePush64(0), nativeCall();
}

template <int Language> static void FloorDrawLine(const FloorLine& line)
{
    int32_t width, height;
    nativeInit(Op<SimOp::GetScreenResolution>), nativePush64(Address(&width)), nativePush64(Address(&height)),
        nativeCall();
    FloorTextSettings(line);
    nativeInit(Op<SimOp::BeginTextDisplay>), nativePush64(Address("STRING")), nativeCall();
    nativeInit(Op<SimOp::AddTextString>), nativePush64(Address(line.text[Language])), nativeCall();
    nativeInit(Op<SimOp::EndTextDisplay>), nativePush64(line.x), nativePush64(line.y), nativeCall();
    FloorTextSettings(line);
    nativeInit(Op<SimOp::BeginTextLineCount>), nativePush64(Address("STRING")), nativeCall();
    nativeInit(Op<SimOp::AddTextString>), nativePush64(Address(line.text[Language])), nativeCall();
    nativeInit(Op<SimOp::EndTextLineCount>), nativePush64(line.x), nativePush64(line.y);
    const int32_t lines = Answer<int32_t>(nativeCall());
    nativeInit(Op<SimOp::GetTextScaleHeight>), nativePush64(line.scale), nativePush64(0);
    const float lineHeight = Answer<float>(nativeCall());
    const float rectHeight = static_cast<float>(lines) * lineHeight + line.margins + 0.005f;
    nativeInit(Op<SimOp::DrawScreenRect>);
    nativePush64(line.centreX), nativePush64(Slot(line.top + rectHeight * 0.5f)), nativePush64(line.width);
    nativePush64(Slot(rectHeight));
    nativePush64(line.rect[0]), nativePush64(line.rect[1]), nativePush64(line.rect[2]), nativePush64(line.rect[3]);
    nativeCall();
}

// The key table as the floor keeps it: one word a key, as the plugin's, none holding an event.
constexpr uint64_t           EventStored = 2, EventRelease = 1;
static std::atomic<uint64_t> FloorKeys[256];

static bool StoredEvent(uint32_t key)
{
    return FloorKeys[key].load(std::memory_order_relaxed) & EventStored;
}

// The menu switch's check of F10: one load of a word that holds no event, so no clock read.
static void FloorIdleScript()
{
    for (;;) {
        benchmark::DoNotOptimize(StoredEvent(121));
        FloorUpkeep();
        scriptWait(0);
    }
}

// An idle menu frame: its lines, the upkeep, and the read of the six button keys, none of
// which holds an event.
// The language a constant of each copy, as the plugin's labels are constants of its tables.
template <int Language, size_t LineCount> static void FloorMenuFrames(const FloorLine (&lines)[LineCount])
{
    for (;;) {
        benchmark::DoNotOptimize(StoredEvent(101) || StoredEvent(96) || StoredEvent(121) || StoredEvent(8) ||
                                 StoredEvent(104) || StoredEvent(98));
        for (const FloorLine& line : lines)
            FloorDrawLine<Language>(line);
        FloorUpkeep();
        scriptWait(0);
    }
}

static int FloorLanguage = 0; // 1: the floor draws the English menus, to match an ini scenario

static void FloorMainMenuScript()
{
    FloorLanguage == 0 ? FloorMenuFrames<0>(MainMenuFrame) : FloorMenuFrames<1>(MainMenuFrame);
}

static void FloorMenuScript()
{
    FloorLanguage == 0 ? FloorMenuFrames<0>(HelicopterMenuFrame) : FloorMenuFrames<1>(HelicopterMenuFrame);
}

// The keyboard callback's floor: the test that ignores codes beyond the table (without it a
// code of 256 + 121 would be taken for F10), one clock read and one store of the event's word.
static void FloorKeyboardEvent(DWORD key, WORD, BYTE, int, int, int, int releaseFlag)
{
    if (key >= 255)
        return;
    const uint64_t time = GetTickCount();
    FloorKeys[key].store(time << 32 | EventStored | (releaseFlag ? EventRelease : 0), std::memory_order_relaxed);
}

// [SECTION] Scenarios

// Each kind has three scenarios: its floor, the plugin with its default keys, and the plugin
// with the keys and the English menus of an autoheli.ini beside it.
enum Scenario {
    FloorIdle,
    PluginIdle,
    PluginIdleWithSettings,
    FloorMainMenu,
    PluginMainMenu,
    PluginMainMenuWithSettings,
    FloorMenu,
    PluginMenu,
    PluginMenuWithSettings,
    FloorCallback,
    PluginCallback,
    PluginCallbackWithSettings,
    ScenarioCount
};
static const char* const ScenarioNames[ScenarioCount] = {
    "floor-idle", "plugin-idle", "plugin-idle-ini", "floor-main-menu", "plugin-main-menu", "plugin-main-menu-ini",
    "floor-menu", "plugin-menu", "plugin-menu-ini", "floor-callback",  "plugin-callback",  "plugin-callback-ini"};
static bool            PluginLoaded = false;
static KeyboardHandler CallbackUnderTest = nullptr;

// Other keys of the same shape as the defaults (two back keys), so that a frame asks about as
// many: F9 opens the menu, E selects; and the menus in English, whose labels the frame draws.
constexpr const char* BenchSettings =
    "[keys]\nmenu = F9\nup = W\ndown = S\nselect = E\nback = Q, BACKSPACE\n[menu]\nlanguage = en\n";
constexpr uint32_t BenchSettingsMenuKey = 120, BenchSettingsSelectKey = 69;

static bool WithSettings(Scenario scenario)
{
    return scenario % 3 == 2;
}

static std::string SettingsPath()
{
    const std::string plugin = AUTOHELI_NULL_PLUGIN;
    return plugin.substr(0, plugin.rfind('/') + 1) + "autoheli.ini";
}

static void Unload()
{
    if (PluginLoaded)
        NullUnloadPlugin();
    PluginLoaded = false;
}

// The menus the scenario measures, opened by their keys.
static void OpenMenus(Scenario scenario)
{
    const Scenario kind = static_cast<Scenario>(scenario - scenario % 3);
    if (scenario == kind || (kind != FloorMainMenu && kind != FloorMenu))
        return;
    const uint32_t menuKey = WithSettings(scenario) ? BenchSettingsMenuKey : 121;
    const uint32_t selectKey = WithSettings(scenario) ? BenchSettingsSelectKey : 101;
    NullKey(menuKey, false), NullKey(menuKey, true); // the main menu opens
    NullRunFrame();
    NullAdvance(150);
    if (kind == FloorMainMenu) {
        NullRunFrame(); // its first read finds nothing: from now on it reads every frame
        return;
    }
    NullKey(selectKey, false); // Select on its only line: the helicopter menu opens
    NullRunFrame();
    NullKey(selectKey, true);
    NullAdvance(150);
    NullRunFrame(); // its first read finds nothing: from now on it reads every frame
}

// Brings the null host to the scenario's steady state: every further step is one frame or
// one key event of the kind measured.
static void SetUp(Scenario scenario)
{
    Unload();
    NullSetTime(1000000);
    switch (scenario) {
    case FloorIdle: NullRunScript(FloorIdleScript); break;
    case FloorMainMenu: NullRunScript(FloorMainMenuScript); break;
    case FloorMenu: NullRunScript(FloorMenuScript); break;
    case FloorCallback: CallbackUnderTest = FloorKeyboardEvent; return;
    default:
        // The plugin reads the file when its script starts, in the first frame.
        if (WithSettings(scenario))
            std::ofstream(SettingsPath()) << BenchSettings;
        NullLoadPlugin(AUTOHELI_NULL_PLUGIN);
        PluginLoaded = true;
        CallbackUnderTest = NullKeyboardHandler();
        break;
    }
    NullRunFrame();
    OpenMenus(scenario);
    // Removed only now: the plugin reads the file again when the menu opens, should it have
    // changed, and a file gone would give the default keys.
    if (WithSettings(scenario))
        std::remove(SettingsPath().c_str());
}

static void RunStep(Scenario scenario)
{
    if (scenario >= FloorCallback)
        CallbackUnderTest(98, 1, 0, 0, 0, 0, 0);
    else
        NullRunFrame();
}

// [SECTION] Google Benchmark

static void BenchScenario(benchmark::State& state, Scenario scenario)
{
    SetUp(scenario);
    for (auto _ : state)
        RunStep(scenario);
    Unload();
}

// Nanoseconds per step of each scenario, as Google Benchmark measured them.
static std::map<std::string, double> MeasuredNs;

// Keeps Google Benchmark's results for the table instead of printing them.
struct CaptureReporter : benchmark::BenchmarkReporter {
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                MeasuredNs[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
};

// [SECTION] Instructions with callgrind

// Runs `steps` steps of the scenario with callgrind collecting only around them.
static int RunForCallgrind(Scenario scenario, long steps)
{
    SetUp(scenario);
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < steps; ++i)
        RunStep(scenario);
    CALLGRIND_TOGGLE_COLLECT;
    Unload();
    return 0;
}

// Instructions per step, from a callgrind run of this program; 0 if valgrind is missing.
static double InstructionsPerStep(const char* self, Scenario scenario, long steps)
{
    const std::string output = "/tmp/autoheli-bench-callgrind." + std::to_string(getpid());
    const std::string outputOption = "--callgrind-out-file=" + output;
    const std::string stepsText = std::to_string(steps);
    const char*       argv[] = {"valgrind", "--tool=callgrind", "--collect-atstart=no",  outputOption.c_str(), "-q",
                                self,       "--instructions",   ScenarioNames[scenario], stepsText.c_str(),    nullptr};
    pid_t             child;
    if (posix_spawnp(&child, "valgrind", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return 0;
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream file(output);
    std::string   line;
    double        total = 0;
    while (std::getline(file, line))
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    std::remove(output.c_str());
    return total / static_cast<double>(steps);
}

// [SECTION] Report

// Heap allocations in `steps` steps of the scenario.
static uint64_t AllocationsIn(Scenario scenario, int steps)
{
    SetUp(scenario);
    Allocations = 0;
    CountingAllocations = true;
    for (int i = 0; i < steps; ++i)
        RunStep(scenario);
    CountingAllocations = false;
    Unload();
    return Allocations;
}

// The call layer alone: one of each invoke shape the frames use, run off any fiber (the null
// host does not care).
static uint64_t CallLayerAllocations()
{
    Allocations = 0;
    CountingAllocations = true;
    for (int i = 0; i < 1000; ++i) {
        int32_t width, height;
        GetScreenResolution(&width, &height);
        SetTextScale(0.0f, 0.35f);
        AddTextString("合力选项 Varnok 3318");
        benchmark::DoNotOptimize(EndTextLineCount(0.1f, 0.2f));
        DrawScreenRect(0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4);
        benchmark::DoNotOptimize(IsEntityDead(GetPlayerCharacter()));
        benchmark::DoNotOptimize(GetOffsetInWorldCoords(1, 0.0f, 5.0f, 50.0f));
        TaskDriveToCoord(1, 2, 3.0f, 4.0f, 5.0f, 30.0f, 1, 0x9D0450CA, 786603, -1.0f, -1.0f);
    }
    CountingAllocations = false;
    return Allocations;
}

// Calls and a digest of every hash and slot value (texts by content) of one frame.
static void OneFrame(Scenario scenario, uint64_t* calls, uint64_t* digest)
{
    SetUp(scenario);
    const uint64_t before = NullCalls();
    NullRecord(true);
    NullRunFrame();
    NullRecord(false);
    *calls = NullCalls() - before;
    *digest = NullRecordedDigest();
    Unload();
}

static long FileSize(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The floor must issue exactly what the plugin issues, with either keys, or the comparison
// means nothing; and the kinds of frame must differ, or the digest saw nothing.
static bool FloorMatchesPlugin()
{
    const Scenario frameFloors[] = {FloorIdle, FloorMainMenu, FloorMenu};
    uint64_t       frameDigests[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        uint64_t floorCalls, floorDigest;
        for (int keys = 1; keys <= 2; ++keys) {
            FloorLanguage = keys == 2 ? 1 : 0;
            OneFrame(frameFloors[i], &floorCalls, &floorDigest);
            FloorLanguage = 0;
            const Scenario plugin = static_cast<Scenario>(frameFloors[i] + keys);
            uint64_t       pluginCalls, pluginDigest;
            OneFrame(plugin, &pluginCalls, &pluginDigest);
            if (floorCalls != pluginCalls || floorDigest != pluginDigest) {
                std::fprintf(stderr, "%s: the floor issues %llu calls, %s %llu; slots %s\n",
                             ScenarioNames[frameFloors[i]], static_cast<unsigned long long>(floorCalls),
                             ScenarioNames[plugin], static_cast<unsigned long long>(pluginCalls),
                             floorDigest == pluginDigest ? "equal" : "differ");
                return false;
            }
        }
        OneFrame(frameFloors[i], &floorCalls, &floorDigest);
        frameDigests[i] = floorDigest;
    }
    if (frameDigests[0] == frameDigests[1] || frameDigests[1] == frameDigests[2] ||
        frameDigests[0] == frameDigests[2]) {
        std::fprintf(stderr, "the slot digest does not tell the kinds of frame apart\n");
        return false;
    }
    return true;
}

// Time and instructions per step of each scenario against its floor.
static void PrintCosts(const char* self)
{
    double instructions[ScenarioCount];
    for (int scenario = 0; scenario < ScenarioCount; ++scenario)
        instructions[scenario] = InstructionsPerStep(self, static_cast<Scenario>(scenario), 20000);

    auto ns = [](Scenario scenario) { return MeasuredNs[ScenarioNames[scenario]]; };
    std::printf("\n%-36s %12s %12s %9s %12s %9s\n", "per step, on the null host", "floor", "plugin", "ratio",
                "with ini", "ratio");
    std::printf("%-36s\n", "(floor: the same host calls and key reads, written out by hand;");
    std::printf("%-36s\n", " with ini: other keys and language = en from an autoheli.ini beside the plugin)");
    const char* const kinds[] = {"idle frame", "main-menu frame", "helicopter-menu frame", "keyboard callback"};
    for (int kind = 0; kind < 4; ++kind) {
        const Scenario floor = static_cast<Scenario>(3 * kind), plugin = static_cast<Scenario>(3 * kind + 1),
                       settings = static_cast<Scenario>(3 * kind + 2);
        auto row = [&](const char* unit, double floorValue, double pluginValue, double settingsValue) {
            const std::string what = std::string(kinds[kind]) + ": " + unit;
            std::printf("%-36s %12.1f %12.1f %8.3fx %12.1f %8.3fx\n", what.c_str(), floorValue, pluginValue,
                        floorValue > 0 ? pluginValue / floorValue : 0.0, settingsValue,
                        floorValue > 0 ? settingsValue / floorValue : 0.0);
        };
        row("time (ns)", ns(floor), ns(plugin), ns(settings));
        row("instructions", instructions[floor], instructions[plugin], instructions[settings]);
    }
}

// Heap allocations of the call layer and of each kind of step, and the DLLs' sizes.
static void PrintAllocationsAndSizes()
{
    std::printf("\n%-36s %12llu\n", "heap allocations: call layer",
                static_cast<unsigned long long>(CallLayerAllocations()));
    const struct {
        const char* name;
        Scenario    scenario;
        const char* steps;
    } allocations[] = {{"idle frame", PluginIdle, "frames"},
                       {"menu frame", PluginMenu, "frames"},
                       {"key callback", PluginCallback, "events"},
                       {"menu frame (ini)", PluginMenuWithSettings, "frames"},
                       {"key callback (ini)", PluginCallbackWithSettings, "events"}};
    for (const auto& allocation : allocations)
        std::printf("%-36s %12llu  in 10000 %s\n", (std::string("heap allocations: ") + allocation.name).c_str(),
                    static_cast<unsigned long long>(AllocationsIn(allocation.scenario, 10000)), allocation.steps);
    const struct {
        const char* name;
        const char* path;
        const char* make;
    } dlls[] = {{"dist/msvc/autoheli.asi (shipped)", AUTOHELI_MSVC_DLL_PATH, "make dll-msvc"},
                {"dist/autoheli.asi", AUTOHELI_DLL_PATH, "make dll"}};
    for (const auto& dll : dlls) {
        const long size = FileSize(dll.path);
        if (size < 0)
            std::printf("%-36s %12s  (run %s)\n", dll.name, "missing", dll.make);
        else
            std::printf("%-36s %12ld bytes (goal: at most 262144)\n", dll.name, size);
    }
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--instructions") == 0) {
        for (int scenario = 0; scenario < ScenarioCount; ++scenario)
            if (std::strcmp(argv[2], ScenarioNames[scenario]) == 0)
                return RunForCallgrind(static_cast<Scenario>(scenario), std::atol(argv[3]));
        return 2;
    }
    if (!FloorMatchesPlugin())
        return 1;

    benchmark::Initialize(&argc, argv);
    for (int scenario = 0; scenario < ScenarioCount; ++scenario)
        benchmark::RegisterBenchmark(ScenarioNames[scenario], BenchScenario, static_cast<Scenario>(scenario))
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    CaptureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintCosts(argv[0]);
    PrintAllocationsAndSizes();
    return 0;
}
