// The shipped DLL in the simulator: under wine it gives what the Linux module gives, to the
// byte, and where it cannot run the message says what to do.
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/sim/sim_test_support.h"

static RunResult RunDemo(const std::string& plugin, const std::string& folder)
{
    std::vector<std::string> errors;
    const Session            session = LoadSession(SourcePath("sim/sessions/demo.session"), &errors);
    EXPECT_EQ(std::vector<std::string>(), errors);
    RunOptions options;
    options.plugin = plugin;
    options.outputFolder = folder;
    RunResult   result;
    std::string error;
    EXPECT_EQ(StatusDone, RunSession(session, options, &result, &error)) << plugin << ": " << error;
    return result;
}

// Expected versus got for two text files: the first line where they part.
static void ExpectSameLines(const std::string& expectedPath, const std::string& gotPath)
{
    const std::string expected = ReadFile(expectedPath), got = ReadFile(gotPath);
    if (expected == got)
        return;
    size_t line = 1, start = 0;
    for (size_t i = 0; i < std::min(expected.size(), got.size()) && expected[i] == got[i]; ++i)
        if (expected[i] == '\n')
            ++line, start = i + 1;
    ADD_FAILURE() << gotPath << " parts from " << expectedPath << " at line " << line
                  << "\nexpected: " << expected.substr(start, expected.find('\n', start) - start)
                  << "\n     got: " << got.substr(start, got.find('\n', start) - start);
}

static std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

TEST(DllInSimulator, DemoGivesTheModulesTraceSummaryAndPictures)
{
    const RunResult module = RunDemo(PluginPath(), FreshFolder("module"));
    EXPECT_EQ(std::vector<std::string>(), module.hostErrors);
    ASSERT_EQ(10u, module.pictures.size());
    // Both Windows builds: the one the release ships (make dll-msvc, which make test runs
    // first) and the mingw-w64 one that this build makes.
    const struct {
        const char* build;
        std::string path;
    } dlls[] = {{"Microsoft ABI", AUTOHELI_MSVC_DLL_PATH}, {"mingw-w64", AUTOHELI_DLL_PATH}};
    for (const auto& dll : dlls) {
        SCOPED_TRACE(dll.path);
        struct stat info;
        if (stat(dll.path.c_str(), &info) != 0) {
            ADD_FAILURE() << "the " << dll.build << " DLL " << dll.path << " is missing (make dll-msvc builds it)";
            continue;
        }
        const RunResult got = RunDemo(dll.path, FreshFolder(dll.build[0] == 'M' ? "msvc" : "mingw"));
        EXPECT_EQ(std::vector<std::string>(), got.hostErrors);
        ExpectSameLines(module.tracePath, got.tracePath);
        ExpectSameLines(module.summaryPath, got.summaryPath);
        std::vector<std::string> expected = module.pictures, pictures = got.pictures;
        expected.insert(expected.end(), module.worldViews.begin(), module.worldViews.end());
        pictures.insert(pictures.end(), got.worldViews.begin(), got.worldViews.end());
        ASSERT_EQ(expected.size(), pictures.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(FileName(expected[i]), FileName(pictures[i]));
            EXPECT_TRUE(ReadFile(expected[i]) == ReadFile(pictures[i]))
                << pictures[i] << " is not the same picture as " << expected[i];
        }
    }
}

