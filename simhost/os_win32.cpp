// simhost on Windows: the plugin is the shipped DLL, loaded with LoadLibrary as the game's
// loader would, and the script runs on a Win32 fiber. The plugin reads its clock through
// its own import of KERNEL32!GetTickCount, which is pointed at the virtual clock when the
// module registers its script.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "simhost/os.h"
#include "simhost/simhost_internal.h"

// [SECTION] Modules

static DWORD WINAPI VirtualTickCount()
{
    return SimPluginClockRead();
}

static void WINAPI VirtualLocalTime(LPSYSTEMTIME time)
{
    const SimLocalTime local = SimLocalTimeAt(SimPluginClockPeek());
    *time = {local.year, local.month,  local.dayOfWeek, local.day,
             local.hour, local.minute, local.second,    local.milliseconds};
}

void* PlatformLoadModule(const char* path, std::string* error)
{
    HMODULE module = LoadLibraryA(path);
    if (!module)
        *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return module;
}

void PlatformUnloadModule(void* module)
{
    FreeLibrary(static_cast<HMODULE>(module));
}

void PlatformAbandonModule(void* module)
{
    (void)module; // FreeLibrary would run its detach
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

// Points the module's imports of GetTickCount and GetLocalTime from KERNEL32.dll at the virtual
// clock. A script registered without a module (a test's own) has no imports to point; a plugin
// that never reads the local time has no import of it.
void PlatformAdoptModule(void* module)
{
    if (!module)
        return;
    const auto                  base = static_cast<BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& imports = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        SimRecordError("the registering module has no imports: its clock cannot be set");
        return;
    }
    bool tickCount = false;
    for (auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "KERNEL32.dll") != 0)
            continue;
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto  byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            ULONG_PTR   virtualOne = 0;
            if (std::strcmp(name, "GetTickCount") == 0)
                virtualOne = reinterpret_cast<ULONG_PTR>(&VirtualTickCount), tickCount = true;
            else if (std::strcmp(name, "GetLocalTime") == 0)
                virtualOne = reinterpret_cast<ULONG_PTR>(&VirtualLocalTime);
            if (virtualOne == 0)
                continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = virtualOne;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
    if (!tickCount)
        SimRecordError("the registering module does not import GetTickCount from KERNEL32.dll by name");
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

// [SECTION] Fiber

static void* HostFiber = nullptr;
static void* ScriptFiber = nullptr;
static void (*ScriptEntryPoint)() = nullptr;
static thread_local bool RunningScript = false;

static void WINAPI FiberMain(void*)
{
    ScriptEntryPoint();
    SimScriptReturned();
    for (;;)
        SwitchToFiber(HostFiber);
}

void FiberCreate(void (*entry)())
{
    ScriptEntryPoint = entry;
    ScriptFiber = CreateFiber(1 << 20, FiberMain, nullptr);
    if (!ScriptFiber)
        SimRecordError("CreateFiber failed with error " + std::to_string(GetLastError()));
}

bool FiberExists()
{
    return ScriptFiber != nullptr;
}

void FiberResume()
{
    if (!ScriptFiber)
        return;
    HostFiber = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    RunningScript = true;
    SwitchToFiber(ScriptFiber);
    RunningScript = false;
}

void FiberYield()
{
    SwitchToFiber(HostFiber);
}

void FiberDelete()
{
    if (!ScriptFiber)
        return;
    DeleteFiber(ScriptFiber);
    ScriptFiber = nullptr;
}

bool FiberIsCurrent()
{
    return RunningScript;
}

// [SECTION] Guards

// A Windows host runs the plugin straight: a fault ends the program, as it would the game.
// The simulator, which reports faults, runs on Linux; there a DLL's faults come from its wine
// half (winebridge/wine_half.cpp).
static thread_local int GuardDepth = 0;

bool PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals,
                   PlatformFault* fault)
{
    (void)limitMs, (void)catchSignals, (void)fault;
    ++GuardDepth;
    call(context);
    --GuardDepth;
    return true;
}

void PlatformLeaveGuard()
{
    std::fputs("simhost: the plugin broke, and a Windows host cannot take control back from it\n", stderr);
    std::abort();
}

bool PlatformInGuard()
{
    return GuardDepth > 0;
}

bool PlatformOverdue()
{
    return false;
}

void PlatformCutShort() {}

void PlatformStopSoon(uint32_t) {}

bool PlatformWasCutShort()
{
    return false;
}

std::string PlatformSignalWords(const PlatformFault& fault)
{
    return "signal " + std::to_string(fault.signal);
}

std::string PlatformAddressWords(uintptr_t address)
{
    (void)address;
    return "";
}

std::vector<std::string> PlatformChainWords(const PlatformFault& fault)
{
    (void)fault;
    return {};
}
