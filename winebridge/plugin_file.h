// What a plugin file is (plugin_file.cpp): the simulator's loaders on both systems ask before
// they load one.
#pragma once

#include <cstdint>
#include <string>

enum class PluginFile { Unreadable, LinuxModule, WindowsDll, CutShortDll, OtherWindowsFile, Neither };

// Unreadable for a file that cannot be opened, whose loader then says why; LinuxModule for an
// ELF file or an empty one.
PluginFile KindOfPluginFile(const char* path, uint64_t* size = nullptr, uint64_t* needed = nullptr);
// Why a file of a kind that is no plugin cannot be loaded; empty for the other kinds.
std::string RefusedPluginFile(PluginFile kind, uint64_t size, uint64_t needed);
