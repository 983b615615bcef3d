// What each helicopter action did, for autoheli.log: one line per action, from the answers the
// action already had. Writing it calls no host operation.
#pragma once

#include "host/native.h"

// action: the label of the menu's line, as the player reads it; a handle of 0: none made.
void LogNoMarker(const char* action);
void LogFlight(const char* action, bool givesParachute, HostHandle vehicle, HostHandle pilot,
               const PaddedVector3& destination, float height);
void LogRappel(const char* action, HostHandle vehicle, HostHandle rear);
void LogFling(const char* action, HostHandle vehicle, HostHandle driver, const PaddedVector3& coords);
