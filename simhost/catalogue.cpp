// The host operations the plugin may call, one row each: written independently of the
// plugin's wrappers, so that a wrong hash or argument list on either side shows up as an
// error in the trace. Each row names the function that answers it from the world.
//
// Index:
//   [SECTION] The world, as answers see it
//   [SECTION] What an answer reads and fills
//   [SECTION] Answers
//   [SECTION] Catalogue
//   [SECTION] Lookups
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "simhost/simhost_internal.h"

// [SECTION] The world, as answers see it

static SimWorld& World()
{
    return SimWorldState();
}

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

void SimResetAnswers()
{
    PendingText = TextSettings();
    BlipCursor = 0;
}

static SimEntity* CharacterInSeat(int32_t vehicle, int32_t seat)
{
    for (SimEntity& entity : World().entities)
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
    entity.handle = World().nextHandle++;
    entity.kind = kind;
    entity.model = model;
    entity.position = position;
    entity.createdByScript = true;
    World().entities.push_back(entity);
    return World().entities.back();
}

static bool ModelLoaded(uint32_t model)
{
    if (World().modelsLoadedAtOnce)
        return true;
    for (uint32_t loaded : World().loadedModels)
        if (loaded == model)
            return true;
    return false;
}

// [SECTION] What an answer reads and fills

