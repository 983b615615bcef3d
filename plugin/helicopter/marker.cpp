#include "helicopter/marker.h"

#include "host/operations.h"

bool FindMapMarker(PaddedVector3* position)
{
    // The host keeps the enumeration's place between calls; the walk ends where its list ends.
    const int32_t iterator = GetBlipIterator();
    HostHandle    blip = GetFirstBlip(iterator);
    while (BlipExists(blip)) {
        if (GetBlipInfoType(blip) == MapMarkerInfoType) {
            *position = GetBlipCoords(blip);
            return true;
        }
        blip = GetNextBlip(iterator);
    }
    return false;
}
