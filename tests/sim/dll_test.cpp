// The shipped DLL in the simulator: under wine it gives what the Linux module gives, to the
// byte, and where it cannot run the message says what to do.
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/sim/sim_test_support.h"

// Runs sessions through the simulator with the Linux module and with Windows DLLs, and compares
// what comes out. The first test goes through RunDemo, which calls RunSession in this process: the
// module's run is the reference, and each DLL's trace, summary and pictures are held against it.
// The other two tests start the simulator program through a shell and judge its exit status and
// the text it leaves in out.txt and err.txt.
static RunResult RunDemo(const std::string& plugin, const std::string& folder)
{
    std::vector<std::string> errors;
    const Session            session = LoadSession(SourcePath("sim/sessions/demo.session"), &errors);
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function returning
    // RunResult cannot do. After a failure here the caller still gets a result, perhaps an empty
    // one.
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
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the whole path is the
    // name.
    return path.substr(path.find_last_of('/') + 1);
}

TEST(DllInSimulator, DemoGivesTheModulesTraceSummaryAndPictures)
{
    const RunResult module = RunDemo(PluginPath(), FreshFolder("module"));
    EXPECT_EQ(std::vector<std::string>(), module.hostErrors);
    ASSERT_EQ(9u, module.pictures.size());
    // Both Windows builds: the one the release ships (make dll-msvc, which make test runs
    // first) and the mingw-w64 one that this build makes.
    const struct {
        const char* build;
        std::string path;
    } dlls[] = {{"Microsoft ABI", AUTOHELI_MSVC_DLL_PATH}, {"mingw-w64", AUTOHELI_DLL_PATH}};
    for (const auto& dll : dlls) {
        SCOPED_TRACE(dll.path);
        struct stat info;
        // A missing build is a failure, not a skip, and the loop still goes on to the other DLL.
        if (stat(dll.path.c_str(), &info) != 0) {
            ADD_FAILURE() << "the " << dll.build << " DLL " << dll.path << " is missing (make dll-msvc builds it)";
            continue;
        }
        // The capital M tells "Microsoft ABI" from "mingw-w64", so the two runs get folders of
        // their own.
        const RunResult got = RunDemo(dll.path, FreshFolder(dll.build[0] == 'M' ? "msvc" : "mingw"));
        EXPECT_EQ(std::vector<std::string>(), got.hostErrors);
        ExpectSameLines(module.tracePath, got.tracePath);
        ExpectSameLines(module.summaryPath, got.summaryPath);
        std::vector<std::string> expected = module.pictures, pictures = got.pictures;
        // World views go behind the pictures in both lists, so one index walks both kinds.
        expected.insert(expected.end(), module.worldViews.begin(), module.worldViews.end());
        pictures.insert(pictures.end(), got.worldViews.begin(), got.worldViews.end());
        // The loop below indexes both lists by the length of one, so unequal lengths must end the
        // test here.
        ASSERT_EQ(expected.size(), pictures.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(FileName(expected[i]), FileName(pictures[i]));
            // Compared inside EXPECT_TRUE, so a failure prints the paths and not the bytes of two
            // PNG files.
            EXPECT_TRUE(ReadFile(expected[i]) == ReadFile(pictures[i]))
                << pictures[i] << " is not the same picture as " << expected[i];
        }
    }
}

TEST(DllInSimulator, WhereItCannotRunTheMessageSaysWhatToDo)
{
    const std::string folder = FreshFolder("messages");
    mkdir(folder.c_str(), 0777);
    const std::string session = folder + "/one.session", notes = folder + "/notes.txt", bogus = folder + "/bogus.dll";
    for (const std::string& path : {session, notes, bogus}) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fputs(path == bogus ? "MZ, and nothing a DLL has\n" : "wait 1 frames\n", file);
        std::fclose(file);
    }
    // The environment text stands before the command, so the shell sets it for that one run.
    struct Case {
        const char*              environment;
        std::string              plugin;
        std::vector<std::string> mentions;
    } cases[] = {
        {"PATH=/nonexistent", AUTOHELI_DLL_PATH, {"there is no wine on PATH", "install wine", "apt-get install wine"}},
        {"", notes, {"neither a Linux plugin module", ".so", "nor a Windows plugin DLL"}},
        {"", bogus, {"it is no 64-bit Windows DLL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string command = "cd '" + folder + "' && " + c.environment + " '" + SimulatorPath() +
                                    "' run one.session --plugin '" + c.plugin + "' >out.txt 2>err.txt";
        const int         status = std::system(command.c_str());
        const std::string err = ReadFile(folder + "/err.txt");
        // A shell that did not exit normally counts as -1, which cannot pass for the status 2 of a
        // refusal.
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
    // The module is named first and the DLL second; both paths are quoted for the shell.
    const std::string command = "cd '" + folder + "' && '" + SimulatorPath() + "' compare short.session --plugin '" +
                                PluginPath() + "' --plugin '" + AUTOHELI_MSVC_DLL_PATH + "' >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ReadFile(folder + "/err.txt");
    EXPECT_EQ(0u, ReadFile(folder + "/out.txt").find("autoheli-sim compare: the host saw the same from both modules"))
        << ReadFile(folder + "/out.txt");
}
