// Fuzzed key timelines: the input bytes become a timeline of key events (any code 0-255,
// press or release, fired from a window thread of their own), frames, clock jumps (across
// 2^32 too), dead and arrested flips, marker and resolution changes. After every frame the
// host's view must hold:
//   - no host error: every call complete before the next wait, only known operations,
//     every slot well formed, nothing off the script fiber;
//   - what is drawn is one whole menu: its caption, its other lines in order, one selected
//     line among its own; the helicopter menu only ever opened from the main menu;
//   - an action runs only while Select (Numpad 5) has a press within its 5000 ms window.
// Any breach aborts, which libFuzzer reports as a finding.
//
// Encoding, one step per opcode byte (low 3 bits), operands in the following bytes:
//   0 key: code, then release if the low bit is set    4 dead on/off
//   1 one frame                                         5 arrested on/off
//   2 frames: count 1..32                               6 marker: set (x, y) from two bytes, or clear
//   3 clock jump: two bytes of ms, or to just before 2^32   7 resolution from a small table
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "simhost/simhost.h"

// [SECTION] The window thread

// Fires key events on a thread of its own, one at a time, while the fuzzer's thread waits:
// the callback runs where the game's window thread would run it, and the timeline stays
// reproducible. The channel is never destroyed: the thread waits on it until the process ends.
struct WindowChannel {
    std::mutex              lock;
    std::condition_variable wake;
    bool                    pending = false;
    uint32_t                key = 0;
    bool                    release = false;
};
static WindowChannel* const Window = new WindowChannel;

static void WindowThread()
{
    std::unique_lock<std::mutex> lock(Window->lock);
    for (;;) {
        Window->wake.wait(lock, [] { return Window->pending; });
        SimKey(Window->key, Window->release);
        Window->pending = false;
        Window->wake.notify_all();
    }
}

static void FireKey(uint32_t key, bool release)
{
    std::unique_lock<std::mutex> lock(Window->lock);
    Window->key = key, Window->release = release, Window->pending = true;
    Window->wake.notify_all();
    Window->wake.wait(lock, [] { return !Window->pending; });
}

// [SECTION] Invariants

static uint64_t Steps = 0;            // opcodes and frames run, over the whole fuzzing run
static uint64_t HelicopterFrames = 0; // frames that drew the helicopter menu
static uint64_t ActionsRun = 0;

[[noreturn]] static void Breach(const std::string& what)
{
    std::fprintf(stderr, "invariant broken at frame %llu, time %u: %s\n", static_cast<unsigned long long>(SimFrame()),
                 SimTime(), what.c_str());
    for (const std::string& error : SimErrors())
        std::fprintf(stderr, "  host error: %s\n", error.c_str());
    std::abort();
}

struct Menu {
    const char* caption;
    int         lineCount;
    const char* lines[5];
};
static const Menu MainMenu = {"自动直升机Mod", 1, {"开"}};
static const Menu HelicopterMenu = {
    "合力选项 Varnok 3318",
    5,
    {"警用飞到标记(绳索)", "蛮牛飞到标记(绳索)", "用绳索下直升机", "驾驶员没坐稳", "运兵飞到标记(跳伞)"}};

// The plugin's state as drawn, fed to libFuzzer as coverage: which menu, which line, and
// whether an action ran, so that inputs reaching new menu states are kept.
__attribute__((section("__libfuzzer_extra_counters"))) static uint8_t MenuStateCounters[4 * 8];

struct Timeline {
    bool     selectRecorded = false; // Numpad 5's last event, as fired
    bool     selectReleased = false;
    uint32_t selectTime = 0;
    int      lastMenu = 0; // 0 none drawn yet, 1 main, 2 helicopter: the last menu drawn
};

// The frame's drawing is one whole menu (or nothing); returns which.
static int CheckDrawing(const Timeline& timeline)
{
    const std::vector<SimText>& texts = SimWorldState().texts;
    if (texts.empty())
        return 0;
    const Menu* menu = texts[0].text == MainMenu.caption         ? &MainMenu
                       : texts[0].text == HelicopterMenu.caption ? &HelicopterMenu
                                                                 : nullptr;
    if (!menu || texts[0].font != 1)
        Breach("the first text drawn is not a caption: " + texts[0].text);
    if (static_cast<int>(texts.size()) != menu->lineCount + 1)
        Breach(std::to_string(texts.size()) + " texts drawn for " + menu->caption);
    const std::string& selected = texts.back().text;
    int                selectedIndex = -1;
    for (int i = 0; i < menu->lineCount; ++i)
        if (selected == menu->lines[i])
            selectedIndex = i;
    if (selectedIndex < 0 || texts.back().colour[0] != 0)
        Breach("the selected line is not one of the menu's: " + selected);
    for (int i = 0, drawn = 1; i < menu->lineCount; ++i)
        if (i != selectedIndex && texts[drawn++].text != menu->lines[i])
            Breach("line " + std::to_string(i) + " drawn out of order");
    const int which = menu == &MainMenu ? 1 : 2;
    MenuStateCounters[which * 8 + selectedIndex] = 1;
    HelicopterFrames += which == 2;
    // The helicopter menu opens only from the main menu's line: nesting never goes deeper.
    if (which == 2 && timeline.lastMenu == 0)
        Breach("the helicopter menu drawn without the main menu before it");
    return which;
}