struct SimAnswerCall {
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
    void AnswerBool(bool value) const { AnswerInt(value ? World().trueValue : 0); }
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

// [SECTION] Answers

static void GetPlayerCharacter(const SimAnswerCall& c)
{
    c.AnswerInt(World().playerCharacter);
}
static void GetPlayerIndex(const SimAnswerCall& c)
{
    c.AnswerInt(World().player);
}
static void IsEntityDead(const SimAnswerCall& c)
{
    c.AnswerBool(c.Signed(0) == World().playerCharacter && World().dead);
}
static void IsPlayerBeingArrested(const SimAnswerCall& c)
{
    c.AnswerBool(c.Signed(0) == World().player && World().arrested);
}

static void GetScreenResolution(const SimAnswerCall& c)
{
    *c.OutPointer(0) = World().screenWidth;
    *c.OutPointer(1) = World().screenHeight;
}

static void SetTextFont(const SimAnswerCall& c)
{
    PendingText.font = c.Unsigned(0);
}
static void SetTextScale(const SimAnswerCall& c)
{
    PendingText.scale = c.Float(1);
}
static void SetTextColour(const SimAnswerCall& c)
{
    for (int i = 0; i < 4; ++i)
        PendingText.colour[i] = c.Unsigned(i);
}
static void SetTextCentre(const SimAnswerCall&) {}
static void SetTextDropShadow(const SimAnswerCall&) {}
static void SetTextEdge(const SimAnswerCall&) {}

static void BeginText(const SimAnswerCall&)
{
    PendingText.open = true;
    PendingText.text.clear();
}

static void AddTextString(const SimAnswerCall& c)
{
    PendingText.text += c.Text(0);
}

static void EndTextDisplay(const SimAnswerCall& c)
{
    World().texts.push_back(
        {PendingText.text,
         c.Float(0),
         c.Float(1),
         PendingText.scale,
         PendingText.font,
         {PendingText.colour[0], PendingText.colour[1], PendingText.colour[2], PendingText.colour[3]}});
    PendingText = TextSettings();
}

static void EndTextLineCount(const SimAnswerCall& c)
{
    PendingText = TextSettings();
    c.AnswerInt(World().textLineCount);
}

static void GetTextScaleHeight(const SimAnswerCall& c)
{
    c.AnswerFloat(c.Float(0) * World().textHeightPerScale);
}

static void DrawScreenRect(const SimAnswerCall& c)
{
    World().rects.push_back(
        {c.Float(0), c.Float(1), c.Float(2), c.Float(3), {c.Unsigned(4), c.Unsigned(5), c.Unsigned(6), c.Unsigned(7)}});
}

static void PlayFrontendSound(const SimAnswerCall& c)
{
    World().sounds.push_back(c.Text(2) + "/" + c.Text(1));
}

static void GetBlipIterator(const SimAnswerCall& c)
{
    c.AnswerInt(World().blipIterator);
}

static int32_t BlipAtCursor(int32_t iterator)
{
    if (iterator != World().blipIterator || BlipCursor >= World().blips.size())
        return 0;
    return World().blips[BlipCursor].handle;
}

static void GetFirstBlip(const SimAnswerCall& c)
{
    BlipCursor = 0;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static void GetNextBlip(const SimAnswerCall& c)
{
    ++BlipCursor;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static const SimBlip* FindBlip(int32_t handle)
{
    for (const SimBlip& blip : World().blips)
        if (handle != 0 && blip.handle == handle)
            return &blip;
    return nullptr;
}

static void BlipExists(const SimAnswerCall& c)
{
    c.AnswerBool(FindBlip(c.Signed(0)) != nullptr);
}

static void GetBlipInfoType(const SimAnswerCall& c)
{
    const SimBlip* blip = FindBlip(c.Signed(0));
    c.AnswerInt(blip ? blip->infoType : 0);
}

static void GetBlipCoords(const SimAnswerCall& c)
{
    const SimBlip* blip = FindBlip(c.Signed(0));
    c.AnswerVector(blip ? blip->position : SimVec3{0, 0, 0});
}

static void GetHashKey(const SimAnswerCall& c)
{
    c.AnswerInt(static_cast<int32_t>(SimHashKey(c.Text(0).c_str())));
}

// Heading 0 faces +y; the frame turns anticlockwise with the heading.
static void GetOffsetInWorldCoords(const SimAnswerCall& c)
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

static void RequestModel(const SimAnswerCall& c)
{
    World().requestedModels.push_back(c.Unsigned(0));
}

static void CreateVehicle(const SimAnswerCall& c)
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

static void CreateCharacterInVehicle(const SimAnswerCall& c)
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

static void SetCharacterCanBeDraggedOut(const SimAnswerCall& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->canBeDraggedOut = c.Unsigned(1) != 0;
}

static void SetCharacterRandomProps(const SimAnswerCall& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->randomProps = true;
}

static void PutCharacterInVehicle(const SimAnswerCall& c)
{
    SimEntity* character = FindCharacter(c.Signed(0));
    SimEntity* vehicle = SimFindEntity(c.Signed(1));
    if (character && vehicle && vehicle->kind == SimVehicleEntity) {
        SeatCharacter(*character, *vehicle, c.Signed(2));
        // Warped into the seat: whatever the character was doing, a rappel from another
        // helicopter included, is over.
        character->task = SimTask::None;
    }
}

static void TaskDriveToCoord(const SimAnswerCall& c)
{
    if (SimEntity* driver = FindCharacter(c.Signed(0))) {
        driver->task = SimTask::Drive;
        driver->taskTarget = {c.Float(2), c.Float(3), c.Float(4)};
        driver->taskSpeed = c.Float(5);
    }
}

static void TaskRappelFromHelicopter(const SimAnswerCall& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)); character && character->vehicle != 0)
        character->task = SimTask::Rappel;
}

static void GetVehicleOfCharacter(const SimAnswerCall& c)
{
    const SimEntity* character = FindCharacter(c.Signed(0));
    if (!character)
        c.AnswerInt(0);
    else if (character->vehicle != 0)
        c.AnswerInt(character->vehicle);
    else
        c.AnswerInt(c.Unsigned(1) != 0 ? character->lastVehicle : 0);
}

static void GetCharacterInSeat(const SimAnswerCall& c)
{
    const SimEntity* character = CharacterInSeat(c.Signed(0), c.Signed(1));
    c.AnswerInt(character ? character->handle : 0);
}

