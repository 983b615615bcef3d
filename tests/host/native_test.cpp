// The call layer as the host sees it: every operation reachable, slots bit for bit,
// results read in their declared width.
#include <set>

#include "tests/support/plugin_fixture.h"

// These tests look beneath the operation strings, at the hashes, raw 64-bit slots and texts of the
// recorded calls. Most first run the whole helicopter menu through one helper, so the call numbers
// they use depend on the order in which it selects the lines.
class NativeTest : public PluginTest {
protected:
    // Every line of the helicopter menu selected once, with a marker and inside a helicopter.
    static void SelectEveryHelicopterLine()
    {
        // Added ahead of the marker and of another type, so the search has to ask for the next
        // blip. With the marker first, GetNextBlip would never be called and the catalogue test
        // would fail.
        SimWorldState().blips.push_back({0x51, 2, {1, 2, 3}});
        SimSetMarker(10, 20, 30);
        OpenHelicopterMenu();
        SimRunFor(150);
        for (int line = 0; line < 5; ++line) {
            Press(SimKeyNumpad5);
            SimRunFrame();
            Release(SimKeyNumpad5);
            SimRunFor(200 - FrameMs);
            Press(SimKeyNumpad2);
            SimRunFrame();
            Release(SimKeyNumpad2);
            SimRunFor(150 - FrameMs);
        }
    }

    static uint64_t Slot(const char* operation, size_t call, size_t slot)
    {
        const std::vector<const SimCall*> calls = CallsNamed(operation);
        // The call number is checked first, since the second test already indexes with it.
        if (call >= calls.size() || slot >= calls[call]->slots.size()) {
            ADD_FAILURE() << operation << " call " << call << " slot " << slot << " was not made";
            // The 0 only lets the caller go on. Some rows expect 0, but the failure is already
            // recorded, so a missing call cannot pass for one of them.
            return 0;
        }
        return calls[call]->slots[slot];
    }
};

TEST_F(NativeTest, EveryOperationInTheCatalogueIsCalledByItsHash)
{
    SelectEveryHelicopterLine();
    std::set<std::string> called;
    for (const SimCall& call : SimTrace()) {
        ASSERT_NE(nullptr, call.operation);
        EXPECT_EQ(call.operation->hash, call.hash);
        called.insert(call.operation->name);
    }
    // The other direction: each operation in the catalogue must have been called at least once. A
    // newly added operation therefore needs a path through the helper above.
    for (const SimOperation& operation : SimCatalogue())
        EXPECT_EQ(1u, called.count(operation.name)) << operation.name << " was never called";
}

