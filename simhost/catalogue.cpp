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

// What one answer leaves for later ones: the text being put together and the place in the blip
// list. The two references below are other names for its members.
static SimAnswersMemory Memory;
static SimTextSettings& PendingText = Memory.text;
static uint32_t&        BlipCursor = Memory.blipCursor;

SimAnswersMemory& SimAnswersState()
{
    return Memory;
}

void SimResetAnswers()
{
    // Assigns over the same object instead of replacing it, so PendingText and BlipCursor stay
    // bound to live members.
    Memory = SimAnswersMemory();
}

static SimEntity* CharacterInSeat(int32_t vehicle, int32_t seat)
{
    // Vehicle 0 is refused because characters on foot carry it: without that test a query for
    // vehicle 0 could find one by its old seat number.
    for (SimEntity& entity : World().entities)
        if (entity.kind == SimCharacterEntity && vehicle != 0 && entity.vehicle == vehicle && entity.seat == seat)
            return &entity;
    return nullptr;
}

static void SeatCharacter(SimEntity& character, SimEntity& vehicle, int32_t seat)
{
    // A seat holds one character, so another occupant is put on foot first. Only its vehicle is
    // cleared; lastVehicle and seat stay as they were.
    if (SimEntity* occupant = CharacterInSeat(vehicle.handle, seat); occupant && occupant != &character)
        occupant->vehicle = 0;
    character.vehicle = vehicle.handle;
    // Kept after the character leaves, for GetVehicleOfCharacter to answer from.
    character.lastVehicle = vehicle.handle;
    character.seat = seat;
    character.position = vehicle.position;
}

static SimEntity& CreateEntity(SimEntityKind kind, uint32_t model, SimVec3 position)
{
    // The entity is filled before it joins the world's list, and the reference returned is to the
    // copy in the list. Adding may move the entities, so look up again any that were found before
    // this call, as CreateCharacterInVehicle does.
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
    // With this setting every model counts as loaded and the list is not consulted.
    if (World().modelsLoadedAtOnce)
        return true;
    for (uint32_t loaded : World().loadedModels)
        if (loaded == model)
            return true;
    return false;
}

// [SECTION] What an answer reads and fills

struct SimAnswerCall {
    // One 64-bit slot for each argument, and the texts go by the same index. Both are borrowed, so
    // an answer must copy what it keeps.
    const uint64_t*    slots;
    const std::string* texts;
    uint64_t*          result;

    // Takes the low 32 bits and then reads them as signed, so 0x00000000FFFFFFFF and a
    // sign-extended slot both give -1, the pilot's seat.
    int32_t            Signed(int i) const { return static_cast<int32_t>(static_cast<uint32_t>(slots[i])); }
    uint32_t           Unsigned(int i) const { return static_cast<uint32_t>(slots[i]); }
    float              Float(int i) const { return SimSlotFloat(slots[i]); }
    const std::string& Text(int i) const { return texts[i]; }
    // The slot holds a real address in this process, and the answer writes straight through it.
    int32_t*           OutPointer(int i) const { return reinterpret_cast<int32_t*>(static_cast<uintptr_t>(slots[i])); }

