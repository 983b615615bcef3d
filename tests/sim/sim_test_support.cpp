/*
 * Gives the simulator's tests their common ground: folders and files to work in, ways to run a
 * session, and comparisons of what came out. A test usually takes a path from FreshFolder, runs a
 * session in this process with RunText or the whole program with RunProgram, and then reads the
 * results back with ReadFile, FolderEntries or ReadPng. Failures inside the helpers are reported
 * through gtest, so several of them work only while a test is running. The parts that differ
 * between Windows and Linux sit behind conditional blocks with the same signatures.
 */
#include "tests/sim/sim_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "sim/system/system.h"

// The Windows build of the suite reads pictures with stb_image, which it has for writing them;
// the Linux build with libpng, as its simulator writes them.
#if defined(_WIN32)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#else
#include <png.h>
#include <sys/wait.h>
#endif

std::string PluginPath()
{
    // A macro, so the path is fixed when the suite is compiled.
    return AUTOHELI_PLUGIN_PATH;
}

std::string SimulatorPath()
{
    return AUTOHELI_SIM_PATH;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(AUTOHELI_SOURCE_DIR) + "/" + relative;
}

// The folder and all in it, hidden files too.
static void RemoveTree(const std::string& folder)
{
    // A folder that does not exist gives null here, so the loop is skipped and a first run needs
    // no special case.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name, path = folder + "/" + name;
            struct stat       info;
            // Without the skip of "." and ".." the recursion would enter the same folder again and
            // then climb into its parent.
            if (name == "." || name == ".." || stat(path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                RemoveTree(path);
            else
                std::remove(path.c_str());
        }
        closedir(dir);
    }
    // Comes last, so that the folder has been emptied by the time it is removed.
    RemoveFolder(folder);
}