static void SetEntityCoordsNoOffset(const SimAnswerCall& c)
{
    SimEntity* entity = SimFindEntity(c.Signed(0));
    if (!entity)
        return;
    entity->position = {c.Float(1), c.Float(2), c.Float(3)};
    if (entity->kind == SimVehicleEntity)
        for (SimEntity& occupant : World().entities)
            if (occupant.kind == SimCharacterEntity && occupant.vehicle == entity->handle)
                occupant.position = entity->position;
}

static void ClearCharacterTasksNow(const SimAnswerCall& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->task = SimTask::None;
}

static void GiveWeaponToCharacter(const SimAnswerCall& c)
{
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->weapons.push_back(c.Unsigned(1));
}

// [SECTION] Catalogue

// clang-format off
static const std::vector<SimOperation> Catalogue = {
    // name                         hash                arguments      result             answer
    {"GetPlayerCharacter",          0xD80958FC74E988A6, "",            SimKind::Signed,   GetPlayerCharacter},
    {"GetPlayerIndex",              0x4F8644AF03D0E0D6, "",            SimKind::Signed,   GetPlayerIndex},
    {"IsEntityDead",                0x5F9532F3B5CC2551, "i",           SimKind::Bool,     IsEntityDead},
    {"IsPlayerBeingArrested",       0x388A47C51ABDAC8E, "iu",          SimKind::Bool,     IsPlayerBeingArrested},
    {"GetScreenResolution",         0x888D57E407E63624, "pp",          SimKind::None,     GetScreenResolution},
    {"SetTextFont",                 0x66E0276CC5F6B9DA, "u",           SimKind::None,     SetTextFont},
    {"SetTextScale",                0x07C837F9A01C34C9, "ff",          SimKind::None,     SetTextScale},
    {"SetTextColour",               0xBE6B23FFA53FB442, "uuuu",        SimKind::None,     SetTextColour},
    {"SetTextCentre",               0xC02F4DBFB51D988B, "u",           SimKind::None,     SetTextCentre},
    {"SetTextDropShadow",           0x465C84BC39F1C351, "uuuuu",       SimKind::None,     SetTextDropShadow},
    {"SetTextEdge",                 0x441603240D202FA6, "uuuuu",       SimKind::None,     SetTextEdge},
    {"BeginTextDisplay",            0x25FBB336DF1804CB, "s",           SimKind::None,     BeginText},
    {"AddTextString",               0x6C188BE134E074AA, "s",           SimKind::None,     AddTextString},
    {"EndTextDisplay",              0xCD015E5BB0D96A57, "ff",          SimKind::None,     EndTextDisplay},
    {"BeginTextLineCount",          0x521FB041D93DD0E4, "s",           SimKind::None,     BeginText},
    {"EndTextLineCount",            0x9040DFB09BE75706, "ff",          SimKind::Signed,   EndTextLineCount},
    {"GetTextScaleHeight",          0xDB88A37483346780, "fu",          SimKind::Float,    GetTextScaleHeight},
    {"DrawScreenRect",              0x3A618A217E5154F0, "ffffuuuu",    SimKind::None,     DrawScreenRect},
    {"PlayFrontendSound",           0x67C540AA08E4A6F5, "issu",        SimKind::None,     PlayFrontendSound},
    {"GetBlipIterator",             0x186E5D252FA50E7D, "",            SimKind::Signed,   GetBlipIterator},
    {"GetFirstBlip",                0x1BEDE233E6CD2A1F, "i",           SimKind::Signed,   GetFirstBlip},
    {"GetNextBlip",                 0x14F96AA50D6FBEA7, "i",           SimKind::Signed,   GetNextBlip},
    {"BlipExists",                  0xA6DB27D19ECBB7DA, "i",           SimKind::Bool,     BlipExists},
    {"GetBlipInfoType",             0xBE9B0959FFD0779B, "i",           SimKind::Signed,   GetBlipInfoType},
    {"GetBlipCoords",               0xFA7C7F0AADF25D09, "i",           SimKind::Position, GetBlipCoords},
    {"GetHashKey",                  0xD24D37CC275948CC, "s",           SimKind::Signed,   GetHashKey},
    {"GetOffsetInWorldCoords",      0x1899F328B0E12848, "ifff",        SimKind::Position, GetOffsetInWorldCoords},
    {"RequestModel",                0x963D27A58DF860AC, "i",           SimKind::None,     RequestModel},
    {"CreateVehicle",               0xAF35D0D2583051B0, "iffffuu",     SimKind::Signed,   CreateVehicle},
    {"CreateCharacterInVehicle",    0x7DD959874C1FD534, "iiiiuu",      SimKind::Signed,   CreateCharacterInVehicle},
    {"SetCharacterCanBeDraggedOut", 0xC1670E958EEE24E5, "iu",          SimKind::None,     SetCharacterCanBeDraggedOut},
    {"SetCharacterRandomProps",     0xC44AA05345C992C6, "i",           SimKind::None,     SetCharacterRandomProps},
    {"PutCharacterInVehicle",       0xF75B0D629E1C063D, "iii",         SimKind::None,     PutCharacterInVehicle},
    {"TaskDriveToCoord",            0xE2A2AA2F659D77A7, "iiffffiiiff", SimKind::None,     TaskDriveToCoord},
    {"TaskRappelFromHelicopter",    0x09693B0312F91649, "if",          SimKind::None,     TaskRappelFromHelicopter},
    {"GetVehicleOfCharacter",       0x9A9112A0FE9A4713, "iu",          SimKind::Signed,   GetVehicleOfCharacter},
    {"GetCharacterInSeat",          0xBB40DD2270B65366, "ii",          SimKind::Signed,   GetCharacterInSeat},
    {"SetEntityCoordsNoOffset",     0x239A3351AC1DA385, "ifffuuu",     SimKind::None,     SetEntityCoordsNoOffset},
    {"ClearCharacterTasksNow",      0xAAA34F8A7CB32098, "i",           SimKind::None,     ClearCharacterTasksNow},
    {"GiveWeaponToCharacter",       0xBF0FD6E56C964FCB, "iiiuu",       SimKind::None,     GiveWeaponToCharacter},
};
// clang-format on

