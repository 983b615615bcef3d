#include "tests/sim/sim_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <png.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

std::string PluginPath()
{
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

std::string FreshFolder(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string              folder =
        testing::TempDir() + "autoheli-sim-" + test->test_suite_name() + "-" + test->name() + "-" + name;
    // A parameterised test's name holds a slash.
    std::replace(folder.begin() + static_cast<long>(testing::TempDir().size()), folder.end(), '/', '-');
    std::system(("rm -rf '" + folder + "'").c_str());
    return folder;
}

std::string ReadFile(const std::string& path)
{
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
    std::sort(names.begin(), names.end());
    return names;
}

TemporaryFolderFor::TemporaryFolderFor(const std::string& folder)
{
    const char* tmpdir = std::getenv("TMPDIR");
    hadOne = tmpdir != nullptr;
    previous = tmpdir ? tmpdir : "";
    mkdir(folder.c_str(), 0777);
    setenv("TMPDIR", folder.c_str(), 1);
}

TemporaryFolderFor::~TemporaryFolderFor()
{
    if (hadOne)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

// AddressSanitizer warns once that it cannot follow the plugin's fiber: a note of the build, not
// of the program, which the tests of what the program says leave out.
static std::string WithoutSanitizerNotes(const std::string& err)
{
    std::string kept;
    for (size_t at = 0; at < err.size();) {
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
    mkdir(folder.c_str(), 0777);
    const std::string command =
        "cd '" + folder + "' && " + environment + " '" + SimulatorPath() + "' " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder + "/out.txt"),
            WithoutSanitizerNotes(ReadFile(folder + "/err.txt"))};
}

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
    EXPECT_EQ(std::vector<std::string>(), errors);
    RunOptions options;
    options.plugin = PluginPath();
    options.outputFolder = folder;
    RunResult   result;
    std::string error;
    EXPECT_EQ(StatusDone, RunSession(session, options, &result, &error)) << error;
    return result;
}

bool ReadPng(const std::string& path, Pixels* pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    pixels->width = static_cast<int>(image.width);
    pixels->height = static_cast<int>(image.height);
    pixels->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels->rgb.data(), 0, nullptr) != 0;
}
