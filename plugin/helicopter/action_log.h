// What each helicopter action did, for autoheli.log: one line per action, from the answers the
// action already had. Writing it calls no host operation.
#pragma once

#include "helicopter/helicopter.h"

void LogNoMarker(const HelicopterVariant& variant);
void LogFlight(const HelicopterVariant& variant, HostHandle vehicle, HostHandle pilot, const PaddedVector3& destination,
               float height);
void LogRappel(HostHandle vehicle, HostHandle rear);
void LogFling(HostHandle vehicle, HostHandle driver, const PaddedVector3& coords);