    // 32-bit answers fill the low half only; the upper half keeps the fill marker.
    void AnswerInt(int32_t value) const { std::memcpy(result, &value, sizeof value); }
    // True is whatever non-false number the world is set to give, so it need not be 1.
    void AnswerBool(bool value) const { AnswerInt(value ? World().trueValue : 0); }
    void AnswerFloat(float value) const { std::memcpy(result, &value, sizeof value); }
    // Each coordinate in its own 8-byte slot; the padding is left non-zero on purpose.
    void AnswerVector(SimVec3 v) const
    {
        const float coordinates[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            // The marker goes in first, then the float covers four bytes of it. On a little-endian
            // machine a coordinate of 1.0 leaves 0x5EEDFACE3F800000. The result must have room for
            // three slots.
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
    // Death is kept for the player's character alone; any other handle is answered as not dead.
    c.AnswerBool(c.Signed(0) == World().playerCharacter && World().dead);
}
static void IsPlayerBeingArrested(const SimAnswerCall& c)
{
    // Takes the player's index, where IsEntityDead takes the character's handle.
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
    // Only the second argument is kept as the scale; the first is not read.
    PendingText.scale = c.Float(1);
}
static void SetTextColour(const SimAnswerCall& c)
{
    for (int i = 0; i < 4; ++i)
        PendingText.colour[i] = c.Unsigned(i);
}
// This and the next two are accepted without effect: the recorded text carries only its position,
// scale, font and colour.
static void SetTextCentre(const SimAnswerCall&) {}
static void SetTextDropShadow(const SimAnswerCall&) {}
static void SetTextEdge(const SimAnswerCall&) {}

static void BeginText(const SimAnswerCall&)
{
    // Clears the words but not the font, scale or colour, so settings made before this call still
    // apply.
    PendingText.text.clear();
}

static void AddTextString(const SimAnswerCall& c)
{
    // Appends, so several strings between the begin and the end make one text.
    PendingText.text += c.Text(0);
}

static void EndTextDisplay(const SimAnswerCall& c)
{
    // The finished text is copied into the world's list together with the settings in force.
    World().texts.push_back(
        {PendingText.text,
         c.Float(0),
         c.Float(1),
         PendingText.scale,
         PendingText.font,
         {PendingText.colour[0], PendingText.colour[1], PendingText.colour[2], PendingText.colour[3]}});
    // Settings last for one text: the next starts from the defaults, and the plugin has to set
    // font, scale and colour again.
    PendingText = SimTextSettings();
}

static void EndTextLineCount(const SimAnswerCall& c)
{
    // Measuring uses up the pending text as drawing does, but records nothing. The count comes
    // from the world, whatever the text's length.
    PendingText = SimTextSettings();
    c.AnswerInt(World().textLineCount);
}

static void GetTextScaleHeight(const SimAnswerCall& c)
{
    // Height is proportional to scale: at a textHeightPerScale of 0.06, a scale of 0.5 gives 0.03.
    c.AnswerFloat(c.Float(0) * World().textHeightPerScale);
}

static void DrawScreenRect(const SimAnswerCall& c)
{
    World().rects.push_back(
        {c.Float(0), c.Float(1), c.Float(2), c.Float(3), {c.Unsigned(4), c.Unsigned(5), c.Unsigned(6), c.Unsigned(7)}});
}

static void PlayFrontendSound(const SimAnswerCall& c)
{
    // Recorded as the third argument, a slash and the second; the first is not read.
    World().sounds.push_back(c.Text(2) + "/" + c.Text(1));
}

static void GetBlipIterator(const SimAnswerCall& c)
{
    c.AnswerInt(World().blipIterator);
}

static int32_t BlipAtCursor(int32_t iterator)
{
    // Answers 0, the mark for the end of the list, both past the last blip and for an iterator
    // other than the world's.
    if (iterator != World().blipIterator || BlipCursor >= World().blips.size())
        return 0;
    return World().blips[BlipCursor].handle;
}

static void GetFirstBlip(const SimAnswerCall& c)
{
    // The single cursor goes back to the start, so a new walk ends any other under way.
    BlipCursor = 0;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static void GetNextBlip(const SimAnswerCall& c)
{
    // Moves before it looks. With two blips, GetFirstBlip answers index 0, the next call index 1,
    // and the one after finds index 2 past the end and answers 0; further calls go on answering 0
    // until the walk is restarted.
    ++BlipCursor;
    c.AnswerInt(BlipAtCursor(c.Signed(0)));
}

static const SimBlip* FindBlip(int32_t handle)
{
    // Handle 0 matches no blip, since it is what the iteration answers at its end.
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
    // An unknown blip gives the origin, which the caller cannot tell from a blip placed there;
    // BlipExists can.
    c.AnswerVector(blip ? blip->position : SimVec3{0, 0, 0});
}

static void GetHashKey(const SimAnswerCall& c)
{
    // The cast keeps the hash's 32 bits; one above 0x7FFFFFFF only reads as negative.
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
    // Turns the right and forward offsets by the heading: at heading 90, 10 forward changes x by
    // -10 and leaves y alone. Height is simply added, as only the heading counts. RelativeToPlayer
    // in words.cpp does the reverse.
    const double radians = entity->heading * 3.14159265358979323846 / 180.0;
    const double right = c.Float(1), forward = c.Float(2), up = c.Float(3);
    const double x = entity->position.x + right * std::cos(radians) - forward * std::sin(radians);
    const double y = entity->position.y + right * std::sin(radians) + forward * std::cos(radians);
    const double z = entity->position.z + up;
    c.AnswerVector({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

static void RequestModel(const SimAnswerCall& c)
{
    // Only notes the request. ModelLoaded reads a different list, so asking does not by itself
    // make the model loaded here.
    World().requestedModels.push_back(c.Unsigned(0));
}

static void CreateVehicle(const SimAnswerCall& c)
{
    const uint32_t model = c.Unsigned(0);
    // A model that is not loaded gives handle 0 and creates nothing, so the plugin has to wait for
    // its models.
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
    // The vehicle must exist and be a vehicle, and the model be loaded; otherwise the answer is 0
    // and nothing is created.
    if (!vehicle || vehicle->kind != SimVehicleEntity || !ModelLoaded(model)) {
        c.AnswerInt(0);
        return;
    }
    // The handle is saved because CreateEntity may move the entities and leave the vehicle pointer
    // dangling; the vehicle is found again by handle for seating.
    const int32_t vehicleHandle = vehicle->handle;
    SimEntity&    character = CreateEntity(SimCharacterEntity, model, vehicle->position);
    character.characterType = c.Signed(1);
    // Puts out whoever already sits in that seat.
    SeatCharacter(character, *SimFindEntity(vehicleHandle), c.Signed(3));
    c.AnswerInt(character.handle);
}

static SimEntity* FindCharacter(int32_t handle)
{
    // A vehicle's handle is treated like an unknown one, so the answers built on this ignore a
    // call with the wrong kind of entity.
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
    // Nothing changes unless both handles fit; otherwise the character keeps its seat and its
    // task.
    if (character && vehicle && vehicle->kind == SimVehicleEntity) {
        SeatCharacter(*character, *vehicle, c.Signed(2));
        // Warped into the seat: whatever the character was doing, a rappel from another
        // helicopter included, is over.
        character->task = SimTask::None;
    }
}

static void TaskDriveToCoord(const SimAnswerCall& c)
{
    // Records the order only: nothing is moved here, and the second argument is not read.
    if (SimEntity* driver = FindCharacter(c.Signed(0))) {
        driver->task = SimTask::Drive;
        driver->taskTarget = {c.Float(2), c.Float(3), c.Float(4)};
        driver->taskSpeed = c.Float(5);
    }
}

static void TaskRappelFromHelicopter(const SimAnswerCall& c)
{
    // A character on foot has nothing to rappel from and keeps its present task. Starting the
    // rappel leaves it in its vehicle and seat.
    if (SimEntity* character = FindCharacter(c.Signed(0)); character && character->vehicle != 0)
        character->task = SimTask::Rappel;
}

static void GetVehicleOfCharacter(const SimAnswerCall& c)
{
    // Aboard, the answer is the current vehicle whatever the second argument says. On foot, a
    // non-zero second argument asks for the last vehicle, which is still 0 if there was none.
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
    // A vehicle takes its occupants along, keeping the rule from SeatCharacter that they share its
    // position. Moving a character does not move its vehicle or take it out.
    entity->position = {c.Float(1), c.Float(2), c.Float(3)};
    if (entity->kind == SimVehicleEntity)
        for (SimEntity& occupant : World().entities)
            if (occupant.kind == SimCharacterEntity && occupant.vehicle == entity->handle)
                occupant.position = entity->position;
}

static void ClearCharacterTasksNow(const SimAnswerCall& c)
{
    // Clears the task but not its target, its speed or the character's seat.
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->task = SimTask::None;
}

static void GiveWeaponToCharacter(const SimAnswerCall& c)
{
    // Appends without looking for duplicates, so a weapon given twice is listed twice.
    if (SimEntity* character = FindCharacter(c.Signed(0)))
        character->weapons.push_back(c.Unsigned(1));
}

// [SECTION] Catalogue

// In SimOp's order, so that an identifier is its row's index.
static const std::vector<SimOperation> Catalogue = {
#define SIM_OPERATION_ROW(name, hash, arguments, result, answer) {#name, hash, arguments, SimKind::result, answer},
    SIM_OPERATIONS(SIM_OPERATION_ROW)
#undef SIM_OPERATION_ROW
};

// [SECTION] Lookups

const std::vector<SimOperation>& SimCatalogue()
{
    return Catalogue;
}

const SimOperation* SimFindOperation(const char* name)
{
    // The name must match exactly, case included; an unknown one gives null.
    for (const SimOperation& operation : Catalogue)
        if (std::strcmp(operation.name, name) == 0)
            return &operation;
    return nullptr;
}

// Built on first use: another file's static may look an operation up while statics are made.
const SimOperation* SimOperationByHash(uint64_t hash)
{
    // Holds pointers to the catalogue's rows, which stay valid because that vector is const and
    // never grows.
    static const std::unordered_map<uint64_t, const SimOperation*> byHash = [] {
        std::unordered_map<uint64_t, const SimOperation*> operations;
        // emplace keeps the first entry, so of two rows with the same hash the earlier one
        // answers.
        for (const SimOperation& operation : Catalogue)
            operations.emplace(operation.hash, &operation);
        return operations;
    }();
    const auto found = byHash.find(hash);
    return found == byHash.end() ? nullptr : found->second;
}

SimKind SimArgumentKind(const SimOperation* operation, size_t i)
{
    // The arguments are a string with one character for each argument, whose value is its SimKind.
    // A null operation or an index past the string's end gives Unknown.
    return operation && i < std::strlen(operation->arguments) ? static_cast<SimKind>(operation->arguments[i])
                                                              : SimKind::Unknown;
}

const SimOperation& SimOperationOf(SimOp id)
{
    // Indexes without a range check: the identifier must be one of the catalogue's, and the rows
    // must stay in SimOp's order.
    return Catalogue[static_cast<size_t>(id)];
}

void SimAnswerOperation(const SimOperation& operation, const uint64_t* slots, const std::string* texts,
                        uint64_t* result)
{
    // The call is a temporary around the caller's arrays, so slots, texts and result need to last
    // only until the answer returns.
    operation.answer(SimAnswerCall{slots, texts, result});
}
