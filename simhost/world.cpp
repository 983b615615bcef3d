// simhost's world: the answers to host operations and the state they change. A small model
// of world state with no physics: entities are where they were put, tasks are remembered.
//
// Index:
//   [SECTION] World state
//   [SECTION] Arguments and answers
//   [SECTION] Operations
//   [SECTION] Dispatch
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "simhost/simhost_internal.h"

// [SECTION] World state

static SimWorld World;

// Text settings apply to the next text only; the host forgets them after each one.
struct TextSettings {
    uint32_t    font = 0;
    float       scale = 1.0f;
    uint32_t    colour[4] = {255, 255, 255, 255};
    bool        open = false;
    std::string text;
};
static TextSettings PendingText;
static uint32_t     BlipCursor = 0;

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
    PendingText = TextSettings();
    BlipCursor = 0;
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
        if (blips[i].infoType == 4)
            blips.erase(blips.begin() + static_cast<std::ptrdiff_t>(i));
}

void SimSetMarker(float x, float y, float z)
{
    SimClearMarker();
    int32_t handle = 0x7001;
    for (const SimBlip& blip : World.blips)
        handle = std::max(handle, blip.handle + 1);
    World.blips.push_back({handle, 4, {x, y, z}});
}

static SimEntity* CharacterInSeat(int32_t vehicle, int32_t seat)
{
    for (SimEntity& entity : World.entities)
        if (entity.kind == SimCharacterEntity && vehicle != 0 && entity.vehicle == vehicle && entity.seat == seat)
            return &entity;
    return nullptr;
}

static void SeatCharacter(SimEntity& character, SimEntity& vehicle, int32_t seat)
{
    if (SimEntity* occupant = CharacterInSeat(vehicle.handle, seat); occupant && occupant != &character)
        occupant->vehicle = 0;
    character.vehicle = vehicle.handle;
    character.lastVehicle = vehicle.handle;
    character.seat = seat;
    character.position = vehicle.position;
}

static SimEntity& CreateEntity(SimEntityKind kind, uint32_t model, SimVec3 position)
{
    SimEntity entity;
    entity.handle = World.nextHandle++;
    entity.kind = kind;
    entity.model = model;
    entity.position = position;
    entity.createdByScript = true;
    World.entities.push_back(entity);
    return World.entities.back();
}

static bool ModelLoaded(uint32_t model)
{
    if (World.modelsLoadedAtOnce)
        return true;
    for (uint32_t loaded : World.loadedModels)
        if (loaded == model)
            return true;
    return false;
}

// [SECTION] Arguments and answers

struct Call {
    const uint64_t*    slots;
    const std::string* texts;
    uint64_t*          result;

    int32_t            Signed(int i) const { return static_cast<int32_t>(static_cast<uint32_t>(slots[i])); }
    uint32_t           Unsigned(int i) const { return static_cast<uint32_t>(slots[i]); }
    float              Float(int i) const { return SimSlotFloat(slots[i]); }
    const std::string& Text(int i) const { return texts[i]; }
    int32_t*           OutPointer(int i) const { return reinterpret_cast<int32_t*>(static_cast<uintptr_t>(slots[i])); }

    // 32-bit answers fill the low half only; the upper half keeps the fill marker.
    void AnswerInt(int32_t value) const { std::memcpy(result, &value, sizeof value); }
    void AnswerBool(bool value) const { AnswerInt(value ? World.trueValue : 0); }
    void AnswerFloat(float value) const { std::memcpy(result, &value, sizeof value); }
    // Each coordinate in its own 8-byte slot; the padding is left non-zero on purpose.
    void AnswerVector(SimVec3 v) const
    {
        const float coordinates[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            result[i] = 0x5EEDFACE00000000ull;
            std::memcpy(&result[i], &coordinates[i], sizeof(float));
        }
    }
};

// [SECTION] Operations

static void GetPlayerCharacter(const Call& c)
{
    c.AnswerInt(World.playerCharacter);
}
static void GetPlayerIndex(const Call& c)
{
    c.AnswerInt(World.player);
}
static void IsEntityDead(const Call& c)
{
    c.AnswerBool(c.Signed(0) == World.playerCharacter && World.dead);
}
static void IsPlayerBeingArrested(const Call& c)
{
    c.AnswerBool(c.Signed(0) == World.player && World.arrested);
}

static void GetScreenResolution(const Call& c)
{
    *c.OutPointer(0) = World.screenWidth;
    *c.OutPointer(1) = World.screenHeight;
}

static void SetTextFont(const Call& c)
{
    PendingText.font = c.Unsigned(0);
}
static void SetTextScale(const Call& c)
{
    PendingText.scale = c.Float(1);
}
static void SetTextColour(const Call& c)
{
    for (int i = 0; i < 4; ++i)
        PendingText.colour[i] = c.Unsigned(i);
}
static void SetTextCentre(const Call&) {}
static void SetTextDropShadow(const Call&) {}
static void SetTextEdge(const Call&) {}

static void BeginText(const Call&)
{
    PendingText.open = true;
    PendingText.text.clear();
}

