// What each helicopter action did, for autoheli.log: one line per action, from the answers the
// action already had. Writing it calls no host operation.
#pragma once

#include "host/native.h"
#include "log/messages.h"

// action: what the log calls it ("police helicopter to the marker"); a handle of 0: none made.
void LogNoMarker(Message action);
void LogFlight(Message action, bool givesParachute, HostHandle vehicle, HostHandle pilot,
               const PaddedVector3& destination, float height);
void LogRappel(HostHandle vehicle, HostHandle rear);
void LogFling(HostHandle vehicle, HostHandle driver, const PaddedVector3& coords);
