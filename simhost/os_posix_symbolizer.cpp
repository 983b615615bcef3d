// simhost on Linux: addresses to functions and source lines, read by llvm-symbolizer after a
// fault, never in its handler. One tool for every file a plugin comes as: a module's DWARF, a
// mingw DLL's DWARF and a clang-cl DLL's PDB alike; run as a child, so that a file with broken
// or missing debug information costs a line of the report, never the simulator.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "simhost/simhost_internal.h"

extern char** environ;

// The symbolizer of the LLVM this machine has, else any; empty for none.
static std::string Symbolizer()
{
    const char* const path = std::getenv("PATH");
    std::string       folders = path ? path : "/usr/bin:/bin";
    for (const char* name : {"llvm-symbolizer-14", "llvm-symbolizer"}) {
        for (size_t at = 0; at <= folders.size();) {
            const size_t      end = std::min(folders.find(':', at), folders.size());
            const std::string candidate = folders.substr(at, end - at) + "/" + name;
            if (end > at && access(candidate.c_str(), X_OK) == 0)
                return candidate;
            at = end + 1;
        }
    }
    return "";
}

// What the symbolizer prints for arguments, with its standard error discarded.
static bool RunSymbolizer(const std::vector<std::string>& arguments, std::string* output)
{
    static const std::string program = Symbolizer();
    int                      pipeEnds[2];
    if (program.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t     pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t count; !failed && ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || errno == EINTR);)
        if (count > 0)
            output->append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    while (!failed && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !failed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "tests/x.cpp" for a file below the working folder, the file as the debug information names
// it otherwise.
static std::string Shorter(const std::string& file)
{
    char here[4096];
    if (!getcwd(here, sizeof here))
        return file;
    const std::string folder = std::string(here) + "/";
    return file.compare(0, folder.size(), folder) == 0 ? file.substr(folder.size()) : file;
}

std::vector<SimSourcePlace> SimSourcePlaces(const std::string& path, const std::vector<uint64_t>& addresses)
{
    std::vector<SimSourcePlace> places(addresses.size());
    std::vector<std::string>    arguments{"--obj=" + path, "--functions=linkage", "--demangle", "--no-inlines"};
    for (uint64_t address : addresses)
        arguments.push_back(SimFormatHex(address));
    std::string output;
    if (addresses.empty() || !RunSymbolizer(arguments, &output))
        return places;
    // A function's line, then its file, line and column, then an empty line, per address.
    size_t at = 0;
    for (SimSourcePlace& place : places) {
        const size_t functionEnd = output.find('\n', at);
        const size_t fileEnd = functionEnd == std::string::npos ? functionEnd : output.find('\n', functionEnd + 1);
        if (fileEnd == std::string::npos)
            break;
        const std::string function = output.substr(at, functionEnd - at);
        const std::string file = output.substr(functionEnd + 1, fileEnd - functionEnd - 1);
        at = output.find_first_not_of('\n', fileEnd);
        if (function != "??")
            place.function = function;
        const size_t lineColon = file.rfind(':', file.rfind(':') - 1);
        if (file.compare(0, 2, "??") != 0 && lineColon != std::string::npos && lineColon > 0) {
            place.file = Shorter(file.substr(0, lineColon));
            place.line = std::atoi(file.c_str() + lineColon + 1);
        }
        if (at == std::string::npos)
            break;
    }
    return places;
}
