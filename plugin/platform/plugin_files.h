// The plugin's own files, in the folder of the plugin file itself: the settings a player puts
// there, and the log. One small file per platform implements these with the system's own
// calls, since the Microsoft-ABI DLL has no C runtime: win32/plugin_files.cpp and
// posix/plugin_files.cpp. Used on the script fiber only, never in the DLL entry point (the
// loader lock; the log's closing at detach aside) or the keyboard callback.
#pragma once

#include <cstdint>

#include "platform.h"

// Finds the folder of the plugin file; `module` is the handle the DLL entry point received.
// False when it cannot be known: then no file is read or written.
bool FindPluginFolder(HINSTANCE module);

uint32_t PluginFilePath(char* utf8, uint32_t capacity); // the plugin file's full path in UTF-8; its bytes

// Reads at most `capacity` bytes from the start of the named file beside the plugin: how many
// it read, or -1 when there is no such file or it cannot be read.
int32_t ReadPluginFile(const char* name, char* bytes, uint32_t capacity);

// The named file's size and last-write time (in the platform's own unit), by one query of its
// attributes and no read: the file's stamp, which tells whether it changed. False when there
// is no such file.
bool PluginFileStamp(const char* name, uint64_t* size, uint64_t* written);

// The log: the named file beside the plugin made anew (or, not anew, an existing one opened)
// and kept open for appending, shared so that a player may open, copy or delete it meanwhile.
// One at a time; false when it cannot be, as in a folder the player may not write.
bool OpenPluginLog(const char* name, bool anew);
bool AppendPluginLog(const char* bytes, uint32_t count); // false when none is open or the write failed
// Closes the open log and gives it the other name, replacing a file of that name; false when
// the renaming failed. Either way no log is open after it.
bool RenamePluginLog(const char* name, const char* newName);
void ClosePluginLog(); // at the plugin's detach, so that unloading it leaves nothing open

// For the platform files: the folder (its first folderLength characters of plugin) and then the
// file's plain ASCII name, into path; false when they do not fit.
template <typename Char>
bool JoinFileName(Char* path, uint32_t capacity, const Char* plugin, uint32_t folderLength, const char* name)
{
    uint32_t length = 0;
    for (; length < folderLength && length + 1 < capacity; ++length)
        path[length] = plugin[length];
    for (; *name != '\0' && length + 1 < capacity; ++name)
        path[length++] = static_cast<Char>(*name);
    path[length] = 0;
    return folderLength != 0 && *name == '\0' && length >= folderLength;
}
