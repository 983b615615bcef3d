// The plugin's files on Linux: the module's own path from the dynamic loader, and the system's
// file calls.
#include "platform/plugin_files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static char     PluginPath[PATH_MAX]; // the plugin file's full path
static uint32_t PluginPathLength = 0;
static uint32_t FolderLength = 0;   // of PluginPath, its last separator included; 0: unknown
static char     FilePath[PATH_MAX]; // the folder and a file's name, for the file calls

// The module handle is the loader's and names no file here: the loader is asked which file
// holds this very function.
bool FindPluginFolder(HINSTANCE)
{
    FolderLength = 0;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&FindPluginFolder), &info) == 0 || !info.dli_fname)
        return false;
    if (!realpath(info.dli_fname, PluginPath))
        return false;
    uint32_t length = 0;
    for (; PluginPath[length] != '\0'; ++length)
        if (PluginPath[length] == '/')
            FolderLength = length + 1;
    PluginPathLength = length;
    return FolderLength != 0;
}

uint32_t PluginFilePath(char* utf8, uint32_t capacity)
{
    if (FolderLength == 0 || PluginPathLength > capacity)
        return 0;
    for (uint32_t i = 0; i < PluginPathLength; ++i)
        utf8[i] = PluginPath[i];
    return PluginPathLength;
}

static bool NameFile(const char* name)
{
    return JoinFileName(FilePath, sizeof FilePath, PluginPath, FolderLength, name);
}

bool PluginFileStamp(const char* name, uint64_t* size, uint64_t* written)
{
    struct stat status;
    if (!NameFile(name) || stat(FilePath, &status) != 0)
        return false;
    *size = static_cast<uint64_t>(status.st_size);
    *written =
        static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(status.st_mtim.tv_nsec);
    return true;
}

int32_t ReadPluginFile(const char* name, char* bytes, uint32_t capacity)
{
    if (!NameFile(name))
        return -1;
    const int file = open(FilePath, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    uint32_t total = 0;
    bool     good = true;
    while (total < capacity) {
        const ssize_t got = read(file, bytes + total, capacity - total);
        good = got >= 0;
        if (got <= 0)
            break;
        total += static_cast<uint32_t>(got);
    }
    close(file);
    return good ? static_cast<int32_t>(total) : -1;
}

static int  LogFile = -1;
static char OtherPath[PATH_MAX]; // a second name, for the renaming

bool OpenPluginLog(const char* name, bool anew)
{
    ClosePluginLog();
    if (!NameFile(name))
        return false;
    LogFile = open(FilePath, O_WRONLY | O_CLOEXEC | O_APPEND | (anew ? O_CREAT | O_TRUNC : 0), 0644);
    return LogFile >= 0;
}

bool AppendPluginLog(const char* bytes, uint32_t count)
{
    uint32_t total = 0;
    bool     good = LogFile >= 0;
    while (good && total < count) {
        const ssize_t written = write(LogFile, bytes + total, count - total);
        good = written > 0;
        total += good ? static_cast<uint32_t>(written) : 0;
    }
    return good;
}

bool RenamePluginLog(const char* name, const char* newName)
{
    ClosePluginLog();
    if (!JoinFileName(OtherPath, sizeof OtherPath, PluginPath, FolderLength, newName) || !NameFile(name))
        return false;
    return rename(FilePath, OtherPath) == 0;
}

void ClosePluginLog()
{
    if (LogFile >= 0)
        close(LogFile);
    LogFile = -1;
}
