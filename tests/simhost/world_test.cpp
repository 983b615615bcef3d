// The world behind the host operations: each answer, and the state an operation leaves,
// asked through the hook library as the plugin asks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/hook_library.h"
#include "simhost/simhost.h"
#include "tests/support/traced_call.h"

// The script under test makes one host call per frame, the one the test has set.
static const SimOperation*   CallOperation = nullptr;
// Call fills in the arguments before it runs the frame, and the script pushes them in this order.
static std::vector<uint64_t> CallSlots;
// Three slots, enough for the largest answer, a position. Each call overwrites them.
static uint64_t              CallResult[3];
// Host calls are accepted only on the script fiber, so a test can't make them directly. It leaves
// the request in the statics above, runs a frame, and this loop carries the request out.
static void                  WorldScript()
{
    for (;;) {
        if (CallOperation) {
            // The host wants this order: nativeInit opens the call, the pushes add its arguments
            // and nativeCall closes it. No scriptWait may come in between.
            nativeInit(CallOperation->hash);
            for (uint64_t slot : CallSlots)
                nativePush64(slot);
            // All three slots are copied whatever the operation returns, so after a one-slot
            // answer only CallResult[0] has meaning.
            std::memcpy(CallResult, nativeCall(), sizeof CallResult);
            // Clearing the request makes it run once; later frames find nothing to do until the
            // next Call.
            CallOperation = nullptr;
        }
        // Gives control back to the host. Without it the frame would never end and SimRunFrame
        // would not return to the test.
        scriptWait(0);
    }
}

// The step through uint32_t keeps the upper half of the slot zero: -1 becomes 0x00000000FFFFFFFF.
// Converting straight to 64 bits would extend the sign, and the host reports a 32-bit argument
// with its upper bits set as an error.
static uint64_t I(int32_t value)
{
    return static_cast<uint32_t>(value);
}
// Passes the float's bits and not its value converted to an integer.
static uint64_t F(float value)
{
    return FloatSlot(value);
}
// Out-pointers need the full width of the address, so nothing is narrowed here.
static uint64_t A(const void* address)
{
    return reinterpret_cast<uintptr_t>(address);
}

// Every test starts from a reset host with WorldScript registered. It changes the world through
// Call and its typed variants or directly through the simulator's own state, then compares the two
// views. Any error the host recorded on the way fails the test in TearDown.
class WorldTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimReset();
        scriptRegister(nullptr, WorldScript);
    }
    void TearDown() override
    {
        scriptUnregister(WorldScript);
        // Checked before the reset, while the errors of this test can still be read.
        EXPECT_EQ(SimErrors(), std::vector<std::string>()) << "the host saw errors";
        SimReset();
    }

    // One host operation in one frame; its result area.
    static const uint64_t* Call(const char* name, std::vector<uint64_t> slots)
    {
        CallOperation = SimFindOperation(name);
        // A function that returns a value can't use ASSERT. With an unknown name the test fails
        // here but goes on: the script skips the call, and CallResult keeps the answer of the one
        // before.
        EXPECT_NE(nullptr, CallOperation) << name;
        CallSlots = std::move(slots);
        SimRunFrame();
        // This is the shared result area, so read or copy what you need before the next Call.
        return CallResult;
    }
    static int32_t CallInt(const char* name, std::vector<uint64_t> slots)
    {
        // Only the low 32 bits belong to an integer answer; the upper half is dropped before the
        // sign is read.
        return static_cast<int32_t>(static_cast<uint32_t>(Call(name, std::move(slots))[0]));
    }
    static SimVec3 CallVector(const char* name, std::vector<uint64_t> slots)
    {
        const uint64_t* result = Call(name, std::move(slots));
        return {SimSlotFloat(result[0]), SimSlotFloat(result[1]), SimSlotFloat(result[2])};
    }

    static int32_t Player() { return SimWorldState().playerCharacter; }
    static int32_t CreateHelicopter(float x, float y, float z)
    {
        // The position is followed by a heading of 0 and two flags. The answer is the new
        // vehicle's handle.
        return CallInt("CreateVehicle", {I(0x1517D4D9), F(x), F(y), F(z), F(0), 0, 1});
    }
    // Seat -1 is the pilot's and 0 the one beside it. The answer is the character's handle, or 0
    // if the vehicle doesn't exist.
    static int32_t CreateCrew(int32_t vehicle, int32_t seat)
    {
        return CallInt("CreateCharacterInVehicle", {I(vehicle), I(26), I(0x3B96F23E), I(seat), 1, 1});
    }
};

