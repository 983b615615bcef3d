#include "sim/world/install.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/key_settings.h"
#include "sim/basics/utf8.h"
#include "sim/system/system.h"

// The bytes of a regular file; false with the reason. A folder or a device is no plugin and no
// ini, and reading one would fail later with a stranger message, or never end.
static bool ReadWhole(const std::string& path, std::string* bytes, std::string* why)
{
    // What it is before it is opened: a FIFO would hold the open, and Windows opens no folder.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    const int file = OpenFile(path.c_str(), OpenFor::Reading);
    if (file < 0 || fstat(file, &info) != 0) {
        *why = std::strerror(errno);
        if (file >= 0)
            close(file);
        return false;
    }
    if (!S_ISREG(info.st_mode)) { // a device, which Windows does not show before it is opened
        *why = "it is not a regular file";
        close(file);
        return false;
    }
    bytes->clear();
    char    buffer[65536];
    ssize_t got;
    while ((got = read(file, buffer, sizeof buffer)) > 0)
        bytes->append(buffer, static_cast<size_t>(got));
    if (got < 0)
        *why = std::strerror(errno);
    close(file);
    return got == 0;
}

// A new file, or with replace one written over in place, as an editor saves it.
static bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why, bool replace = false)
{
    const int file = OpenFile(path.c_str(), replace ? OpenFor::Replacing : OpenFor::Making);
    if (file < 0) {
        *why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            *why = written < 0 ? std::strerror(errno) : "nothing could be written";
            close(file);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    if (close(file) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

// Copies source to the folder under name; false with "cannot ACTION SOURCE: why".
static bool Copy(const std::string& source, const std::string& folder, const std::string& name, const char* action,
                 std::string* error)
{
    std::string bytes, why;
    if (!ReadWhole(source, &bytes, &why)) {
        *error = std::string("cannot ") + action + " " + Printable(source, 200) + ": " + why;
        return false;
    }
    if (!WriteWhole(folder + "/" + name, bytes, &why)) {
        *error = "cannot copy " + Printable(source, 200) + " into the temporary folder " + Printable(folder, 200) +
                 ": " + why;
        return false;
    }
    return true;
}

bool IniCanBeRead(const std::string& ini, std::string* error)
{
    std::string bytes, why;
    if (ReadWhole(ini, &bytes, &why))
        return true;
    *error = "cannot read the ini " + Printable(ini, 200) + ": " + why;
    return false;
}

bool SaveIni(const std::string& folder, const std::string& ini, std::string* error)
{
    std::string bytes, why;
    if (!ReadWhole(ini, &bytes, &why)) {
        *error = "cannot read the ini " + Printable(ini, 200) + ": " + why;
        return false;
    }
    const std::string path = folder + "/" + IniName;
    int64_t           before = 0, after = 0;
    const bool        existed = WriteTime(path, &before);
    if (!WriteWhole(path, bytes, &why, true) || !WriteTime(path, &after)) {
        *error = "cannot save " + Printable(path, 200) + ": " + (why.empty() ? std::strerror(errno) : why);
        return false;
    }
    if (existed && after <= before)
        SetWriteTime(path, before + 1000000000);
    return true;
}

bool RemoveBeside(const std::string& folder, const std::string& name)
{
    return unlink((folder + "/" + name).c_str()) == 0;
}

bool InstallPlugin(const std::string& plugin, const std::string& ini, Installation* installation, std::string* error)
{
    *installation = {plugin, ini, "", ""};
    std::string pattern;
    if (!MakeTemporaryFolder("autoheli-sim-", &pattern)) {
        *error = "cannot make a temporary folder " + Printable(pattern, 200) + ": " + std::strerror(errno);
        return false;
    }
    installation->folder = pattern;
    const std::string name = FileNameOf(plugin);
    installation->plugin = pattern + "/" + name;
    // A DLL's debug information may lie beside it in a PDB, as the Microsoft linker writes it:
    // it goes along, so that a fault's report can name the function and the source line.
    const size_t      dot = name.find_last_of('.');
    const std::string pdbName = name.substr(0, dot) + ".pdb",
                      pdb = plugin.substr(0, plugin.size() - name.size()) + pdbName;
    const bool withPdb = dot != std::string::npos && name.substr(dot) != ".so" && CanRead(pdb);
    if (!Copy(plugin, pattern, name, "load", error) ||
        (withPdb && !Copy(pdb, pattern, pdbName, "read the debug information", error)) ||
        (!ini.empty() && !Copy(ini, pattern, IniName, "read the ini", error))) {
        RemoveInstallation(installation);
        return false;
    }
    return true;
}

bool ReadInstalledFile(const Installation& installation, const char* name, std::string* bytes)
{
    std::string why;
    return !installation.folder.empty() && ReadWhole(installation.folder + "/" + name, bytes, &why);
}

bool ReadInstalledLog(const Installation& installation, std::string* bytes)
{
    return ReadInstalledFile(installation, LogName, bytes);
}

uint32_t KeyInForce(const Installation& installation, uint32_t defaultKey)
{
    std::string bytes, why;
    if (!installation.ini.empty() && !ReadWhole(installation.folder + "/" + IniName, &bytes, &why))
        bytes.clear();
    // As the plugin reads it: the first KeySettingsMaxBytes and the byte after them, and
    // whether more follows.
    const uint64_t fileSize = bytes.size();
    bytes.resize(std::min<size_t>(bytes.size(), KeySettingsMaxBytes + 1));
    bool           cutShort = false;
    const uint32_t size =
        BytesToRead(bytes.data(), static_cast<uint32_t>(bytes.size()), fileSize, KeySettingsMaxBytes, &cutShort);
    KeySettings settings;
    ReadKeySettings(bytes.data(), size, cutShort, &settings, nullptr, nullptr);
    const MenuKeys &given = DefaultMenuKeys, &used = settings.keys;
    if (defaultKey == given.menu)
        return used.menu;
    if (defaultKey == given.up)
        return used.up;
    if (defaultKey == given.down)
        return used.down;
    if (defaultKey == given.select)
        return used.select;
    if (defaultKey == given.back[0])
        return used.back[0];
    if (defaultKey == given.back[1])
        return used.back[1] != 0 ? used.back[1] : used.back[0];
    return defaultKey;
}

void RemoveInstallation(Installation* installation)
{
    if (installation->folder.empty())
        return;
    // Only files go in: the copies, and what the plugin writes beside itself.
    if (DIR* folder = opendir(installation->folder.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink((installation->folder + "/" + entry->d_name).c_str());
        closedir(folder);
    }
    RemoveFolder(installation->folder);
    installation->folder.clear();
    installation->plugin.clear();
}