static void AddTextString(const Call& c)
{
    PendingText.text += c.Text(0);
}

static void EndTextDisplay(const Call& c)
{
    World.texts.push_back(
        {PendingText.text,
         c.Float(0),
         c.Float(1),
         PendingText.scale,
         PendingText.font,
         {PendingText.colour[0], PendingText.colour[1], PendingText.colour[2], PendingText.colour[3]}});
    PendingText = TextSettings();
}

static void EndTextLineCount(const Call& c)
{
    PendingText = TextSettings();
    c.AnswerInt(World.textLineCount);
}

static void GetTextScaleHeight(const Call& c)
{
    c.AnswerFloat(c.Float(0) * World.textHeightPerScale);
}

static void DrawScreenRect(const Call& c)
{
    World.rects.push_back(
        {c.Float(0), c.Float(1), c.Float(2), c.Float(3), {c.Unsigned(4), c.Unsigned(5), c.Unsigned(6), c.Unsigned(7)}});
}

static void PlayFrontendSound(const Call& c)
{
    World.sounds.push_back(c.Text(2) + "/" + c.Text(1));
}

static void GetBlipIterator(const Call& c)
{
    c.AnswerInt(World.blipIterator);
}

static int32_t BlipAtCursor(int32_t iterator)
{
    if (iterator != World.blipIterator || BlipCursor >= World.blips.size())
        return 0;
    return World.blips[BlipCursor].handle;
}

