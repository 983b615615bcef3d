// simhost's world: the state that host operations read and change, and what tests and the
// simulator set directly. A small model with no physics: entities are where they were put,
// tasks are remembered. How each operation answers is in catalogue.cpp.
#include <algorithm>
#include <cstddef>

#include "simhost/simhost_internal.h"

static SimWorld World;

SimWorld& SimWorldState()
{
    return World;
}

void SimResetWorld()
{
    World = SimWorld();
    SimEntity character;
    character.handle = World.playerCharacter;
    character.kind = SimCharacterEntity;
    character.position = {0.0f, 0.0f, 70.0f};
    World.entities.push_back(character);
}

SimEntity* SimFindEntity(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    for (SimEntity& entity : World.entities)
        if (entity.handle == handle)
            return &entity;
    return nullptr;
}

SimEntity& SimPlayerCharacter()
{
    SimEntity* character = SimFindEntity(World.playerCharacter);
    if (!character) {
        SimEntity entity;
        entity.handle = World.playerCharacter;
        World.entities.push_back(entity);
        character = &World.entities.back();
    }
    return *character;
}

// One-at-a-time hash of the lower-cased name: deterministic and the same on every platform.
uint32_t SimHashKey(const char* name)
{
    uint32_t hash = 0;
    for (const char* c = name; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        hash += (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

void SimClearMarker()
{
    std::vector<SimBlip>& blips = World.blips;
    for (size_t i = blips.size(); i-- > 0;)
        if (blips[i].infoType == SimMarkerInfoType)
            blips.erase(blips.begin() + static_cast<std::ptrdiff_t>(i));
}

static int32_t NextBlipHandle()
{
    int32_t handle = 0x7001;
    for (const SimBlip& blip : World.blips)
        handle = std::max(handle, blip.handle + 1);
    return handle;
}

void SimSetMarker(float x, float y, float z)
{
    SimClearMarker();
    World.blips.push_back({NextBlipHandle(), SimMarkerInfoType, {x, y, z}});
}

int32_t SimAddBlip(float x, float y, float z)
{
    const int32_t handle = NextBlipHandle();
    World.blips.push_back({handle, SimOtherBlipInfoType, {x, y, z}});
    return handle;
}
