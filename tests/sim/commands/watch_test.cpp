// watch: the lines of a summary that changed, the build folder a module comes from, and the
// whole loop from a save to new pictures, on a stand-in build whose "compile" copies a module.
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "sim/commands/watch.h"
#include "tests/sim/broken_plugins.h"
#include "tests/sim/sim_test_support.h"

TEST(WatchChanges, TheLinesThatWentAndCame)
{
    struct Case {
        const char*              what;
        std::string              before, after;
        std::vector<std::string> changes;
    } cases[] = {
        {"the same", "a\nb\n", "a\nb\n", {}},
        {"one line changed", "a\nheight 751\nc\n", "a\nheight 752\nc\n", {"- height 751", "+ height 752"}},
        {"a line added", "a\nc\n", "a\nb\nc\n", {"+ b"}},
        {"a line gone", "a\nb\nc\n", "a\nc\n", {"- b"}},
        {"from nothing", "", "a\n", {"+ a"}},
        {"a block moved down", "x\na\nb\n", "a\nb\nx\n", {"- x", "+ x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.changes, ChangedLines(c.before, c.after));
    }
}

TEST(WatchBuild, TheBuildFolderAboveTheModule)
{
    std::string build, source, error;
    ASSERT_TRUE(FindBuildOf(PluginPath(), &build, &source, &error)) << error;
    char resolved[4096];
    ASSERT_NE(nullptr, realpath(AUTOHELI_SOURCE_DIR, resolved));
    EXPECT_EQ(resolved, source);
    EXPECT_EQ(0u, PluginPath().find(build + "/")) << build;

    const std::string folder = FreshFolder("nobuild");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/autoheli.so", "not built here");
    EXPECT_FALSE(FindBuildOf(folder + "/autoheli.so", &build, &source, &error));
    EXPECT_NE(std::string::npos, error.find("was not built by cmake (no CMakeCache.txt in a folder above it)"))
        << error;

    // A copy outside the build folder named, as dist/ holds the DLLs, is not what a rebuild changes.
    WriteFile(folder + "/one.session", "wait 1 frames\n");
    const Outcome outside = RunProgram("watch one.session --plugin autoheli.so --build '" + build + "'", folder);
    EXPECT_EQ(StatusRefused, outside.status);
    EXPECT_EQ(0u, outside.err.find("autoheli-sim watch: autoheli.so is not in the build folder ")) << outside.err;
}

// A stand-in project whose target autoheli copies the module that plugin/choice.txt names to
// plugin/FILE: a save there is a one-line change of the plugin as far as watch can tell.
static void MakeStandInProject(const std::string& folder, const std::string& module,
                               const std::string& file = "autoheli.so")
{
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "/src").c_str(), 0777);
    mkdir((folder + "/src/plugin").c_str(), 0777);
    WriteFile(folder + "/src/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\n"
              "project(stand_in NONE)\n"
              "add_custom_target(autoheli COMMAND ${CMAKE_COMMAND} -D SRC=${CMAKE_SOURCE_DIR} -D "
              "DST=${CMAKE_BINARY_DIR}/plugin/" +
                  file + " -P ${CMAKE_SOURCE_DIR}/copy.cmake)\n");
    WriteFile(folder + "/src/copy.cmake", "file(READ \"${SRC}/plugin/choice.txt\" from)\n"
                                          "string(STRIP \"${from}\" from)\n"
                                          "configure_file(\"${from}\" \"${DST}\" COPYONLY)\n");
    WriteFile(folder + "/src/plugin/choice.txt", module + "\n");
    ASSERT_EQ(0, std::system(("cmake -S '" + folder + "/src' -B '" + folder + "/build' -G Ninja >/dev/null && " +
                              "cmake --build '" + folder + "/build' --target autoheli >/dev/null")
                                 .c_str()));
}

// Polls the file until it holds the text, or the deadline passes: a process of its own writes it.
static bool Holds(const std::string& path, const std::string& text, size_t from = 0)
{
    for (int i = 0; i < 600; ++i) {
        const std::string got = ReadFile(path);
        if (got.size() > from && got.find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

static std::vector<std::string> PartFiles(const std::string& folder)
{
    std::vector<std::string> parts;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).find(".part") != std::string::npos)
                parts.push_back(entry->d_name);
        closedir(dir);
    }
    return parts;
}

