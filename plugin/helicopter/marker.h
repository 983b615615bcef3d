// The map marker: the first of the host's map blips whose info type is 4.
#pragma once

#include "host/native.h"

constexpr int32_t MapMarkerInfoType = 4;

bool FindMapMarker(PaddedVector3* position); // fresh search every call; position is set only when found
