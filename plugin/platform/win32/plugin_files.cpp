// The plugin's files on Windows: wide paths from the module's own file name, and KERNEL32's
// file calls, each of them listed in KERNEL32.def.
#include "platform/plugin_files.h"

// A longer path (possible, but never seen in a game's folder) leaves the plugin without its
// files: the default keys and no log.
constexpr uint32_t PathCapacity = 4096;

static WCHAR    PluginPath[PathCapacity]; // the plugin file's full path
static uint32_t PluginPathLength = 0;
static uint32_t FolderLength = 0;       // of PluginPath, its last separator included; 0: unknown
static WCHAR    FilePath[PathCapacity]; // the folder and a file's name, for the file calls

bool FindPluginFolder(HINSTANCE module)
{
    FolderLength = 0;
    const DWORD length = GetModuleFileNameW(module, PluginPath, PathCapacity);
    if (length == 0 || length >= PathCapacity)
        return false;
    PluginPathLength = length;
    for (uint32_t i = 0; i < length; ++i)
        if (PluginPath[i] == L'\\' || PluginPath[i] == L'/')
            FolderLength = i + 1;
    return FolderLength != 0;
}

uint32_t PluginFilePath(char* utf8, uint32_t capacity)
{
    if (FolderLength == 0)
        return 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, PluginPath, static_cast<int>(PluginPathLength), utf8,
                                          static_cast<int>(capacity), nullptr, nullptr);
    return bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
}

static bool NameFile(const char* name)
{
    return JoinFileName(FilePath, PathCapacity, PluginPath, FolderLength, name);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool PluginFileStamp(const char* name, uint64_t* size, uint64_t* written)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!NameFile(name) || !GetFileAttributesExW(FilePath, GetFileExInfoStandard, &data))
        return false;
    *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    *written = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

int32_t ReadPluginFile(const char* name, char* bytes, uint32_t capacity)
{
    if (!NameFile(name))
        return -1;
    const HANDLE file =
        CreateFileW(FilePath, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    uint32_t total = 0;
    bool     good = true;
    while (total < capacity) {
        DWORD read = 0;
        good = ReadFile(file, bytes + total, capacity - total, &read, nullptr) != 0;
        if (!good || read == 0)
            break;
        total += read;
    }
    CloseHandle(file);
    return good ? static_cast<int32_t>(total) : -1;
}

static HANDLE LogFile = INVALID_HANDLE_VALUE;
static WCHAR  OtherPath[PathCapacity]; // a second name, for the renaming

bool OpenPluginLog(const char* name, bool anew)
{
    ClosePluginLog();
    if (!NameFile(name))
        return false;
    LogFile = CreateFileW(FilePath, FILE_APPEND_DATA, ShareAll, nullptr, anew ? CREATE_ALWAYS : OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return LogFile != INVALID_HANDLE_VALUE;
}

bool AppendPluginLog(const char* bytes, uint32_t count)
{
    uint32_t total = 0;
    bool     good = LogFile != INVALID_HANDLE_VALUE;
    while (good && total < count) {
        DWORD written = 0;
        good = WriteFile(LogFile, bytes + total, count - total, &written, nullptr) != 0 && written > 0;
        total += written;
    }
    return good;
}

bool RenamePluginLog(const char* name, const char* newName)
{
    ClosePluginLog();
    if (!JoinFileName(OtherPath, PathCapacity, PluginPath, FolderLength, newName) || !NameFile(name))
        return false;
    return MoveFileExW(FilePath, OtherPath, MOVEFILE_REPLACE_EXISTING) != 0;
}

void ClosePluginLog()
{
    if (LogFile != INVALID_HANDLE_VALUE)
        CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
}
