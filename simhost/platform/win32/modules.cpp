// simhost on Windows: the plugin is the shipped DLL, loaded with LoadLibrary as the game's
// loader would. The plugin reads its clock through its own import of KERNEL32!GetTickCount,
// which is pointed at the virtual clock when the module registers its script, and so are its
// imports that end the process, where a program catches the plugin's faults (win32.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

// DbgHelp's header needs the types of windows.h, which win32.h brings, before it.
// clang-format off
#include "simhost/platform/win32/win32.h"
#include <dbghelp.h>
// clang-format on

// [SECTION] Modules

// [SECTION] The host

static PlatformHost Host;

void PlatformConnect(const PlatformHost& host)
{
    Host = host;
}

const PlatformHost& Win32Host()
{
    return Host;
}

static DWORD WINAPI VirtualTickCount()
{
    return Host.readClock();
}

static void WINAPI VirtualLocalTime(LPSYSTEMTIME time)
{
    const SimLocalTime local = SimLocalTimeAt(Host.peekClock());
    *time = {local.year, local.month,  local.dayOfWeek, local.day,
             local.hour, local.minute, local.second,    local.milliseconds};
}

static void* LastLoaded = nullptr; // and the one that registered its script, which InPlugin asks for
static void* Adopted = nullptr;

void* Win32PluginModule()
{
    return Adopted ? Adopted : LastLoaded;
}

void* PlatformLoadModule(const char* path, std::string* error)
{
    HMODULE module = LoadLibraryA(path);
    if (!module)
        *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    LastLoaded = module;
    return module;
}

void PlatformUnloadModule(void* module)
{
    FreeLibrary(static_cast<HMODULE>(module));
    LastLoaded = Adopted = nullptr;
}

void PlatformAbandonModule(void* module)
{
    (void)module; // FreeLibrary would run its detach
    LastLoaded = Adopted = nullptr;
}

static const IMAGE_NT_HEADERS* NtHeaders(void* module)
{
    const auto base = static_cast<const BYTE*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// The loader's way in: the module's entry point, which runs the runtime's start-up for the
// reason and then DllMain.
int PlatformCallEntry(void* module, uint32_t reason)
{
    typedef BOOL(WINAPI * EntryPoint)(HINSTANCE, DWORD, LPVOID);
    const DWORD entry = NtHeaders(module)->OptionalHeader.AddressOfEntryPoint;
    const auto  call = reinterpret_cast<EntryPoint>(static_cast<BYTE*>(module) + entry);
    return call(static_cast<HINSTANCE>(module), reason, nullptr);
}

// Where one of the module's imports is pointed instead; null to leave it.
static ULONG_PTR Instead(const char* module, const char* function)
{
    if (_stricmp(module, "KERNEL32.dll") == 0 && std::strcmp(function, "GetTickCount") == 0)
        return reinterpret_cast<ULONG_PTR>(&VirtualTickCount);
    if (_stricmp(module, "KERNEL32.dll") == 0 && std::strcmp(function, "GetLocalTime") == 0)
        return reinterpret_cast<ULONG_PTR>(&VirtualLocalTime);
    if (void* wait = Win32WaitReplacement(module, function))
        return reinterpret_cast<ULONG_PTR>(wait);
    return reinterpret_cast<ULONG_PTR>(Win32ExitReplacement(module, function));
}

// Points the module's imports of GetTickCount and GetLocalTime from KERNEL32.dll at the virtual
// clock, and those that end the process at the catcher's. A script registered without a module
// (a test's own) has no imports to point; a plugin that never reads the local time has no
// import of it.
void PlatformAdoptModule(void* module)
{
    if (!module)
        return;
    Adopted = module;
    const auto                  base = static_cast<BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& imports = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        Host.recordError("the registering module has no imports: its clock cannot be set");
        return;
    }
    bool tickCount = false;
    for (auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        const char* const from = reinterpret_cast<const char*>(base + descriptor->Name);
        auto              names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto              slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto      byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char*     name = reinterpret_cast<const char*>(byName->Name);
            const ULONG_PTR instead = Instead(from, name);
            tickCount = tickCount || instead == reinterpret_cast<ULONG_PTR>(&VirtualTickCount);
            if (instead == 0)
                continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = instead;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
    if (!tickCount)
        Host.recordError("the registering module does not import GetTickCount from KERNEL32.dll by name");
}

// Nothing here allocates: a fault may have come with the heap's lock held.
bool PlatformModuleOf(uintptr_t address, char* path, size_t room, uint64_t* offset)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(address), &module))
        return false;
    const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(room));
    path[length < room ? length : room - 1] = '\0';
    *offset = address - reinterpret_cast<uintptr_t>(module);
    return true;
}

// No symbolizer runs here: places are named by module and offset.
// From the module's debug information, by DbgHelp: a PDB beside a Microsoft-ABI DLL, and, where
// the system's DbgHelp reads it (wine's does), the DWARF a mingw-w64 build carries. The module
// is read from its file, mapped or not, at a base of its own.
std::vector<SimSourcePlace> PlatformSourcePlaces(const std::string& path, const std::vector<uint64_t>& offsets)
{
    std::vector<SimSourcePlace> places(offsets.size());
    const HANDLE                process = GetCurrentProcess();
    static bool                 started = false;
    if (!started) {
        SymSetOptions(SYMOPT_LOAD_LINES | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
        started = SymInitialize(process, nullptr, FALSE);
    }
    const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    SymSetSearchPath(process, folder.empty() ? "." : folder.c_str());
    constexpr DWORD64 Base = 0x10000000;
    if (!started || !SymLoadModuleEx(process, nullptr, path.c_str(), nullptr, Base, 0, nullptr, 0))
        return places;
    for (size_t i = 0; i < offsets.size(); ++i) {
        alignas(SYMBOL_INFO) char room[sizeof(SYMBOL_INFO) + 512] = {};
        SYMBOL_INFO*              symbol = reinterpret_cast<SYMBOL_INFO*>(room);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 511;
        DWORD64 displacement = 0;
        if (SymFromAddr(process, Base + offsets[i], &displacement, symbol))
            places[i].function = symbol->Name;
        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof line;
        DWORD column = 0;
        if (SymGetLineFromAddr64(process, Base + offsets[i], &column, &line)) {
            places[i].file = line.FileName;
            for (char& c : places[i].file)
                c = c == '\\' ? '/' : c;
            places[i].line = static_cast<int>(line.LineNumber);
        }
    }
    SymUnloadModule64(process, Base);
    return places;
}

int PlatformOpenHandles()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return static_cast<int>(count);
    // Wine answers 0 above. A new handle takes the lowest free slot, and handles left open
    // fill the lowest slots first, so the slot of a probe moves whenever one leaks.
    HANDLE    probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const int slot = static_cast<int>(reinterpret_cast<uintptr_t>(probe) / 4);
    CloseHandle(probe);
    return slot;
}

std::string PlatformProgramFolder()
{
    char        path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length == sizeof path)
        return "";
    const std::string program(path, length);
    return program.substr(0, program.find_last_of("\\/") + 1);
}

// TerminateProcess rather than ExitProcess, which would run every DLL's detach, the plugin's too.
void PlatformEndProcess(int status)
{
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) // it does not come back; the compiler is not told so
        Sleep(INFINITE);
}

bool PlatformIsFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
