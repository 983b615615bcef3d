// What a plugin file is, from its first bytes and, for a DLL, its PE header: read before any
// loader sees it, so that a file that is no plugin is refused at once, in the same words on
// Linux and on Windows, whatever the system's loader would make of it.
#include "winebridge/plugin_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static uint32_t Le32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The bytes a DLL's sections take in its file, from its section table: a copy or download cut
// short has fewer. False when the table itself is cut short.
static bool SectionsEnd(FILE* file, uint32_t peOffset, const uint8_t* header, uint64_t* end)
{
    const unsigned sections = header[6] | header[7] << 8, optionalHeader = header[20] | header[21] << 8;
    uint8_t        section[40];
    *end = 0;
    if (std::fseek(file, static_cast<long>(peOffset + 24 + optionalHeader), SEEK_SET) != 0)
        return false;
    for (unsigned i = 0; i < sections; ++i) {
        if (std::fread(section, sizeof section, 1, file) != 1)
            return false;
        *end = std::max<uint64_t>(*end, uint64_t{Le32(section + 20)} + Le32(section + 16));
    }
    return true;
}

// An "MZ" file whose PE header says 64-bit DLL, and whether the file holds all of its sections.
// Checked here, before wine starts: a file that is none is refused at once, with the same words
// whatever wine would make of it.
static PluginFile KindOfWindowsFile(FILE* file, uint64_t* size, uint64_t* needed)
{
    uint8_t    header[24] = {};
    uint32_t   peOffset = 0;
    const bool read = std::fseek(file, 0x3C, SEEK_SET) == 0 && std::fread(&peOffset, 4, 1, file) == 1 &&
                      std::fseek(file, static_cast<long>(peOffset), SEEK_SET) == 0 &&
                      std::fread(header, sizeof header, 1, file) == 1;
    const unsigned machine = header[4] | header[5] << 8, characteristics = header[22] | header[23] << 8;
    if (!read || std::memcmp(header, "PE\0\0", 4) != 0 || machine != 0x8664 || !(characteristics & 0x2000))
        return PluginFile::OtherWindowsFile;
    const bool table = SectionsEnd(file, peOffset, header, needed);
    std::fseek(file, 0, SEEK_END);
    *size = static_cast<uint64_t>(std::ftell(file));
    if (!table)
        *needed = 0; // said so: its section table is what is cut short
    return !table || *size < *needed ? PluginFile::CutShortDll : PluginFile::WindowsDll;
}

PluginFile KindOfPluginFile(const char* path, uint64_t* size, uint64_t* needed)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return PluginFile::Unreadable;
    char         start[4];
    const size_t count = std::fread(start, 1, sizeof start, file);
    PluginFile   kind = PluginFile::Neither;
    uint64_t     sizeRead = 0, neededRead = 0;
    if (count >= 2 && std::memcmp(start, "MZ", 2) == 0)
        kind = KindOfWindowsFile(file, size ? size : &sizeRead, needed ? needed : &neededRead);
    else if (count == 0 || (count == 4 && std::memcmp(start, "\177ELF", 4) == 0))
        kind = PluginFile::LinuxModule; // an empty file is dlopen's to refuse
    std::fclose(file);
    return kind;
}

std::string RefusedPluginFile(PluginFile kind, uint64_t size, uint64_t needed)
{
    switch (kind) {
    case PluginFile::CutShortDll:
        return needed == 0 ? "it is a 64-bit Windows DLL whose section table is cut short or damaged"
                           : "it is a 64-bit Windows DLL cut short: the file has " + std::to_string(size) +
                                 " bytes, its sections end at byte " + std::to_string(needed) +
                                 " (a copy or download that did not finish?)";
    case PluginFile::OtherWindowsFile:
        return "it is no 64-bit Windows DLL (its PE header says otherwise, or it has none)";
    case PluginFile::Neither:
        return "it is neither a Linux plugin module (an ELF shared object, .so) nor a Windows plugin DLL (.asi, "
               ".dll): a plugin must be one of these";
    default: return "";
    }
}
