// On Windows there is no bridge: a plugin DLL loads into this process, through the host's own
// loader, once the same look at its file as on Linux has found it to be one. A Linux module
// cannot run here, and is refused in words that say where it runs. Nothing is kept warm.
#include "winebridge/plugin_file.h"
#include "winebridge/winebridge.h"

static void* Load(const char* path, std::string* error)
{
    uint64_t         size = 0, needed = 0;
    const PluginFile kind = KindOfPluginFile(path, &size, &needed);
    switch (kind) {
    case PluginFile::LinuxModule:
        *error = "it is a Linux plugin module (an ELF shared object, .so), which autoheli-sim runs on Linux: on "
                 "Windows a plugin is a DLL (.asi, .dll)";
        return nullptr;
    case PluginFile::CutShortDll:
    case PluginFile::OtherWindowsFile:
    case PluginFile::Neither: *error = RefusedPluginFile(kind, size, needed); return nullptr;
    default: return SimPlatformModuleLoader().load(path, error); // which says why it cannot read it
    }
}

SimModuleLoader WineBridgeLoader()
{
    SimModuleLoader loader = SimPlatformModuleLoader();
    loader.load = Load;
    return loader;
}

bool WineBridgeRunsUnderWine(const std::string&)
{
    return false;
}

void WineBridgeKeepWarm(bool) {}

void WineBridgeWarmSlot(size_t) {}

bool WineBridgeLeftWarm()
{
    return false;
}

void WineBridgeRetireSlot(size_t) {}

void WineBridgeRetireAll() {}