// [SECTION] Lookups

const std::vector<SimOperation>& SimCatalogue()
{
    return Catalogue;
}

const SimOperation* SimFindOperation(const char* name)
{
    for (const SimOperation& operation : Catalogue)
        if (std::strcmp(operation.name, name) == 0)
            return &operation;
    return nullptr;
}

// Built on first use: another file's static may look an operation up while statics are made.
const SimOperation* SimOperationByHash(uint64_t hash)
{
    static const std::unordered_map<uint64_t, const SimOperation*> byHash = [] {
        std::unordered_map<uint64_t, const SimOperation*> operations;
        for (const SimOperation& operation : Catalogue)
            operations.emplace(operation.hash, &operation);
        return operations;
    }();
    const auto found = byHash.find(hash);
    return found == byHash.end() ? nullptr : found->second;
}

SimKind SimArgumentKind(const SimOperation* operation, size_t i)
{
    return operation && i < std::strlen(operation->arguments) ? static_cast<SimKind>(operation->arguments[i])
                                                              : SimKind::Unknown;
}

int SimResultSlots(SimKind result)
{
    switch (result) {
    case SimKind::Position: return 3;
    case SimKind::Signed:
    case SimKind::Bool:
    case SimKind::Float: return 1;
    default: return 0;
    }
}

void SimAnswerOperation(const SimOperation& operation, const uint64_t* slots, const std::string* texts,
                        uint64_t* result)
{
    operation.answer(SimAnswerCall{slots, texts, result});
}
