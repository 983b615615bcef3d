// The Linux half's reading of a fault the wine half reported (BridgeFault): what happened and
// where, in the words simhost's own faults use, with the DLL's functions and source lines
// where its debug information says them.
#pragma once

#include <string>
#include <vector>

#include "winebridge/protocol.h"

struct BridgeFaultWords {
    std::string              what;  // "access violation, writing address 0x0 (a null pointer)"
    std::string              where; // "broken.asi+0x13e7 (...)", and where the plugin called from
    std::vector<std::string> chain; // the calls that led there, to the plugin's outermost frame
};

// pluginPath: the DLL's unix path, as wine loaded it.
BridgeFaultWords BridgeReadFault(BridgeMessage* message, const std::string& pluginPath);