static bool SelectHeld(const Timeline& timeline, uint32_t now)
{
    return timeline.selectRecorded && !timeline.selectReleased && now - timeline.selectTime < 5000;
}

static void CheckFrame(Timeline& timeline)
{
    if (!SimErrors().empty())
        Breach("the host saw an error");
    if (SimPluginFault().outcome != SimOutcome::Running)
        Breach("the plugin broke: kind " + std::to_string(static_cast<int>(SimPluginFault().kind)) + ", code " +
               std::to_string(SimPluginFault().code) + " (autoheli-sim run says it in words)");
    if (const int drawn = CheckDrawing(timeline))
        timeline.lastMenu = drawn;
    // The operation that begins each action, in the order its counter is numbered.
    static const SimOp actions[] = {SimOp::GetBlipIterator, SimOp::TaskRappelFromHelicopter,
                                    SimOp::SetEntityCoordsNoOffset};
    for (const SimCall& call : SimTrace())
        for (int a = 0; a < 3; ++a)
            if (call.operation == &SimOperationOf(actions[a])) {
                if (!SelectHeld(timeline, call.time))
                    Breach(std::string(call.operation->name) + " ran without Select held");
                ++ActionsRun;
                MenuStateCounters[3 * 8 + a] = 1;
            }
    SimClearTrace();
}

static void RunFrames(Timeline& timeline, int count)
{
    for (int i = 0; i < count; ++i) {
        SimRunFrame();
        CheckFrame(timeline);
        ++Steps;
    }
}

// [SECTION] The fuzzer

static const char* PluginPath()
{
    const char* path = std::getenv("AUTOHELI_PLUGIN");
    return path ? path : AUTOHELI_PLUGIN_PATH;
}

static void ReportSteps()
{
    std::fprintf(stderr, "fuzz steps: %llu (helicopter-menu frames: %llu, actions run: %llu)\n",
                 static_cast<unsigned long long>(Steps), static_cast<unsigned long long>(HelicopterFrames),
                 static_cast<unsigned long long>(ActionsRun));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::thread(WindowThread).detach();
    std::atexit(ReportSteps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int Resolutions[][2] = {{1280, 720}, {1920, 1080}, {800, 600}, {3840, 2160}};
    SimReset();
    SimSetFramePeriod(16);
    SimSetTime(size > 0 && data[0] & 0x80 ? 0u - 3000 : 1000000);
    if (!SimLoadPlugin(PluginPath()))
        Breach("cannot load the plugin");
    Timeline timeline;
    size_t   at = 0;
    auto     next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t opcode = next();
        ++Steps;
        switch (opcode & 7) {
        case 0: {
            const uint32_t key = next();
            const bool     release = next() & 1;
            FireKey(key, release);
            if (key == 101) {
                timeline.selectRecorded = true;
                timeline.selectReleased = release;
                timeline.selectTime = SimTime();
            }
            break;
        }
        case 1: RunFrames(timeline, 1); break;
        case 2: RunFrames(timeline, 1 + next() % 32); break;
        case 3: {
            const uint32_t ms = next() | next() << 8;
            if (opcode & 0x80)
                SimSetTime(0u - (ms % 4000));
            else
                SimAdvance(ms);
            break;
        }
        case 4: SimWorldState().dead = !SimWorldState().dead; break;
        case 5: SimWorldState().arrested = !SimWorldState().arrested; break;
        case 6:
            if (opcode & 0x80)
                SimClearMarker();
            else
                SimSetMarker(static_cast<float>(next()) * 40.0f - 5000.0f, static_cast<float>(next()) * 40.0f, 30.0f);
            break;
        case 7: {
            const int* resolution = Resolutions[next() % 4];
            SimWorldState().screenWidth = resolution[0];
            SimWorldState().screenHeight = resolution[1];
            break;
        }
        }
    }
    RunFrames(timeline, 2);
    SimUnloadPlugin();
    if (!SimErrors().empty())
        Breach("the host saw an error on unload");
    return 0;
}
