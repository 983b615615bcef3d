// Which plugin files run under wine. A plugin is a Linux module (ELF) or a Windows DLL ("MZ"),
// and the first bytes tell which: a DLL goes through the bridge, anything else to the
// platform's loader, which opens it with dlopen.
#include <cstdio>
#include <cstring>
#include <string>

#include "winebridge/linux_half.h"
#include "winebridge/winebridge.h"

enum class PluginFile { Unreadable, LinuxModule, WindowsDll, OtherWindowsFile, Neither };

// An "MZ" file whose PE header says 64-bit DLL. Checked here, before wine starts: a file that
// is none is refused at once, with the same words whatever wine would make of it.
static bool Is64BitDll(FILE* file)
{
    uint8_t    header[24] = {};
    uint32_t   peOffset = 0;
    const bool read = std::fseek(file, 0x3C, SEEK_SET) == 0 && std::fread(&peOffset, 4, 1, file) == 1 &&
                      std::fseek(file, static_cast<long>(peOffset), SEEK_SET) == 0 &&
                      std::fread(header, sizeof header, 1, file) == 1;
    const unsigned machine = header[4] | header[5] << 8, characteristics = header[22] | header[23] << 8;
    return read && std::memcmp(header, "PE\0\0", 4) == 0 && machine == 0x8664 && (characteristics & 0x2000);
}

static PluginFile KindOfFile(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return PluginFile::Unreadable;
    char         start[4];
    const size_t count = std::fread(start, 1, sizeof start, file);
    PluginFile   kind = PluginFile::Neither;
    if (count >= 2 && std::memcmp(start, "MZ", 2) == 0)
        kind = Is64BitDll(file) ? PluginFile::WindowsDll : PluginFile::OtherWindowsFile;
    else if (count == 0 || (count == 4 && std::memcmp(start, "\177ELF", 4) == 0))
        kind = PluginFile::LinuxModule; // an empty file is dlopen's to refuse
    std::fclose(file);
    return kind;
}

bool WineBridgeRunsUnderWine(const std::string& path)
{
    return KindOfFile(path.c_str()) == PluginFile::WindowsDll;
}

static void* Load(const char* path, std::string* error)
{
    switch (KindOfFile(path)) {
    case PluginFile::WindowsDll: return BridgeLoadModule(path, error);
    case PluginFile::OtherWindowsFile:
        *error = "it is no 64-bit Windows DLL (its PE header says otherwise, or it has none)";
        return nullptr;
    case PluginFile::Neither:
        *error = "it is neither a Linux plugin module (an ELF shared object, .so) nor a Windows plugin DLL (.asi, "
                 ".dll): a plugin must be one of these";
        return nullptr;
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
