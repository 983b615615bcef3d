// simhost on Linux: the plugin is a shared object opened with dlopen (a program that runs
// Windows DLLs under wine sets a loader of its own), whose clock is this host's GetTickCount.
// Where its code lies is noted at the load, so that the guards can tell the plugin's code from
// the host's; the process's files and its end are here too.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "simhost/platform/posix/posix.h"
#include "simhost/platform/posix/sanitizers.h"
#include "simhost/simhost_internal.h"

// [SECTION] The host

static PlatformHost Host;

void PlatformConnect(const PlatformHost& host)
{
    Host = host;
}

const PlatformHost& PosixHost()
{
    return Host;
}

extern "C" DWORD GetTickCount()
{
    return Host.readClock();
}

extern "C" void GetLocalTime(SYSTEMTIME* time)
{
    const SimLocalTime local = SimLocalTimeAt(Host.peekClock());
    *time = {local.year, local.month,  local.dayOfWeek, local.day,
             local.hour, local.minute, local.second,    local.milliseconds};
}

// [SECTION] Where the plugin's code lies

typedef BOOL (*EntryPoint)(HINSTANCE module, DWORD reason, void* reserved);

// A time limit takes the plugin out only while its own code runs, never inside the host's (an
// allocation, a host operation half answered).
struct CodeRange {
    uintptr_t begin, end;
};
constexpr int    MaxCodeRanges = 4;
static CodeRange PluginCode[MaxCodeRanges];
static int       PluginCodeRanges = 0;

static int NoteCodeRanges(dl_phdr_info* info, size_t, void* map)
{
    const link_map* module = static_cast<const link_map*>(map);
    if (info->dlpi_addr != module->l_addr || std::strcmp(info->dlpi_name, module->l_name) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && PluginCodeRanges < MaxCodeRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
            PluginCode[PluginCodeRanges++] = {info->dlpi_addr + segment.p_vaddr,
                                              info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    }
    return 1;
}

// Set while dlopen or dlclose runs: the plugin's static constructors and destructors run
// inside, under the loader's lock.
static volatile std::sig_atomic_t LoaderRuns = 0;

int PosixLoaderRuns()
{
    return LoaderRuns;
}

void PosixLoaderLeft()
{
    LoaderRuns = 0;
}

bool PosixInPluginCode(uintptr_t address)
{
    for (int i = 0; i < PluginCodeRanges; ++i)
        if (address >= PluginCode[i].begin && address < PluginCode[i].end)
            return true;
    return false;
}

// [SECTION] Modules

void* PlatformLoadModule(const char* path, std::string* error)
{
    LoaderRuns = 1;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    LoaderRuns = 0;
    if (!module) {
        *error = dlerror();
        return nullptr;
    }
    if (!dlsym(module, "DllMain")) {
        *error = std::string(path) + " has no DllMain";
        dlclose(module);
        return nullptr;
    }
    PluginCodeRanges = 0;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0)
        dl_iterate_phdr(NoteCodeRanges, map);
    PlatformCallEntry(module, DLL_PROCESS_ATTACH);
    return module;
}

// Its static destructors run inside dlclose, where a fault in them is the plugin's as any
// other: the code stays known as its own until dlclose is over.
void PlatformUnloadModule(void* module)
{
    PlatformCallEntry(module, DLL_PROCESS_DETACH);
    LoaderRuns = 2;
    dlclose(module);
    LoaderRuns = 0;
    PluginCodeRanges = 0;
}

// dlclose would run the module's finalisers, which are the plugin's code too.
void PlatformAbandonModule(void* module)
{
    (void)module;
    PluginCodeRanges = 0;
}

int PlatformCallEntry(void* module, uint32_t reason)
{
    const auto entry = reinterpret_cast<EntryPoint>(dlsym(module, "DllMain"));
    return entry(static_cast<HINSTANCE>(module), reason, nullptr);
}

void PlatformAdoptModule(void* module)
{
    (void)module; // GetTickCount above already reads the virtual clock
}

// [SECTION] Places

struct ModuleSearch {
    uintptr_t   address;
    const char* name;
    uintptr_t   base;
};

static int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search->address >= begin && search->address < begin + segment.p_memsz) {
            search->name = info->dlpi_name;
            search->base = info->dlpi_addr;
            return 1;
        }
    }
    return 0;
}

// The program itself has no name in the loader's list: its path is read from /proc.
bool PlatformModuleOf(uintptr_t address, char* path, size_t room, uint64_t* offset)
{
    ModuleSearch search{address, nullptr, 0};
    dl_iterate_phdr(FindModule, &search); // its lock is one a thread may take again
    if (!search.name)
        return false;
    if (*search.name) {
        SimCopyText(path, room, search.name);
    } else {
        const ssize_t length = readlink("/proc/self/exe", path, room - 1);
        path[length > 0 ? length : 0] = '\0';
    }
    *offset = address - search.base;
    return true;
}

// [SECTION] The process

int PlatformOpenHandles()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds))
            count += entry->d_name[0] != '.';
        closedir(fds);
        --count; // the directory stream itself
    }
    return count;
}

std::string PlatformProgramFolder()
{
    char          executable[4096];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return "";
    const std::string path(executable, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

bool PlatformIsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