TEST(DllInSimulator, WhereItCannotRunTheMessageSaysWhatToDo)
{
    const std::string folder = FreshFolder("messages");
    mkdir(folder.c_str(), 0777);
    const std::string session = folder + "/one.session", notes = folder + "/notes.txt", bogus = folder + "/bogus.dll",
                      cut = folder + "/cut.asi";
    // The shipped DLL as a download that stopped partway.
    WriteFile(cut, ReadFile(AUTOHELI_MSVC_DLL_PATH).substr(0, 20000));
    for (const std::string& path : {session, notes, bogus}) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fputs(path == bogus ? "MZ, and nothing a DLL has\n" : "wait 1 frames\n", file);
        std::fclose(file);
    }
    struct Case {
        const char*              environment;
        std::string              plugin;
        std::vector<std::string> mentions;
    } cases[] = {
        {"PATH=/nonexistent", AUTOHELI_DLL_PATH, {"there is no wine on PATH", "install wine", "apt-get install wine"}},
        {"", notes, {"neither a Linux plugin module", ".so", "nor a Windows plugin DLL"}},
        {"", bogus, {"it is no 64-bit Windows DLL"}},
        {"", cut, {"it is a 64-bit Windows DLL cut short: the file has 20000 bytes, its sections end at byte "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string command = "cd '" + folder + "' && " + c.environment + " '" + SimulatorPath() +
                                    "' run one.session --plugin '" + c.plugin + "' >out.txt 2>err.txt";
        const int         status = std::system(command.c_str());
        const std::string err = ReadFile(folder + "/err.txt");
        EXPECT_EQ(2, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(0u, err.find("autoheli-sim run: cannot load " + c.plugin + ": ")) << err;
        for (const std::string& mention : c.mentions)
            EXPECT_NE(std::string::npos, err.find(mention)) << err;
        EXPECT_EQ("", ReadFile(folder + "/out.txt"));
    }
}

TEST(DllInSimulator, CompareHoldsTheShippedDllAgainstTheModule)
{
    const std::string folder = FreshFolder("compare");
    mkdir(folder.c_str(), 0777);
    FILE* file = std::fopen((folder + "/short.session").c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("marker 100 200\npress F10\nrelease F10\nwait 200ms\nhold NUM5 50ms\nwait 200ms\n"
               "hold NUM2 50ms\nwait 200ms\nhold NUM5 50ms\nwait 250ms\n",
               file);
    std::fclose(file);
    const std::string command = "cd '" + folder + "' && '" + SimulatorPath() + "' compare short.session --plugin '" +
                                PluginPath() + "' --plugin '" + AUTOHELI_MSVC_DLL_PATH + "' >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ReadFile(folder + "/err.txt");
    EXPECT_EQ(0u, ReadFile(folder + "/out.txt").find("autoheli-sim compare: the host saw the same from both modules"))
        << ReadFile(folder + "/out.txt");
}

// The plugin installed with a good and a bad ini, on the module and both DLLs: each reads its
// keys from the ini beside it and says so in its log, which the run keeps in its output folder
// and tells in its summary, the same from all three.
TEST(DllInSimulator, AGoodAndABadIniGiveTheSameLogOnTheModuleAndBothDlls)
{
    const std::string folder = FreshFolder("ini");
    mkdir(folder.c_str(), 0777);
    // Each ini's menu and select keys open the menus and send a helicopter; the other ini's do
    // nothing.
    std::vector<std::string> errors;
    const Session            session =
        ParseSession("keys.session",
                     "marker 100 200\npress F9\nrelease F9\nwait 50ms\npress F10\nrelease F10\nwait 200ms\n"
                     "hold ENTER 100ms\nwait 250ms\nhold NUM5 100ms\nwait 250ms\n"
                     "hold ENTER 100ms\nwait 250ms\nhold NUM5 100ms\nwait 250ms\n",
                     &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    const std::string flying = " Police to marker (rope): flying to the marker at (100.0, 200.0), at height "
                               "120.0, in helicopter 512";
    const std::string zhFlying = " 警用飞到标记(绳索)：直升机 512 正飞往标记 (100.0, 200.0)，飞行高度 120.0";
    // Two in the default language, Chinese, one in English.
    const struct {
        const char*              name;
        std::string              ini;
        std::vector<std::string> log;     // from its third line on
        const char*              caption; // of the helicopter menu, as the host was given it
        const char*              running; // the first line's words between the version and the path
    } cases[] = {
        {"good, from Notepad: a byte-order mark and CRLF",
         "\xEF\xBB\xBF; a laptop's keys\r\n[keys]\r\nmenu = F9\r\nup = UP\r\ndown = DOWN\r\nselect = ENTER\r\n"
         "back = BACKSPACE\r\n",
         {"autoheli.ini：已读取 97 字节", "当前生效的按键（菜单键在菜单里也用作返回）：",
          "  menu = F9（autoheli.ini 第 3 行）", "  up = UP（autoheli.ini 第 4 行）",
          "  down = DOWN（autoheli.ini 第 5 行）", "  select = ENTER（autoheli.ini 第 6 行）",
          "  back = BACKSPACE（autoheli.ini 第 7 行）", "菜单语言：zh（默认）", "屏幕分辨率：1280x720",
          "[0.95 秒]" + zhFlying},
         "合力选项 Varnok 3318",
         "，运行位置："},
        {"bad, without a last line end",
         "[keys]\nup = W\nselect = W\nback = END, END\nmenu = 300\njump = F1",
         {"autoheli.ini：已读取 61 字节", "当前生效的按键（菜单键在菜单里也用作返回）：", "  menu = F10（默认）",
          "  up = W（autoheli.ini 第 2 行）", "  down = NUMPAD2（默认）", "  select = NUMPAD5（默认）",
          "  back = NUMPAD0, BACKSPACE（默认）", "菜单语言：zh（默认）",
          "autoheli.ini 第 3 行：W 已经是 up 的键（第 2 行），所以 select 仍用默认的 NUMPAD5",
          "autoheli.ini 第 4 行：back 把 END 写了两次，所以 back 仍用默认的 NUMPAD0, BACKSPACE",
          "autoheli.ini 第 5 行：“300” 不是有效的键码（键码从 1 到 254），所以 menu 仍用默认的 F10",
          "autoheli.ini 第 6 行：“jump” 不是 autoheli 认识的设置，已忽略。设置有 menu、up、down、select、back 和 "
          "language",
          "屏幕分辨率：1280x720", "[1.30 秒]" + zhFlying},
         "合力选项 Varnok 3318",
         "，运行位置："},
        // As a Chinese input method types it: full-width letters, equals sign and space.
        {"english, in full-width forms",
         "［ｍｅｎｕ］\r\nｌａｎｇｕａｇｅ　＝　ｅｎ\r\n",
         {"autoheli.ini: read, 61 bytes", "keys in force (the menu key also goes back):", "  menu = F10 (default)",
          "  up = NUMPAD8 (default)", "  down = NUMPAD2 (default)", "  select = NUMPAD5 (default)",
          "  back = NUMPAD0, BACKSPACE (default)", "menu language: en (autoheli.ini line 2)", "screen size: 1280x720",
          "[1.30 s]" + flying},
         "Options Varnok 3318",
         ", running from "},
    };
    const struct {
        const char* name;
        std::string path;
        const char* start; // of the log's first line, after the version: where it ran from
        const char* end;
    } plugins[] = {
        {"module", PluginPath(), "/", "/autoheli.so"},
        {"msvc", AUTOHELI_MSVC_DLL_PATH, "Z:\\", "\\autoheli.asi"},
        {"mingw", AUTOHELI_DLL_PATH, "Z:\\", "\\autoheli.asi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = folder + "/" + c.name[0] + ".ini";
        WriteFile(ini, c.ini);
        std::string expected;
        for (const std::string& line : c.log)
            expected += line + "\r\n";
        std::string summary, startedByModule;
        for (const auto& plugin : plugins) {
            SCOPED_TRACE(plugin.name);
            RunOptions options;
            options.plugin = plugin.path;
            options.ini = ini;
            options.outputFolder = folder + "/" + c.name[0] + "-" + plugin.name;
            RunResult   result;
            std::string error;
            ASSERT_EQ(StatusDone, RunSession(session, options, &result, &error)) << error;
            ASSERT_EQ(options.outputFolder + "/autoheli.log", result.logPath);
            const std::string log = ReadFile(result.logPath);
            const size_t      second = log.find('\n') + 1;
            const std::string first = log.substr(0, second);
            const std::string from = "\xEF\xBB\xBF"
                                     "autoheli " AUTOHELI_VERSION +
                                     std::string(c.running);
            EXPECT_EQ(0u, first.find(from + plugin.start)) << first;
            EXPECT_NE(std::string::npos, first.find("autoheli-sim-")) << "installed in a folder of its own: " << first;
            EXPECT_EQ(std::string(plugin.end) + "\r\n", first.substr(first.size() - std::strlen(plugin.end) - 2));
            // The local time, from the virtual clock through the DLL's own import too.
            const size_t      third = log.find('\n', second) + 1;
            const std::string started = log.substr(second, third - second);
            if (startedByModule.empty())
                startedByModule = started;
            EXPECT_EQ(startedByModule, started);
            EXPECT_TRUE(SameLines(expected, log.substr(third)));
            EXPECT_NE(std::string::npos, ReadFile(result.tracePath).find("[\"" + std::string(c.caption) + "\"]"))
                << "the helicopter menu's caption " << c.caption;
            if (summary.empty())
                summary = result.summary;
            else
                EXPECT_TRUE(SameLines(summary, result.summary)) << "the module's summary against this one's";
        }
        const size_t heading = summary.find("run with " + ini + " as its autoheli.ini):\n  ");
        ASSERT_NE(std::string::npos, heading) << summary;
        EXPECT_EQ(summary.find('\n', summary.find('\n', heading) + 1), summary.find("\n  " + c.log[0] + "\n", heading))
            << summary;
    }
}

// A player who changes the files beside the plugin while the game runs, on the module and both
// DLLs, whose own file calls then matter: a save that changes the menu key counts within a
// second, with the menu closed; the log deleted is made again at its next line; a log that
// fills up becomes autoheli.old.log, and every file of it begins with the version, the time
// and the settings in force. The three write the same logs, but for the path each runs from.
TEST(DllInSimulator, TheFilesChangedWhileTheGameRunsOnTheModuleAndBothDlls)
{
    const std::string folder = FreshFolder("files");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/f8.ini", "[keys]\nmenu = F8\n[menu]\nlanguage = en\n");
    // Forty lines the log names, one read filling some 4 KB of it.
    std::string bad = "[keys]\nmenu = F8\n";
    for (int i = 0; i < 40; ++i)
        bad += "jump = SPACE ; a line that is no setting, to fill the log\n";
    WriteFile(folder + "/bad.ini", bad + "[menu]\nlanguage = en\n");
    std::string text = "ini " + folder +
                       "/f8.ini\nmarker 100 200\nwait 2 frames\n"
                       "ini " +
                       folder +
                       "/f8.ini\nwait 1100ms\n"
                       "press F8\nrelease F8\nwait 200ms\nhold NUM5 100ms\nwait 250ms\n"
                       "remove autoheli.log\nwait 1100ms\nhold NUM5 100ms\nwait 250ms\n";
    for (int save = 0; save < 16; ++save)
        text += "ini " + folder + "/bad.ini\nwait 1100ms\n";
    std::vector<std::string> errors;
    const Session            session = ParseSession("files.session", text, &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);

    const struct {
        const char* name;
        std::string path;
    } plugins[] = {
        {"module", PluginPath()},
        {"msvc", AUTOHELI_MSVC_DLL_PATH},
        {"mingw", AUTOHELI_DLL_PATH},
    };
    std::string moduleLogs;
    for (const auto& plugin : plugins) {
        SCOPED_TRACE(plugin.name);
        RunOptions options;
        options.plugin = plugin.path;
        options.outputFolder = folder + "/" + plugin.name;
        RunResult   result;
        std::string error;
        ASSERT_EQ(StatusDone, RunSession(session, options, &result, &error)) << error;
        const std::string log = ReadFile(options.outputFolder + "/autoheli.log");
        const std::string old = ReadFile(options.outputFolder + "/autoheli.old.log");
        // The deleted log's second file, full, then the third: each begins as the first did.
        const auto        afterHeader = [](const std::string& file) { return file.substr(file.find('\n') + 1); };
        const std::string started = afterHeader(old).substr(0, afterHeader(old).find('\n') + 1);
        EXPECT_EQ(0u, started.find("started ")) << started;
        EXPECT_EQ(0u, afterHeader(old).find(started + "autoheli.log was deleted while the game ran, so this one was "
                                                      "started\r\nkeys in force (the menu key also goes back):\r\n"
                                                      "  menu = F8 (autoheli.ini line 2)\r\n"))
            << old.substr(0, 600);
        EXPECT_NE(std::string::npos, old.find("] Police to marker (rope): flying to the marker at (100.0, 200.0)"))
            << "the line that made the log again";
        EXPECT_EQ(0u, afterHeader(log).find(started + "this is log 2 of this start: the one before reached 64 KB and "
                                                      "was renamed autoheli.old.log (only the latest old log is "
                                                      "kept)\r\nkeys in force (the menu key also goes back):\r\n"
                                                      "  menu = F8 (autoheli.ini line 2)\r\n"))
            << log.substr(0, 600);
        EXPECT_EQ(afterHeader(log).find('\n'), afterHeader(old).find('\n')) << "the same start time in both";
        // The save that changed the menu key, before the menu opened with it.
        const std::string trace = ReadFile(result.tracePath);
        EXPECT_NE(std::string::npos, trace.find("[\"Auto Helicopter Mod\"]")) << "F8 opened the menu";
        if (moduleLogs.empty())
            moduleLogs = afterHeader(old) + afterHeader(log);
        else
            EXPECT_TRUE(SameLines(moduleLogs, afterHeader(old) + afterHeader(log)))
                << "the module's logs against these";
    }
}