// Returns a path and leaves nothing there: the folder is removed but not made, so the caller or
// the run must make it. It needs a running test, because current_test_info is null outside one.
// Asking twice for the same name within a test gives the same path and wipes what the first use
// left.
std::string FreshFolder(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string              folder =
        testing::TempDir() + "autoheli-sim-" + test->test_suite_name() + "-" + test->name() + "-" + name;
    // A parameterised test's name holds a slash; Windows' own temporary folder is written with
    // backslashes, where the simulator writes paths with slashes.
    std::replace(folder.begin() + static_cast<long>(testing::TempDir().size()), folder.end(), '/', '-');
    std::replace(folder.begin(), folder.end(), '\\', '/');
    RemoveTree(folder);
    return folder;
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps \r\n as it is on Windows. A file that cannot be opened reads as an empty
    // string, so a test that must tell missing from empty needs Exists.
    std::ifstream      file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir gives names in no fixed order, so they are sorted to let tests compare whole lists.
    // A missing folder gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// Where the system looks for its temporary folder: TMPDIR on Linux, TMP first on Windows.
#if defined(_WIN32)
constexpr const char* TemporaryVariable = "TMP";
static void           SetVariable(const char* name, const std::string& value)
{
    _putenv_s(name, value.c_str()); // an empty value removes it
}
#else
constexpr const char* TemporaryVariable = "TMPDIR";
static void           SetVariable(const char* name, const std::string& value)
{
    // setenv with an empty value would leave the variable set but empty. Removing it gives the
    // same result as _putenv_s on Windows.
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}
#endif

TemporaryFolderFor::TemporaryFolderFor(const std::string& folder)
{
    const char* tmpdir = std::getenv(TemporaryVariable);
    hadOne = tmpdir != nullptr;
    // Copied into a string before SetVariable runs, since changing the environment may invalidate
    // the pointer from getenv.
    previous = tmpdir ? tmpdir : "";
    MakeOneFolder(folder.c_str());
    SetVariable(TemporaryVariable, folder);
}

TemporaryFolderFor::~TemporaryFolderFor()
{
    // If there was no variable before, the empty value removes it again.
    SetVariable(TemporaryVariable, hadOne ? previous : "");
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // ASSERT returns from this function alone, so the calling test is marked as failed but goes
    // on. It also requires that the function return void.
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

#if !defined(_WIN32) // the Windows suite runs the simulator in its own process alone
// AddressSanitizer warns once that it cannot follow the plugin's fiber: a note of the build, not
// of the program, which the tests of what the program says leave out.
static std::string WithoutSanitizerNotes(const std::string& err)
{
    std::string kept;
    for (size_t at = 0; at < err.size();) {
        // The end lies one past the newline, so each line keeps its own. For "ab\ncd" the ends are
        // 3 and then 5: the second find gives npos, which min brings down to the last index, 4.
        // The loop is not entered for empty text, so size() - 1 cannot wrap.
        const size_t      end = std::min(err.find('\n', at), err.size() - 1) + 1;
        const std::string line = err.substr(at, end - at);
        if (!(line.rfind("==", 0) == 0 &&
              line.find("WARNING: ASan doesn't fully support makecontext/swapcontext") != std::string::npos))
            kept += line;
        at = end;
    }
    return kept;
}

Outcome RunProgram(const std::string& arguments, const std::string& folder, const std::string& environment)
{
    MakeOneFolder(folder.c_str());
    // The environment goes in front of the program as shell assignments, so it holds for this one
    // command. The cd comes first, so out.txt and err.txt land in folder, and a relative path to
    // the simulator would be looked up from there.
    const std::string command =
        "cd '" + folder + "' && " + environment + " '" + SimulatorPath() + "' " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // A status of -1 means that the shell itself did not exit normally, so there was no exit code
    // to read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder + "/out.txt"),
            WithoutSanitizerNotes(ReadFile(folder + "/err.txt"))};
}
#endif

testing::AssertionResult SameLines(const std::string& expected, const std::string& got)
{
    std::istringstream a(expected), b(got);
    std::string        lineA, lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB)
            return testing::AssertionSuccess();
        if (moreA != moreB || lineA != lineB)
            return testing::AssertionFailure() << "line " << line << ": expected " << (moreA ? lineA : "(the end)")
                                               << "\n   got " << (moreB ? lineB : "(the end)");
    }
}

RunResult RunText(const std::string& text, const std::string& folder)
{
    std::vector<std::string> errors;
    const Session            session = ParseSession("test.session", text, &errors);
    // EXPECT and not ASSERT, because this function returns a value. After a parse error the run
    // still goes ahead with the steps that were read, but the test has already failed.
    EXPECT_EQ(std::vector<std::string>(), errors);
    RunOptions options;
    options.plugin = PluginPath();
    options.outputFolder = folder;
    RunResult   result;
    std::string error;
    EXPECT_EQ(StatusDone, RunSession(session, options, &result, &error)) << error;
    return result;
}

#if defined(_WIN32)
bool ReadPng(const std::string& path, Pixels* pixels)
{
    int            channels = 0;
    // The final 3 makes the loader convert to three channels whatever the file holds, which the
    // size computed below relies on. The file's own count goes to channels and is not used.
    unsigned char* rgb = stbi_load(path.c_str(), &pixels->width, &pixels->height, &channels, 3);
    if (!rgb)
        return false;
    pixels->rgb.assign(rgb, rgb + static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * 3);
    // The loader allocated this buffer, so it must be released once its bytes are copied.
    stbi_image_free(rgb);
    return true;
}
#else
bool ReadPng(const std::string& path, Pixels* pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read and before PNG_IMAGE_SIZE, which computes the size from it.
    // Asking for RGB makes libpng convert to three bytes a pixel, the layout Pixels::At expects.
    image.format = PNG_FORMAT_RGB;
    pixels->width = static_cast<int>(image.width);
    pixels->height = static_cast<int>(image.height);
    pixels->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels->rgb.data(), 0, nullptr) != 0;
}
#endif
