// The Linux half of the bridge, for the loader (loader.cpp): one DLL at a time, whose module
// handle is the bridge's own.
#pragma once

#include <cstdint>
#include <string>

void* BridgeLoadModule(const char* path, std::string* error); // starts wine; null with a reason
bool  BridgeOwnsModule(void* module);
void  BridgeUnloadModule();             // the DLL's detach; then wine ends, unless it is kept warm for the next DLL
void  BridgeAbandonModule();            // wine ends at once, running nothing more of the DLL
int   BridgeCallEntry(uint32_t reason); // the DLL's entry point with any reason
