// What the wine half's files share: wine_half.cpp (the messages, the hook library, the
// commands) and wine_half_faults.cpp (the plugin's faults, each reported in one message).
#pragma once

#include <string>

#include "simhost/simhost_internal.h"
#include "winebridge/protocol.h"

void* WineHalfPlugin();                                             // the plugin DLL; null before it loads
void  WineHalfSendNow(BridgeKind kind, const std::string& payload); // queued after what waits, then all written

void              WineHalfCatchFaults(); // at the start: the handlers, and room made for a report
[[noreturn]] void WineHalfReportEscape(const std::string& exception); // the C++ exception that escaped it, in words

// Runs plugin code; a C++ exception that escapes it is the plugin's fault.
template <typename Call> void Guarded(Call call)
{
    std::string escaped;
    try {
        call();
        return;
    } catch (...) {
        escaped = SimCurrentExceptionWords();
    }
    WineHalfReportEscape(escaped);
}