static void GetFirstBlip(const Call& c)
{
    BlipCursor = 0;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static void GetNextBlip(const Call& c)
{
    ++BlipCursor;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static const SimBlip* FindBlip(int32_t handle)
{
    for (const SimBlip& blip : World.blips)
        if (handle != 0 && blip.handle == handle)
            return &blip;
    return nullptr;
}

static void BlipExists(const Call& c)
{
    c.AnswerBool(FindBlip(c.Signed(0)) != nullptr);
}

static void GetBlipInfoType(const Call& c)
{
    const SimBlip* blip = FindBlip(c.Signed(0));
    c.AnswerInt(blip ? blip->infoType : 0);
}

static void GetBlipCoords(const Call& c)
{
    const SimBlip* blip = FindBlip(c.Signed(0));
    c.AnswerVector(blip ? blip->position : SimVec3{0, 0, 0});
}

static void GetHashKey(const Call& c)
{
    c.AnswerInt(static_cast<int32_t>(SimHashKey(c.Text(0).c_str())));
}

// Heading 0 faces +y; the frame turns anticlockwise with the heading.
static void GetOffsetInWorldCoords(const Call& c)
{
    const SimEntity* entity = SimFindEntity(c.Signed(0));
    if (!entity) {
        c.AnswerVector({0, 0, 0});
        return;
    }
    const double radians = entity->heading * 3.14159265358979323846 / 180.0;
    const double right = c.Float(1), forward = c.Float(2), up = c.Float(3);
    const double x = entity->position.x + right * std::cos(radians) - forward * std::sin(radians);
    const double y = entity->position.y + right * std::sin(radians) + forward * std::cos(radians);
    const double z = entity->position.z + up;
    c.AnswerVector({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

static void RequestModel(const Call& c)
{
    World.requestedModels.push_back(c.Unsigned(0));
}

static void CreateVehicle(const Call& c)
{
    const uint32_t model = c.Unsigned(0);
    if (!ModelLoaded(model)) {
        c.AnswerInt(0);
        return;
    }
    SimEntity& vehicle = CreateEntity(SimVehicleEntity, model, {c.Float(1), c.Float(2), c.Float(3)});
    vehicle.heading = c.Float(4);
    c.AnswerInt(vehicle.handle);
}

static void CreateCharacterInVehicle(const Call& c)
{
    SimEntity*     vehicle = SimFindEntity(c.Signed(0));
    const uint32_t model = c.Unsigned(2);
    if (!vehicle || vehicle->kind != SimVehicleEntity || !ModelLoaded(model)) {
        c.AnswerInt(0);
        return;
    }
    const int32_t vehicleHandle = vehicle->handle;
    SimEntity&    character = CreateEntity(SimCharacterEntity, model, vehicle->position);
    character.characterType = c.Signed(1);
    SeatCharacter(character, *SimFindEntity(vehicleHandle), c.Signed(3));
    c.AnswerInt(character.handle);
}

static SimEntity* FindCharacter(int32_t handle)
{
    SimEntity* entity = SimFindEntity(handle);
    return entity && entity->kind == SimCharacterEntity ? entity : nullptr;
}

static void SetCharacterCanBeDraggedOut(const Call& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->canBeDraggedOut = c.Unsigned(1) != 0;
}

static void SetCharacterRandomProps(const Call& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->randomProps = true;
}

static void PutCharacterInVehicle(const Call& c)
{
    SimEntity* character = FindCharacter(c.Signed(0));
    SimEntity* vehicle = SimFindEntity(c.Signed(1));
    if (character && vehicle && vehicle->kind == SimVehicleEntity) {
        SeatCharacter(*character, *vehicle, c.Signed(2));
        // Warped into the seat: whatever the character was doing, a rappel from another
        // helicopter included, is over.
        character->task.clear();
    }
}

static void TaskDriveToCoord(const Call& c)
{
    if (SimEntity* driver = FindCharacter(c.Signed(0))) {
        driver->task = "drive";
        driver->taskTarget = {c.Float(2), c.Float(3), c.Float(4)};
        driver->taskSpeed = c.Float(5);
    }
}

static void TaskRappelFromHelicopter(const Call& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)); character && character->vehicle != 0)
        character->task = "rappel";
}

static void GetVehicleOfCharacter(const Call& c)
{
    const SimEntity* character = FindCharacter(c.Signed(0));
    if (!character)
        c.AnswerInt(0);
    else if (character->vehicle != 0)
        c.AnswerInt(character->vehicle);
    else
        c.AnswerInt(c.Unsigned(1) != 0 ? character->lastVehicle : 0);
}

static void GetCharacterInSeat(const Call& c)
{
    const SimEntity* character = CharacterInSeat(c.Signed(0), c.Signed(1));
    c.AnswerInt(character ? character->handle : 0);
}

static void SetEntityCoordsNoOffset(const Call& c)
{
    SimEntity* entity = SimFindEntity(c.Signed(0));
    if (!entity)
        return;
    entity->position = {c.Float(1), c.Float(2), c.Float(3)};
    if (entity->kind == SimVehicleEntity)
        for (SimEntity& occupant : World.entities)
            if (occupant.kind == SimCharacterEntity && occupant.vehicle == entity->handle)
                occupant.position = entity->position;
}

static void ClearCharacterTasksNow(const Call& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->task.clear();
}

static void GiveWeaponToCharacter(const Call& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->weapons.push_back(c.Unsigned(1));
}

// [SECTION] Dispatch

typedef void (*Answer)(const Call& c);

static const std::unordered_map<std::string, Answer> AnswersByName = {
    {"GetPlayerCharacter", GetPlayerCharacter},
    {"GetPlayerIndex", GetPlayerIndex},
    {"IsEntityDead", IsEntityDead},
    {"IsPlayerBeingArrested", IsPlayerBeingArrested},
    {"GetScreenResolution", GetScreenResolution},
    {"SetTextFont", SetTextFont},
    {"SetTextScale", SetTextScale},
    {"SetTextColour", SetTextColour},
    {"SetTextCentre", SetTextCentre},
    {"SetTextDropShadow", SetTextDropShadow},
    {"SetTextEdge", SetTextEdge},
    {"BeginTextDisplay", BeginText},
    {"AddTextString", AddTextString},
    {"EndTextDisplay", EndTextDisplay},
    {"BeginTextLineCount", BeginText},
    {"EndTextLineCount", EndTextLineCount},
    {"GetTextScaleHeight", GetTextScaleHeight},
    {"DrawScreenRect", DrawScreenRect},
    {"PlayFrontendSound", PlayFrontendSound},
    {"GetBlipIterator", GetBlipIterator},
    {"GetFirstBlip", GetFirstBlip},
    {"GetNextBlip", GetNextBlip},
    {"BlipExists", BlipExists},
    {"GetBlipInfoType", GetBlipInfoType},
    {"GetBlipCoords", GetBlipCoords},
    {"GetHashKey", GetHashKey},
    {"GetOffsetInWorldCoords", GetOffsetInWorldCoords},
    {"RequestModel", RequestModel},
    {"CreateVehicle", CreateVehicle},
    {"CreateCharacterInVehicle", CreateCharacterInVehicle},
    {"SetCharacterCanBeDraggedOut", SetCharacterCanBeDraggedOut},
    {"SetCharacterRandomProps", SetCharacterRandomProps},
    {"PutCharacterInVehicle", PutCharacterInVehicle},
    {"TaskDriveToCoord", TaskDriveToCoord},
    {"TaskRappelFromHelicopter", TaskRappelFromHelicopter},
    {"GetVehicleOfCharacter", GetVehicleOfCharacter},
    {"GetCharacterInSeat", GetCharacterInSeat},
    {"SetEntityCoordsNoOffset", SetEntityCoordsNoOffset},
    {"ClearCharacterTasksNow", ClearCharacterTasksNow},
    {"GiveWeaponToCharacter", GiveWeaponToCharacter},
};

// Indexed like the catalogue, so that a call costs no name lookup.
static const std::vector<Answer>& Answers()
{
    static const std::vector<Answer> answers = [] {
        std::vector<Answer> byIndex;
        for (const SimOperation& operation : SimCatalogue())
            byIndex.push_back(AnswersByName.at(operation.name));
        return byIndex;
    }();
    return answers;
}

void SimAnswerCall(const SimOperation& operation, const uint64_t* slots, const std::string* texts, uint64_t* result)
{
    const size_t index = static_cast<size_t>(&operation - SimCatalogue().data());
    Answers()[index](Call{slots, texts, result});
}