// The tolerance of 0.002 leaves room for float rounding: near 9000 neighbouring floats are about
// 0.001 apart. A NaN fails too, because its comparison is false.
static testing::AssertionResult Near(double x, double y, double z, SimVec3 got)
{
    if (std::fabs(x - got.x) <= 2e-3 && std::fabs(y - got.y) <= 2e-3 && std::fabs(z - got.z) <= 2e-3)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected (" << x << ", " << y << ", " << z << "), got (" << got.x << ", "
                                       << got.y << ", " << got.z << ")";
}

// Headings turn counterclockwise from +y. At heading 30, 9000 forward goes 4500 towards -x and
// about 7794.2 towards +y, so from (100, 200, 30) with 600 up the point is (-4400, 7994.2, 630).
TEST_F(WorldTest, OffsetsAreInTheCharactersOwnFrame)
{
    struct Case {
        float  heading, right, forward, up;
        double x, y, z; // from a character at (100, 200, 30)
    } cases[] = {
        {0, 0, 5, 0, 100, 205, 30},
        {0, 3, 0, 0, 103, 200, 30},
        {90, 0, 5, 0, 95, 200, 30}, // heading 90 faces -x
        {180, 0, 5, 50, 100, 195, 80},
        {270, 2, 0, 0, 100, 198, 30}, // facing +x, its right is -y
        {30, 0, 9000, 600, 100 - 4500, 200 + 9000 * std::sqrt(3.0) / 2, 630},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("heading " + std::to_string(c.heading));
        // The pose is set directly in the world, so each row depends only on its own heading and
        // offset.
        SimPlayerCharacter().position = {100, 200, 30};
        SimPlayerCharacter().heading = c.heading;
        EXPECT_TRUE(Near(c.x, c.y, c.z,
                         CallVector("GetOffsetInWorldCoords", {I(Player()), F(c.right), F(c.forward), F(c.up)})));
    }
    // An unknown handle gives the origin, not the offset itself, which would be (0, 5, 0).
    EXPECT_TRUE(Near(0, 0, 0, CallVector("GetOffsetInWorldCoords", {I(0x999), F(0), F(5), F(0)}))) << "no such entity";
}

TEST_F(WorldTest, CreatedVehiclesAndCrewAreRememberedInTheirSeats)
{
    const int32_t vehicle = CreateHelicopter(10, 20, 30);
    const int32_t pilot = CreateCrew(vehicle, -1);
    const int32_t coPilot = CreateCrew(vehicle, 0);
    ASSERT_NE(nullptr, SimFindEntity(vehicle));
    EXPECT_EQ(SimVehicleEntity, SimFindEntity(vehicle)->kind);
    EXPECT_EQ(0x1517D4D9u, SimFindEntity(vehicle)->model);
    EXPECT_TRUE(Near(10, 20, 30, SimFindEntity(vehicle)->position));
    EXPECT_EQ(26, SimFindEntity(pilot)->characterType);
    EXPECT_EQ(0x3B96F23Eu, SimFindEntity(pilot)->model);
    EXPECT_EQ(pilot, CallInt("GetCharacterInSeat", {I(vehicle), I(-1)}));
    EXPECT_EQ(coPilot, CallInt("GetCharacterInSeat", {I(vehicle), I(0)}));
    EXPECT_EQ(0, CallInt("GetCharacterInSeat", {I(vehicle), I(2)})) << "an empty seat";
    // The second argument is the include-last question: 0 asks only for the vehicle the character
    // is in now.
    EXPECT_EQ(vehicle, CallInt("GetVehicleOfCharacter", {I(pilot), 0}));
    EXPECT_EQ(0, CreateCrew(0x999, -1)) << "no such vehicle";

    // Each setter is aimed at one crew member, and the last check shows that the other one is left
    // alone.
    Call("SetCharacterCanBeDraggedOut", {I(coPilot), 0});
    Call("SetCharacterRandomProps", {I(pilot)});
    EXPECT_FALSE(SimFindEntity(coPilot)->canBeDraggedOut);
    EXPECT_TRUE(SimFindEntity(pilot)->randomProps);
    EXPECT_FALSE(SimFindEntity(coPilot)->randomProps);
}

TEST_F(WorldTest, PuttingTheCharacterInAVehicleSeatsItThereAndEndsItsTask)
{
    const int32_t first = CreateHelicopter(10, 20, 30);
    Call("PutCharacterInVehicle", {I(Player()), I(first), I(1)});
    // The rappel is accepted because the player already sits in a helicopter. It gives the next
    // seating a task to end.
    Call("TaskRappelFromHelicopter", {I(Player()), F(30)});
    EXPECT_EQ(SimTask::Rappel, SimPlayerCharacter().task);

    // The second vehicle stands elsewhere, so the position shows that the character was moved and
    // not merely marked as seated.
    const int32_t second = CreateHelicopter(-5, -6, 70);
    Call("PutCharacterInVehicle", {I(Player()), I(second), I(1)});
    EXPECT_EQ(second, SimPlayerCharacter().vehicle);
    EXPECT_EQ(1, SimPlayerCharacter().seat);
    EXPECT_TRUE(Near(-5, -6, 70, SimPlayerCharacter().position));
    EXPECT_EQ(SimTask::None, SimPlayerCharacter().task);
    EXPECT_EQ(Player(), CallInt("GetCharacterInSeat", {I(second), I(1)}));
    EXPECT_EQ(0, CallInt("GetCharacterInSeat", {I(first), I(1)})) << "the old seat is free";

    // Out of the vehicle, only the include-last question still finds it.
    SimPlayerCharacter().vehicle = 0;
    EXPECT_EQ(0, CallInt("GetVehicleOfCharacter", {I(Player()), 0}));
    EXPECT_EQ(second, CallInt("GetVehicleOfCharacter", {I(Player()), 1}));
}

TEST_F(WorldTest, TasksAreRememberedAndCleared)
{
    const int32_t vehicle = CreateHelicopter(0, 5, 70);
    const int32_t pilot = CreateCrew(vehicle, -1);
    // The target is in slots 2 to 4 and the speed in slot 5, which is where the expected (1500,
    // 2200, 120) and 30 come from.
    Call("TaskDriveToCoord",
         {I(pilot), I(vehicle), F(1500), F(2200), F(120), F(30), I(1), I(0x9D0450CA), I(786603), F(-1), F(-1)});
    EXPECT_EQ(SimTask::Drive, SimFindEntity(pilot)->task);
    EXPECT_TRUE(Near(1500, 2200, 120, SimFindEntity(pilot)->taskTarget));
    EXPECT_EQ(30.0f, SimFindEntity(pilot)->taskSpeed);
    Call("ClearCharacterTasksNow", {I(pilot)});
    EXPECT_EQ(SimTask::None, SimFindEntity(pilot)->task);

    // A rappel needs a helicopter to rappel from.
    Call("TaskRappelFromHelicopter", {I(Player()), F(30)});
    EXPECT_EQ(SimTask::None, SimPlayerCharacter().task) << "on foot";
    // Clearing the tasks left the pilot in his seat, so he can still rappel, unlike the player on
    // foot above.
    Call("TaskRappelFromHelicopter", {I(pilot), F(30)});
    EXPECT_EQ(SimTask::Rappel, SimFindEntity(pilot)->task);
}

TEST_F(WorldTest, MovingAVehicleTakesEveryoneInItAlong)
{
    const int32_t vehicle = CreateHelicopter(0, 5, 70);
    const int32_t pilot = CreateCrew(vehicle, -1);
    Call("PutCharacterInVehicle", {I(Player()), I(vehicle), I(1)});
    // The bystander sits in a helicopter of its own and shows that only the moved vehicle's
    // occupants go along.
    const int32_t bystander = CreateCrew(CreateHelicopter(1, 1, 1), -1);
    Call("SetEntityCoordsNoOffset", {I(vehicle), F(-4500), F(7800), F(670), 1, 1, 1});
    EXPECT_TRUE(Near(-4500, 7800, 670, SimFindEntity(vehicle)->position));
    EXPECT_TRUE(Near(-4500, 7800, 670, SimFindEntity(pilot)->position));
    EXPECT_TRUE(Near(-4500, 7800, 670, SimPlayerCharacter().position));
    EXPECT_TRUE(Near(1, 1, 1, SimFindEntity(bystander)->position));
    Call("SetEntityCoordsNoOffset", {I(0), F(9), F(9), F(9), 1, 1, 1}); // handle 0 names nothing
    EXPECT_TRUE(Near(-4500, 7800, 670, SimFindEntity(vehicle)->position));
}

TEST_F(WorldTest, WeaponsAreGivenToTheCharacterNamed)
{
    // The hash is too large for a positive int32_t. The cast makes it negative, and I() turns it
    // back into the same 32 bits.
    Call("GiveWeaponToCharacter", {I(Player()), I(static_cast<int32_t>(0xFBAB5776)), I(1), 1, 1});
    EXPECT_EQ(std::vector<uint32_t>{0xFBAB5776}, SimPlayerCharacter().weapons);
}

TEST_F(WorldTest, TheMarkerIsTheOneBlipOfType4)
{
    // An ordinary blip of type 1 comes first, so the test can tell the marker's handling from that
    // of other blips.
    SimWorldState().blips = {{0x51, 1, {1, 2, 3}}};
    SimSetMarker(10, 20, 30);
    SimSetMarker(40, 50, 60); // moves it: still one marker
    // GetFirstBlip starts the enumeration and GetNextBlip goes on with it, so these calls have to
    // keep their order. Past the last blip comes a handle for which BlipExists answers 0.
    const int32_t iterator = CallInt("GetBlipIterator", {});
    const int32_t first = CallInt("GetFirstBlip", {I(iterator)});
    EXPECT_EQ(0x51, first);
    const int32_t marker = CallInt("GetNextBlip", {I(iterator)});
    EXPECT_EQ(1, CallInt("BlipExists", {I(marker)}));
    EXPECT_EQ(4, CallInt("GetBlipInfoType", {I(marker)}));
    EXPECT_TRUE(Near(40, 50, 60, CallVector("GetBlipCoords", {I(marker)})));
    EXPECT_EQ(0, CallInt("BlipExists", {I(CallInt("GetNextBlip", {I(iterator)}))})) << "the enumeration ends";

    SimClearMarker();
    // Stops the test if the list is empty, since the next line reads its first element.
    ASSERT_EQ(1u, SimWorldState().blips.size()) << "only the marker goes";
    EXPECT_EQ(0x51, SimWorldState().blips[0].handle);
}

TEST_F(WorldTest, ScreenAnswersAreWrittenAndTraced)
{
    static int32_t width = 0, height = 0;
    SimWorldState().screenWidth = 1920;
    SimWorldState().screenHeight = 1080;
    Call("GetScreenResolution", {A(&width), A(&height)});
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    ASSERT_EQ(1u, SimTrace().size());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<int32_t>{1920, 1080}), SimTrace()[0].written) << "what the host wrote, kept in the trace";

    // The answer grows in proportion to the scale: 0.4 gives four tenths of textHeightPerScale.
    const uint64_t* lineHeight = Call("GetTextScaleHeight", {F(0.4f), 0});
    EXPECT_EQ(0.4f * SimWorldState().textHeightPerScale, SimSlotFloat(lineHeight[0]));
}
