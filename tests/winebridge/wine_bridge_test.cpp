// The bridge that runs a plugin DLL under wine: the host sees the DLL's registrations,
// withdrawals and entry point as it would a module's, refuses what it would refuse, and a
// wine process that fails is one error with what it wrote, or the plugin's crash once it runs,
// never a hang.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "winebridge/protocol.h"
#include "winebridge/winebridge.h"

static std::vector<std::string> Strings(std::initializer_list<const char*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// A fresh host that loads DLLs through the bridge, as the simulator's does.
static void ResetWithTheBridge()
{
    SimSetModuleLoader(WineBridgeLoader());
    SimReset();
}

static std::string LastError()
{
    return SimErrors().empty() ? "no error" : SimErrors().back();
}

TEST(WineBridge, DllRegistersAnswersItsEntryPointAndWithdrawsThroughTheBridge)
{
    ResetWithTheBridge();
    const int handles = SimOpenHandles();
    ASSERT_TRUE(SimLoadPlugin(AUTOHELI_DLL_PATH)) << LastError();
    EXPECT_EQ(Strings({"scriptRegister", "keyboardHandlerRegister"}), SimHookLog());

    // Thread attach and detach do nothing and say TRUE.
    EXPECT_EQ(1, SimCallPluginEntry(2));
    EXPECT_EQ(1, SimCallPluginEntry(3));
    EXPECT_EQ(2u, SimHookLog().size());
    // A second attach registers again, and the host refuses both as it would the module's.
    EXPECT_EQ(1, SimCallPluginEntry(1));
    EXPECT_EQ(Strings({"scriptRegister: a script is already registered",
                       "keyboardHandlerRegister: handler registered twice"}),
              SimErrors());
    SimClearErrors();

    SimRunFrame();
    std::vector<std::string> frame;
    for (const SimCall& call : SimTrace())
        frame.push_back(SimFormatCall(call));
    EXPECT_EQ(Strings({"GetPlayerCharacter()", "IsEntityDead(257)", "GetPlayerIndex()", "IsPlayerBeingArrested(1, 1)"}),
              frame);

    // The DLL's process answers from its copy of the world, which follows the world's changes
    // between frames: here the player dies, and true is said as the host says it.
    SimClearTrace();
    SimWorldState().dead = true;
    SimWorldState().trueValue = 7;
    SimRunFrame();
    ASSERT_LE(2u, SimTrace().size());
    EXPECT_EQ("IsEntityDead(257)", SimFormatCall(SimTrace()[1]));
    EXPECT_EQ(7u, SimTrace()[1].answer[0] & 0xFFFFFFFF);
    EXPECT_EQ(std::vector<std::string>(), SimErrors());

    SimUnloadPlugin();
    EXPECT_EQ(Strings({"scriptRegister", "keyboardHandlerRegister", "scriptRegister", "keyboardHandlerRegister",
                       "scriptUnregister", "keyboardHandlerUnregister"}),
              SimHookLog());
    EXPECT_EQ(0, SimRegisteredScripts());
    EXPECT_EQ(0, SimRegisteredKeyboardHandlers());
    EXPECT_EQ(0, SimLiveFibers());
    EXPECT_EQ(handles, SimOpenHandles()) << "pipes or files of the wine process left open";
    EXPECT_EQ(std::vector<std::string>(), SimErrors());
}

// [SECTION] Wine processes that fail

static std::string Message(BridgeKind kind, uint64_t value)
{
    BridgeChannel channel;
    BridgeQueue(&channel, kind, 0, BridgeValue(value));
    return channel.outgoing;
}

static void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A stand-in for wine that speaks as the wine half would: it writes the given messages,
// reads its input as told, writes to standard error and ends.
struct FakeWine {
    const char* name;
    std::string replies;
    const char* reading; // a shell command; CONSUME is the count of bytes sent before the first frame
    const char* said;    // to standard error
    int         status;
    bool        loads;
    const char* error; // how the host's one error ends; once it loaded, what wine said of the crash
};

static std::string InstallFakeWine(const std::string& folder, const FakeWine& fake, size_t consume)
{
    const std::string script = folder + "/" + fake.name;
    WriteFile(script + ".replies", fake.replies);
    std::string reading = fake.reading;
    if (reading.find("CONSUME") != std::string::npos)
        reading.replace(reading.find("CONSUME"), 7, std::to_string(consume));
    WriteFile(script, "#!/bin/sh\ncat '" + script + ".replies'\n" + reading + "\necho '" + fake.said + "' >&2\nexit " +
                          std::to_string(fake.status) + "\n");
    chmod(script.c_str(), 0755);
    return script;
}

TEST(WineBridge, AWineProcessThatFailsIsOneErrorOrTheCrashOfThePluginAndNoHang)
{
    const std::string folder = testing::TempDir() + "autoheli-wine-bridge-fakes";
    mkdir(folder.c_str(), 0777);
    // Wine never reads the DLL here: the headers that say 64-bit DLL are enough.
    const std::string dll = folder + "/fake.asi";
    std::string       headers(0x40 + 24, '\0');
    headers.replace(0, 2, "MZ");
    headers[0x3C] = 0x40; // where the PE header starts
    headers.replace(0x40, 4, std::string("PE\0\0", 4));
    headers[0x44] = '\x64', headers[0x45] = '\x86'; // x86-64
    headers[0x40 + 23] = 0x20;                      // a DLL
    WriteFile(dll, headers);
    char* absolute = realpath(dll.c_str(), nullptr);
    ASSERT_NE(nullptr, absolute);
    std::string load;
    BridgeAddText(&load, absolute);
    BridgeAdd(&load, SimCurrentLimits().milliseconds);
    std::free(absolute);
    BridgeChannel sent;
    BridgeQueue(&sent, BridgeLoad, 0, load);
    const std::string loadAndAnswers = sent.outgoing + Message(BridgeAccepted, 1);

    const std::string loadsThenEnds =
        Message(BridgeScriptRegister, 0x1000) + Message(BridgeKeyboardRegister, 0x2000) + Message(BridgeLoaded, 1);
    const FakeWine fakes[] = {
        {"ends-at-once", "", "", "wine: cannot start the bridge", 53, false,
         "wine bridge: the wine process ended (exit status 53); it wrote:\nwine: cannot start the bridge"},
        {"breaks-the-protocol", Message(static_cast<BridgeKind>(999), 0), "exec cat >/dev/null", "", 0, false,
         "wine bridge: the wine half sent a message of unknown kind 999; the wine process was stopped; it wrote "
         "nothing to standard error"},
        // Ended while the plugin ran, without a word from the wine half: the plugin crashed
        // with it, in wine's own words, its register dump left out.
        {"ends-after-loading", loadsThenEnds, "head -c CONSUME >/dev/null", "wine: the plugin crashed", 0, true,
         "the plugin crashed"},
        {"ends-with-wines-words", loadsThenEnds, "head -c CONSUME >/dev/null",
         "wine: Unhandled page fault on read access to 0000000000000000 at address 00000001800047FC (thread 0024), "
         "starting debugger...\n0x00000001800047fc: movl (%rax),%eax\nRegister dump:\n rip:00000001800047fc",
         0, true, "Unhandled page fault on read access to 0000000000000000 at address 00000001800047FC (thread 0024)"},
    };
    for (const FakeWine& fake : fakes) {
        SCOPED_TRACE(fake.name);
        ResetWithTheBridge();
        const int handles = SimOpenHandles();
        setenv("AUTOHELI_WINE", InstallFakeWine(folder, fake, loadAndAnswers.size()).c_str(), 1);
        const bool loaded = SimLoadPlugin(dll.c_str());
        unsetenv("AUTOHELI_WINE");
        ASSERT_EQ(fake.loads, loaded) << LastError();
        if (loaded) {
            // The first frame finds it gone; nothing of the plugin runs after, and the unload
            // blames no one else.
            SimRunFrames(3);
            SimKey(SimKeyF10, false);
            SimRunFrames(3);
            const SimFault fault = SimPluginFault();
            SimUnloadPlugin();
            EXPECT_EQ(SimOutcome::Crashed, fault.outcome);
            EXPECT_EQ(SimBreak::ProcessEnded, fault.kind);
            EXPECT_EQ(SimProcessEnding::Exited, static_cast<SimProcessEnding>(fault.detail));
            EXPECT_EQ(fake.status, fault.code);
            EXPECT_STREQ(fake.error, fault.message);
            EXPECT_EQ(1u, fault.frame);
            EXPECT_EQ(SimPluginCall::Script, fault.call);
            EXPECT_EQ(std::vector<std::string>(), SimErrors());
            EXPECT_EQ(0, SimRegisteredScripts());
            EXPECT_EQ(0, SimRegisteredKeyboardHandlers());
            EXPECT_EQ(handles, SimOpenHandles());
            continue;
        }
        ASSERT_EQ(1u, SimErrors().size()) << LastError();
        const std::string& error = SimErrors()[0];
        const std::string  expected = fake.error;
        EXPECT_TRUE(error.size() >= expected.size() &&
                    error.compare(error.size() - expected.size(), expected.size(), expected) == 0)
            << "expected an error ending in: " << expected << "\ngot: " << error;
        EXPECT_EQ(handles, SimOpenHandles());
    }
}

// The wine half answers a frame's host operations itself, and the host checks each answer
// against its own: one that differs is the bridge's error, never a silent difference.
TEST(WineBridge, AnAnswerOfTheWineHalfThatIsNotTheHostsIsAnError)
{
    const std::string folder = testing::TempDir() + "autoheli-wine-bridge-fakes";
    mkdir(folder.c_str(), 0777);
    std::string called; // GetPlayerIndex answered 7, where the host's player is 1
    for (int i = 0; i < 8; ++i)
        BridgeAdd(&called, i == 0 ? 0xCDCDCDCD00000007ull : 0xCDCDCDCDCDCDCDCDull);
    BridgeChannel replies;
    BridgeQueue(&replies, BridgeInit, 0, BridgeValue(SimOperationHash(SimOp::GetPlayerIndex)));
    BridgeQueue(&replies, BridgeCalled, 0, called);
    BridgeQueue(&replies, BridgeWait, 0, BridgeValue(0));
    BridgeQueue(&replies, BridgeUnloaded, 0, "");
    const FakeWine fake{"answers-otherwise",
                        Message(BridgeScriptRegister, 0x1000) + Message(BridgeLoaded, 1) + replies.outgoing,
                        "exec cat >/dev/null",
                        "",
                        0,
                        true,
                        ""};
    ResetWithTheBridge();
    setenv("AUTOHELI_WINE", InstallFakeWine(folder, fake, 0).c_str(), 1);
    const bool loaded = SimLoadPlugin(AUTOHELI_DLL_PATH);
    unsetenv("AUTOHELI_WINE");
    ASSERT_TRUE(loaded) << LastError();
    SimRunFrame();
    ASSERT_EQ(1u, SimTrace().size());
    EXPECT_EQ("GetPlayerIndex() -> 1",
              SimFormatCall(SimTrace()[0]) + " -> " + SimFormatAnswer(SimTrace()[0], SimStyle::Plain));
    EXPECT_EQ(Strings({"wine bridge: the wine half answered GetPlayerIndex otherwise than the host, and the plugin "
                       "went on with its answer"}),
              SimErrors());
    SimUnloadPlugin();
}

// [SECTION] The prefix

// A prefix that wine made once but that has lost what every start needs is moved aside to be
// made anew, and one that is missing is made, each with a line that says so; one that wine
// cannot use at all refuses the load with what to do.
TEST(WineBridge, AMissingOrDamagedPrefixIsMadeAnewWithALineThatSaysSo)
{
    const std::string folder = testing::TempDir() + "autoheli-wine-prefixes-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0777);
    const std::string wine = folder + "/wine";
    WriteFile(wine, "#!/bin/sh\nexit 53\n"); // ends at once: the prefix is what is tested
    chmod(wine.c_str(), 0755);
    const std::string damaged = folder + "/damaged", missing = folder + "/missing", file = folder + "/file";
    mkdir(damaged.c_str(), 0777);
    mkdir((damaged + "/drive_c").c_str(), 0777);
    WriteFile(damaged + "/.update-timestamp", "1700000000\n");
    WriteFile(file, "not a prefix\n");
    const struct {
        std::string prefix;
        std::string said;  // on standard error
        std::string error; // of the load
    } cases[] = {
        {damaged,
         "wine bridge: the wine prefix " + damaged +
             " was damaged (drive_c/windows/system32/kernel32.dll is missing): moved to " + damaged +
             ".damaged, and made anew (this start takes a few seconds)\n",
         "the wine process ended (exit status 53)"},
        {missing, "wine bridge: making the wine prefix " + missing + " (once: this start takes a few seconds)\n",
         "the wine process ended (exit status 53)"},
        {file, "",
         "the wine prefix " + file + " is no folder: remove it, or name another one with AUTOHELI_WINEPREFIX"},
    };
    setenv("AUTOHELI_WINE", wine.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        setenv("AUTOHELI_WINEPREFIX", c.prefix.c_str(), 1);
        ResetWithTheBridge();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SimLoadPlugin(AUTOHELI_DLL_PATH));
        EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
        EXPECT_NE(std::string::npos, LastError().find(c.error)) << LastError();
    }
    unsetenv("AUTOHELI_WINEPREFIX");
    unsetenv("AUTOHELI_WINE");
    struct stat info;
    EXPECT_EQ(0, stat((damaged + ".damaged/.update-timestamp").c_str(), &info)) << "moved aside whole";
    EXPECT_NE(0, stat(damaged.c_str(), &info)) << "for wine to make anew";
    std::system(("rm -rf '" + folder + "'").c_str());
}