// watch of folder/s.session on the stand-in project's plugin/FILE, its output in log.
static pid_t StartWatch(const std::string& folder, const std::string& file, const std::string& log)
{
    const std::string mark = TestMark();
    const pid_t       pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        freopen(log.c_str(), "w", stdout);
        freopen((log + ".err").c_str(), "w", stderr);
        putenv(const_cast<char*>(mark.c_str()));
        execl(SimulatorPath().c_str(), "autoheli-sim", "watch", (folder + "/s.session").c_str(), "--plugin",
              (folder + "/build/plugin/" + file).c_str(), "--out", (folder + "/out").c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

TEST(WatchLoop, ASaveRebuildsRunsAgainAndSaysWhatChanged)
{
    const std::string folder = FreshFolder("loop");
    MakeStandInProject(folder, PluginPath());
    // The troop transport, from 70 units up: it flies at 190, the variant at 191.
    const std::string session = "player 0 0 70\nmarker 900 900 10\npress F10\nwait 50ms\nrelease F10\nwait 250ms\n"
                                "hold NUM5 100ms\nwait 250ms\nhold NUM8 100ms\nwait 250ms\nhold NUM5 100ms\n"
                                "wait 250ms\nsnapshot troops\n";
    WriteFile(folder + "/s.session", session + "expect vehicle 512 flying to marker at height 190\n");
    const std::string log = folder + "/watch.log";
    const pid_t       pid = StartWatch(folder, "autoheli.so", log);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Holds(log, "Pictures, trace and summary: ")) << ReadFile(log) << ReadFile(log + ".err");
    EXPECT_NE(std::string::npos, ReadFile(log).find("  passed  " + folder + "/s.session: 1 expectation met"))
        << ReadFile(log);

    // A save of the plugin: rebuilt, run again, the summary's changed lines, the failure.
    size_t seen = ReadFile(log).size();
    WriteFile(folder + "/src/plugin/choice.txt", std::string(AUTOHELI_VARIANT_PATH) + "\n");
    EXPECT_TRUE(Holds(log, "new pictures", seen)) << ReadFile(log);
    std::string got = ReadFile(log).substr(seen);
    EXPECT_EQ(0u, got.find(folder + "/src/plugin/choice.txt changed\n  rebuilt in ")) << got;
    EXPECT_NE(std::string::npos, got.find("\n    -     seat -1: character 513, s_m_y_valet_01 (0x3B96F23E), flying "
                                          "to (900, 900, 190) at speed 30\n    +     seat -1: character 513, "
                                          "s_m_y_valet_01 (0x3B96F23E), flying to (900, 900, 191) at speed 30\n"))
        << got;
    EXPECT_NE(std::string::npos,
              got.find("  FAILED  " + folder + "/s.session: " + folder +
                       "/s.session:14: expected vehicle 512's pilot flying to the marker at height 190, got vehicle "
                       "512's pilot flying to the marker at (900, 900) at height 191"))
        << got;
    Pixels pixels;
    EXPECT_TRUE(ReadPng(folder + "/out/01-troops.png", &pixels));
    EXPECT_EQ(std::vector<std::string>(), PartFiles(folder + "/out")) << "every picture renamed into place";

    // A save of the session alone: run again, nothing built.
    seen = ReadFile(log).size();
    WriteFile(folder + "/s.session", session + "expect vehicle 512 flying to marker at height 191\n");
    EXPECT_TRUE(Holds(log, "new pictures", seen)) << ReadFile(log);
    got = ReadFile(log).substr(seen);
    EXPECT_EQ(std::string::npos, got.find("rebuilt")) << got;
    EXPECT_NE(std::string::npos, got.find("  passed  " + folder + "/s.session: 1 expectation met")) << got;

    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// On a DLL, each save rebuilds the DLL's target and runs it again in the wine process kept
// warm: a DLL that crashes ends that process, and the next save runs in a new one. Nothing of
// wine outlives watch.
TEST(WatchLoop, ADllRunsAgainAfterEachSaveAndAfterACrash)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const std::string folder = FreshFolder("loop-dll");
    MakeStandInProject(folder, AUTOHELI_DLL_PATH, "autoheli.asi");
    WriteFile(folder + "/s.session", "press F10\nrelease F10\nwait 20 frames\nexpect menu \"自动直升机Mod\"\n");
    const std::string log = folder + "/watch.log";
    const pid_t       pid = StartWatch(folder, "autoheli.asi", log);
    ASSERT_GT(pid, 0);
    const std::string passed = "  passed  " + folder + "/s.session: 1 expectation met";
    EXPECT_TRUE(Holds(log, "Pictures, trace and summary: ")) << ReadFile(log) << ReadFile(log + ".err");
    EXPECT_NE(std::string::npos, ReadFile(log).find(passed)) << ReadFile(log);
    for (const std::string& dll : {BrokenDll(BrokenPluginNamed("null")), std::string(AUTOHELI_DLL_PATH)}) {
        SCOPED_TRACE(dll);
        const size_t seen = ReadFile(log).size();
        WriteFile(folder + "/src/plugin/choice.txt", dll + "\n");
        EXPECT_TRUE(Holds(log, "new pictures", seen)) << ReadFile(log) << ReadFile(log + ".err");
        const std::string got = ReadFile(log).substr(seen);
        EXPECT_NE(std::string::npos, got.find("  rebuilt in ")) << got;
        EXPECT_NE(std::string::npos,
                  got.find(dll == AUTOHELI_DLL_PATH
                               ? passed
                               : "  BROKE   " + folder + "/s.session: the plugin crashed: access violation"))
            << got;
    }
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(NoWineProgramLeft());
}
