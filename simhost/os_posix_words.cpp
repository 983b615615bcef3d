// simhost on Linux: a fatal signal and a place in the plugin in words, the function read from
// the ELF file's symbols.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <string>
#include <vector>

#include "simhost/os.h"
#include "simhost/os_posix.h"
#include "simhost/simhost_internal.h"

std::string PlatformSignalWords(const PlatformFault& fault)
{
    switch (fault.signal) {
    case SIGSEGV:
        if (fault.stackOverflow)
            return "stack overflow (a segmentation fault just past the end of the stack)";
        if (fault.code == SI_KERNEL)
            return "segmentation fault, at an address no program may use (a general protection fault)";
        return "segmentation fault, " + SimAccessWords(fault.access, fault.address);
    case SIGBUS: return "bus error, " + SimAccessWords(fault.access, fault.address);
    case SIGILL: return "illegal instruction (SIGILL)";
    case SIGFPE:
        return fault.code == FPE_INTDIV   ? "arithmetic error: an integer division by zero (SIGFPE)"
               : fault.code == FPE_INTOVF ? "arithmetic error: an integer overflow (SIGFPE)"
                                          : "arithmetic error (SIGFPE)";
    case SIGABRT: return SimAbortWords();
    default: return "signal " + std::to_string(fault.signal);
    }
}

static bool ReadAt(FILE* file, long at, void* into, size_t size)
{
    return std::fseek(file, at, SEEK_SET) == 0 && std::fread(into, 1, size, file) == size;
}

// The name of the function whose code holds offset, from one symbol table; empty if none.
static std::string FunctionIn(FILE* file, const std::vector<Elf64_Shdr>& sections, uint32_t table, uintptr_t offset)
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

// The function's name is what a reader looks for: "Recurse(int) [clone .localalias]" is
// Recurse(int), and a long list of parameters is shortened.
static std::string Readable(const std::string& symbol)
{
    if (symbol.empty())
        return "";
    int         status = 0;
    char*       demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    std::string name = demangled ? demangled : symbol;
    std::free(demangled);
    name = name.substr(0, name.find(" [clone"));
    const size_t open = name.find('(');
    if (open != std::string::npos && name.size() - open > 24)
        name = name.substr(0, open) + "(...)";
    return name;
}

// The function whose code holds offset in an ELF file, from its symbol table, else its
// dynamic one. Empty when neither says.
static std::string SymbolAt(const std::string& path, uintptr_t offset)
{
    if (path.empty())
        return "";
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
    return name.empty() ? "" : Readable(name);
}

// The file that holds an address and the offset in it; an empty path for none.
struct ModulePlace {
    std::string path; // to read it from
    std::string file; // as a report names it
    uintptr_t   offset = 0;
};

static ModulePlace ModuleOf(uintptr_t address)
{
    Dl_info   info;
    link_map* map = nullptr;
    if (!address ||
        !dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return {};
    const std::string path = map->l_name && *map->l_name ? map->l_name : "/proc/self/exe";
    const std::string file = path == "/proc/self/exe" && info.dli_fname ? info.dli_fname : path;
    return {path, file.substr(file.find_last_of('/') + 1), address - map->l_addr};
}

// Each address in words, the first where something happened, the rest return addresses, whose
// call is the instruction before. One run of the symbolizer per file.
static std::vector<std::string> PlacesWords(const uintptr_t* addresses, int count)
{
    std::vector<ModulePlace> modules;
    for (int i = 0; i < count; ++i)
        modules.push_back(ModuleOf(addresses[i]));
    std::vector<SimSourcePlace> places(modules.size());
    for (size_t i = 0; i < modules.size(); ++i) {
        if (modules[i].path.empty() || !places[i].function.empty())
            continue;
        std::vector<size_t>   same;
        std::vector<uint64_t> offsets;
        for (size_t j = i; j < modules.size(); ++j)
            if (modules[j].path == modules[i].path) {
                same.push_back(j);
                offsets.push_back(modules[j].offset - (j > 0 ? 1 : 0));
            }
        const std::vector<SimSourcePlace> found = SimSourcePlaces(modules[i].path, offsets);
        for (size_t k = 0; k < same.size(); ++k) {
            places[same[k]] = found[k];
            const std::string& function = found[k].function;
            places[same[k]].function = Readable(function.empty() ? SymbolAt(modules[i].path, offsets[k]) : function);
        }
    }
    std::vector<std::string> words;
    for (size_t i = 0; i < modules.size(); ++i)
        words.push_back(modules[i].path.empty()
                            ? ""
                            : SimPlaceWords(SimOffsetWords(modules[i].file, modules[i].offset), places[i]));
    return words;
}

std::string PlatformAddressWords(uintptr_t address)
{
    return PlacesWords(&address, 1)[0];
}

std::vector<std::string> PlatformChainWords(const PlatformFault& fault)
{
    int shown = 0; // up to the outermost frame of the plugin's: what runs it is the host's
    for (int i = 0; i < fault.chainLength; ++i)
        if (PosixInPluginCode(fault.chain[i]))
            shown = i + 1;
    return PlacesWords(fault.chain, shown);
}
