// Which plugin files run under wine. A plugin is a Linux module (ELF) or a Windows DLL ("MZ"),
// and the first bytes tell which: a DLL goes through the bridge, anything else to the
// platform's loader, which opens it with dlopen.
#include <string>

#include "winebridge/linux_half.h"
#include "winebridge/plugin_file.h"
#include "winebridge/winebridge.h"

bool WineBridgeRunsUnderWine(const std::string& path)
{
    return KindOfPluginFile(path.c_str()) == PluginFile::WindowsDll;
}

static void* Load(const char* path, std::string* error)
{
    uint64_t         size = 0, needed = 0;
    const PluginFile kind = KindOfPluginFile(path, &size, &needed);
    switch (kind) {
    case PluginFile::WindowsDll: return BridgeLoadModule(path, error);
    case PluginFile::CutShortDll:
    case PluginFile::OtherWindowsFile:
    case PluginFile::Neither: *error = RefusedPluginFile(kind, size, needed); return nullptr;
    default: return SimPlatformModuleLoader().load(path, error); // which says why it cannot read it
    }
}

static void Unload(void* module)
{
    if (BridgeOwnsModule(module))
        BridgeUnloadModule();
    else
        SimPlatformModuleLoader().unload(module);
}

static int CallEntry(void* module, uint32_t reason)
{
    return BridgeOwnsModule(module) ? BridgeCallEntry(reason) : SimPlatformModuleLoader().callEntry(module, reason);
}

// Null for a module that broke while loading, which may have been either kind.
static void Abandon(void* module)
{
    if (!module || BridgeOwnsModule(module))
        BridgeAbandonModule();
    if (!BridgeOwnsModule(module))
        SimPlatformModuleLoader().abandon(module);
}

SimModuleLoader WineBridgeLoader()
{
    return {Load, Unload, CallEntry, Abandon};
}
