// simhost on Linux: places in modules to functions and source lines, read by llvm-symbolizer
// after a fault, never in its handler. One tool for every file a plugin comes as: a module's
// DWARF, a mingw DLL's DWARF and a clang-cl DLL's PDB alike; run as a child, so that a file
// with broken or missing debug information costs a line of the report, never the simulator.
// Where it names no function, an ELF file's symbol table may.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "simhost/port.h"

extern char** environ;

// [SECTION] The file

static bool ReadAt(FILE* file, long at, void* into, size_t size)
{
    return std::fseek(file, at, SEEK_SET) == 0 && std::fread(into, 1, size, file) == size;
}

// A Windows DLL's debug information counts addresses from the image base it asks for; an ELF
// module's from 0, as its offsets do. 0 for a file that is no DLL.
static uint64_t ImageBase(const std::string& path)
{
    uint64_t base = 0;
    uint32_t peOffset = 0;
    char     start[2] = {};
    FILE*    file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    if (!ReadAt(file, 0, start, 2) || std::memcmp(start, "MZ", 2) != 0 || !ReadAt(file, 0x3C, &peOffset, 4) ||
        !ReadAt(file, static_cast<long>(peOffset) + 24 + 24, &base, 8))
        base = 0;
    std::fclose(file);
    return base;
}

// The name of the function whose code holds offset, from one symbol table; empty if none.
static std::string FunctionIn(FILE* file, const std::vector<Elf64_Shdr>& sections, uint32_t table, uint64_t offset)
{
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != table || section.sh_link >= sections.size())
            continue;
        std::vector<Elf64_Sym> symbols(section.sh_size / sizeof(Elf64_Sym));
        if (!ReadAt(file, static_cast<long>(section.sh_offset), symbols.data(), symbols.size() * sizeof(Elf64_Sym)))
            continue;
        for (const Elf64_Sym& symbol : symbols)
            if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && offset >= symbol.st_value &&
                offset < symbol.st_value + symbol.st_size) {
                char name[512] = {};
                ReadAt(file, static_cast<long>(sections[section.sh_link].sh_offset + symbol.st_name), name,
                       sizeof name - 1);
                return name;
            }
    }
    return "";
}

// The function whose code holds offset in an ELF file, from its symbol table, else its
// dynamic one, as the table names it. Empty when neither says.
static std::string SymbolAt(const std::string& path, uint64_t offset)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    std::string name;
    Elf64_Ehdr  header;
    if (ReadAt(file, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr)) {
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        if (ReadAt(file, static_cast<long>(header.e_shoff), sections.data(), sections.size() * sizeof(Elf64_Shdr)))
            for (uint32_t table : {SHT_SYMTAB, SHT_DYNSYM})
                if (name.empty())
                    name = FunctionIn(file, sections, table, offset);
    }
    std::fclose(file);
    return name;
}

// [SECTION] The symbolizer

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

// Per address: a function's line, then its file, line and column, then an empty line.
static void ReadPlaces(const std::string& output, std::vector<SimSourcePlace>* places)
{
    size_t at = 0;
    for (SimSourcePlace& place : *places) {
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
            place.file = file.substr(0, lineColon);
            place.line = std::atoi(file.c_str() + lineColon + 1);
        }
        if (at == std::string::npos)
            break;
    }
}

std::vector<SimSourcePlace> PlatformSourcePlaces(const std::string& path, const std::vector<uint64_t>& offsets)
{
    std::vector<SimSourcePlace> places(offsets.size());
    if (offsets.empty() || path.find('/') == std::string::npos)
        return places; // a file known by its name alone cannot be read
    const uint64_t           base = ImageBase(path);
    std::vector<std::string> arguments{"--obj=" + path, "--functions=linkage", "--demangle", "--no-inlines"};
    for (uint64_t offset : offsets) {
        char address[24];
        std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(base + offset));
        arguments.push_back(address);
    }
    std::string output;
    if (RunSymbolizer(arguments, &output))
        ReadPlaces(output, &places);
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].function.empty() && base == 0)
            places[i].function = SymbolAt(path, offsets[i]);
    return places;
}
