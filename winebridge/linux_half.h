// The Linux half of the bridge, for the loader (loader.cpp): one DLL at a time, whose module
// handle is the bridge's own.
#pragma once

#include <cstdint>
#include <string>

void* BridgeLoadModule(const char* path, std::string* error); // starts wine; null with a reason
bool  BridgeOwnsModule(void* module);
void  BridgeUnloadModule();             // the DLL's detach, then wine ends
void  BridgeAbandonModule();            // wine ends at once, running nothing more of the DLL
int   BridgeCallEntry(uint32_t reason); // the DLL's entry point with any reason
// Where a DLL asks to be loaded (its image base), from which its debug information counts
// addresses; 0 when it cannot be read.
uint64_t BridgeImageBase(const std::string& path);