TEST_F(NativeTest, SlotsHoldTheValuesOwnBytesUnextended)
{
    SelectEveryHelicopterLine();
    // Each row names an operation, which of its calls, which argument, and the full 64 bits
    // expected. A 32-bit -1 must leave the upper half zero; sign-extended it would read
    // 0xFFFFFFFFFFFFFFFF. Floats are held by their bit pattern: 30.0 is 1.875 times 2 to the 4th,
    // hence 0x41F00000, not the integer 30.
    struct Case {
        const char* operation;
        size_t      call, slot;
        uint64_t    bits;
    } cases[] = {
        {"PlayFrontendSound", 0, 0, 0x00000000FFFFFFFF},        // -1 not sign-extended
        {"CreateCharacterInVehicle", 0, 3, 0x00000000FFFFFFFF}, // seat -1
        {"GetCharacterInSeat", 1, 1, 0x00000000FFFFFFFF},       // seat -1, in the fling
        {"TaskDriveToCoord", 0, 5, 0x0000000041F00000},         // 30.0 as a float
        {"TaskDriveToCoord", 0, 6, 1},
        {"TaskDriveToCoord", 0, 7, 0x000000009D0450CA}, // a model above 0x80000000
        {"TaskDriveToCoord", 0, 8, 786603},
        {"TaskDriveToCoord", 0, 9, 0x00000000BF800000}, // -1.0 as a float
        {"TaskDriveToCoord", 0, 10, 0x00000000BF800000},
        {"CreateVehicle", 0, 0, 0x000000001517D4D9},
        {"CreateVehicle", 1, 0, 0x000000009D0450CA},
        {"CreateVehicle", 1, 5, 0},
        {"CreateVehicle", 1, 6, 1},
        {"CreateVehicle", 2, 0, 0x00000000FCFCB68B},
        {"TaskRappelFromHelicopter", 0, 1, 0x0000000041F00000},
        {"GiveWeaponToCharacter", 0, 1, 0x00000000FBAB5776},
        {"SetTextScale", 0, 0, 0},
        {"SetTextScale", 0, 1, 0x000000003F000000}, // the caption's 0.50
        {"IsPlayerBeingArrested", 0, 1, 1},         // a flag is a 32-bit 1, not a byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, Slot(c.operation, c.call, c.slot)) << c.operation << " call " << c.call << " slot " << c.slot;
    // Slot 10 is the last one the rows check, so this makes sure nothing is pushed after it.
    EXPECT_EQ(11u, CallsNamed("TaskDriveToCoord")[0]->slots.size());
}

TEST_F(NativeTest, HashesWithALeadingZeroDigitKeepAllTheirBits)
{
    SelectEveryHelicopterLine();
    // Written with all 16 digits: a hash that lost or shifted a digit around the leading zero
    // would differ here.
    EXPECT_EQ(0x07C837F9A01C34C9u, CallsNamed("SetTextScale").at(0)->hash);
    EXPECT_EQ(0x09693B0312F91649u, CallsNamed("TaskRappelFromHelicopter").at(0)->hash);
}

TEST_F(NativeTest, OperationsWithoutArgumentsPushNothing)
{
    SimRunFrame();
    const std::vector<const SimCall*> calls = CallsNamed("GetPlayerCharacter");
    // One frame with the menu closed asks for the player exactly once.
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0]->slots.empty());
}

TEST_F(NativeTest, TextsArePassedAsTheCallersBytes)
{
    SimRunFrame();
    Tap(SimKeyF10);
    SimRunFrame();
    const SimCall* sound = CallsNamed("PlayFrontendSound").at(0);
    // Texts are indexed by argument position, so the names are 1 and 2, after the number -1 at 0.
    EXPECT_EQ("NAV_UP_DOWN", sound->texts[1]);
    EXPECT_EQ("HUD_FRONTEND_DEFAULT_SOUNDSET", sound->texts[2]);
    EXPECT_EQ("自动直升机Mod", CallsNamed("AddTextString").at(0)->texts[0]);
}

TEST_F(NativeTest, BooleanAnswersAreReadAsWholeIntegers)
{
    // 0x100 is true with a zero low byte: a one-byte read would take it for false.
    SimWorldState().trueValue = 0x100;
    SimSetMarker(10, 20, 30);
    SimWorldState().dead = true;
    SimRunFrames(2);
    // The death check must be the frame's last operation: read as true, it stops the script there.
    // Taken for false, it would be followed by further calls.
    EXPECT_EQ("IsEntityDead(257)", CallsSince(Mark() - 2).back());
    SimWorldState().dead = false;
    SimWorldState().arrested = true;
    SimRunFrames(2);
    // The same for the arrest, which is asked about once the player is no longer dead.
    EXPECT_EQ("IsPlayerBeingArrested(1, 1)", CallsSince(Mark() - 1).back());
    EXPECT_EQ(0, Beeps());
    SimWorldState().arrested = false;
    // One frame with neither condition set lets the script run on before the menu is opened.
    SimRunFrame();
    OpenHelicopterMenu();
    SimRunFor(150);
    Press(SimKeyNumpad5);
    SimRunFrame();
    EXPECT_EQ(1u, CallsNamed("CreateVehicle").size()) << "BlipExists answered 0x100 for the marker";
}
