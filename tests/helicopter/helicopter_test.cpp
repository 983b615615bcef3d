// The helicopter menu's five actions, operation by operation.
#include <cstring>

#include "tests/support/plugin_fixture.h"

using Strings = std::vector<std::string>;

// Held as text because it is spliced into the expected operation strings. It is built from the
// same model name that the flights are expected to pass to GetHashKey, so the two must be changed
// together.
const std::string CrewModel = Signed(SimHashKey("s_m_y_valet_01"));

// Each test goes to a menu line, runs one frame with select held and compares the recorded
// operations, order included, with the expected ones. Handles in the expected strings come from
// the simulated host: 257 is the player, 512 the first helicopter, 513 its pilot and 514 its
// co-pilot. Where an argument depends on the host's own arithmetic, the test reads the host's
// answer back from the trace.
class HelicopterTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        SimEntity& player = SimPlayerCharacter();
        // The fling test depends on these numbers: its expected target starts from x = -1200.5 and
        // z = 31, and uses sin 30 = 0.5 for the heading.
        player.position = {-1200.5f, 340.25f, 31.0f};
        player.heading = 30.0f;
    }

    // Selects the current line; the operations of its action, after the select beep.
    static Strings Select()
    {
        // Marked before the key goes down, so that opening the menu and moving to the line stay
        // out of the result.
        const size_t mark = Mark();
        Press(SimKeyNumpad5);
        SimRunFrame();
        // The key is down for this one frame only. Left down, it would run the action again 200 ms
        // later.
        Release(SimKeyNumpad5);
        const Strings calls = CallsSince(mark);
        EXPECT_EQ("PlayFrontendSound(-1, \"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)", calls.at(0));
        Strings action;
        // The action ends where the menu's drawing begins, with its query of the screen size.
        // Stopping there keeps the drawing operations, which follow in the same frame, out of
        // every comparison. The loop starts at 1 because the beep is checked above.
        for (size_t i = 1; i < calls.size() && calls[i] != "GetScreenResolution(&1280, &720)"; ++i)
            action.push_back(calls[i]);
        return action;
    }

    // Each component starts an answer element of its own, so three separate copies of four bytes
    // are needed. Copying takes the float's bits as they are, where a cast would convert the
    // number.
    static SimVec3 VectorAnswer(const SimCall* call)
    {
        SimVec3 v;
        std::memcpy(&v.x, &call->answer[0], 4);
        std::memcpy(&v.y, &call->answer[1], 4);
        std::memcpy(&v.z, &call->answer[2], 4);
        return v;
    }
};

TEST_F(HelicopterTest, FlyToMarkerVariants)
{
    struct Case {
        int      line;
        uint32_t model;
        float    cruiseHeight;
        bool     coPilot, parachute;
    } cases[] = {
        {0, 0x1517D4D9, 50.0f, true, false},
        {1, 0x9D0450CA, 50.0f, true, false},
        {4, 0xFCFCB68B, 120.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        // The expected strings use the fixed handles 512, 513 and 514, so every variant has to
        // begin in a fresh world.
        Restart();
        SimSetMarker(2500.75f, -180.5f, 12.0f);
        GoToHelicopterLine(c.line);
        const size_t                      mark = Mark();
        const Strings                     action = Select();
        const std::vector<const SimCall*> offsets = CallsNamed("GetOffsetInWorldCoords", mark);
        // An assertion, not an expectation, because both elements are read next.
        ASSERT_EQ(2u, offsets.size());
        // The first offset is where the helicopter is created, the second the same point raised by
        // the cruise height. From a player at z = 31, the rope flights cruise at 81 and the
        // parachute flight at 151.
        const SimVec3     coords = VectorAnswer(offsets[0]);
        const SimVec3     height = VectorAnswer(offsets[1]);
        const std::string model = Signed(c.model);

        // The order matters: the marker is looked up before anything is requested or created, and
        // the helicopter exists before its crew, since the pilot is created into seat -1 of
        // vehicle 512.
        Strings expected = {
            "GetBlipIterator()",
            "GetFirstBlip(9)",
            "BlipExists(28673)",
            "GetBlipInfoType(28673)",
            "GetBlipCoords(28673)",
            "GetHashKey(\"s_m_y_valet_01\")",
            "GetPlayerCharacter()",
            "GetOffsetInWorldCoords(257, 0, 5, 0)",
            "GetOffsetInWorldCoords(257, 0, 5, " + Float(c.cruiseHeight) + ")",
            "RequestModel(" + CrewModel + ")",
            "RequestModel(" + model + ")",
            "CreateVehicle(" + model + ", " + Float(coords.x) + ", " + Float(coords.y) + ", " + Float(coords.z) +
                ", 0, 0, 1)",
            "CreateCharacterInVehicle(512, 26, " + CrewModel + ", -1, 1, 1)",
        };
        // The co-pilot takes seat 0, after the pilot and before the props. Only the co-pilot is
        // kept from being dragged out, and only the pilot gets random props.
        if (c.coPilot)
            expected.insert(expected.end(), {"CreateCharacterInVehicle(512, 26, " + CrewModel + ", 0, 1, 1)",
                                             "SetCharacterCanBeDraggedOut(514, 0)"});
        // The destination's x and y are the marker's, but its z is the cruise point's; the
        // marker's own height of 12 is not used. The model argument is 0x9D0450CA in all three
        // variants, whichever helicopter was created.
        expected.insert(expected.end(), {"SetCharacterRandomProps(513)", "PutCharacterInVehicle(257, 512, 1)",
                                         "TaskDriveToCoord(513, 512, 2500.75, -180.5, " + Float(height.z) +
                                             ", 30, 1, " + Signed(0x9D0450CA) + ", 786603, -1, -1)"});
        if (c.parachute)
            expected.push_back("GiveWeaponToCharacter(257, " + Signed(0xFBAB5776) + ", 1, 1, 1)");
        EXPECT_SEQUENCE(expected, action);

        // And what the host made of it: the helicopter 5 units ahead, the player in seat 1.
        const SimEntity* helicopter = SimFindEntity(512);
        ASSERT_NE(nullptr, helicopter);
        EXPECT_EQ(c.model, helicopter->model);
        EXPECT_EQ(512, SimPlayerCharacter().vehicle);
        EXPECT_EQ(1, SimPlayerCharacter().seat);
        EXPECT_EQ(c.coPilot, SimFindEntity(514) != nullptr) << "a co-pilot only for the rope variants";
        // The difference of two floats is compared with a tolerance, because adding the height to
        // the player's z may round.
        EXPECT_NEAR(c.cruiseHeight, height.z - coords.z, 1e-3);
        // The menu stays open on the same line.
        EXPECT_NE(std::string::npos, Screen().find("[合力选项 Varnok 3318]"));
    }
}

TEST_F(HelicopterTest, WithoutAMarkerOnlyTheBeep)
{
    for (int line : {0, 1, 4}) {
        SCOPED_TRACE("line " + std::to_string(line));
        Restart();
        // Blips of types 1 and 8, neither of them the marker's type 4, so the search has to step
        // over both.
        SimWorldState().blips = {{0x51, 1, {1, 2, 3}}, {0x52, 8, {4, 5, 6}}};
        GoToHelicopterLine(line);
        // For each blip the search asks whether it exists, then its type, then for the next one.
        // After handle 82 the host answers 0, and BlipExists(0) being false ends the loop.
        EXPECT_SEQUENCE(
            (Strings{"GetBlipIterator()", "GetFirstBlip(9)", "BlipExists(81)", "GetBlipInfoType(81)", "GetNextBlip(9)",
                     "BlipExists(82)", "GetBlipInfoType(82)", "GetNextBlip(9)", "BlipExists(0)"}),
            Select());
        // The one entity left is the player.
        EXPECT_EQ(1u, SimWorldState().entities.size()) << "nothing created";
        EXPECT_NE(std::string::npos, Screen().find("[合力选项 Varnok 3318]"));
    }
}

TEST_F(HelicopterTest, MarkerSearchStopsAtTheFirstMarker)
{
    // Two blips of type 4, handles 96 and 97, follow one of another type. The search must take 96
    // and never ask about 97.
    SimWorldState().blips = {{0x51, 1, {1, 2, 3}}, {0x60, 4, {700.5f, 800.25f, -3}}, {0x61, 4, {-9, -9, -9}}};
    GoToHelicopterLine(0);
    const Strings action = Select();
    EXPECT_SEQUENCE((Strings{"GetBlipIterator()", "GetFirstBlip(9)", "BlipExists(81)", "GetBlipInfoType(81)",
                             "GetNextBlip(9)", "BlipExists(96)", "GetBlipInfoType(96)", "GetBlipCoords(96)"}),
                    Strings(action.begin(), action.begin() + 8));
    // On a rope flight the drive task is the last operation, as no parachute follows it. Its x and
    // y show that the first marker's coordinates were used.
    EXPECT_NE(std::string::npos, action.back().find("TaskDriveToCoord(513, 512, 700.5, 800.25, ")) << action.back();
}

TEST_F(HelicopterTest, NoBlipsAtAll)
{
    GoToHelicopterLine(4);
    // With an empty list the first handle is already 0, so one existence check ends the search and
    // no type is asked for.
    EXPECT_SEQUENCE((Strings{"GetBlipIterator()", "GetFirstBlip(9)", "BlipExists(0)"}), Select());
}

TEST_F(HelicopterTest, SelectHeldRepeatsTheActionEveryActionPhase)
{
    SimSetMarker(10, 20, 30);
    GoToHelicopterLine(1);
    // Taken before the key goes down, so the first helicopter is expected at offset 0.
    const uint32_t start = SimTime();
    Press(SimKeyNumpad5);
    SimRunFor(650);
    Release(SimKeyNumpad5);
    const std::vector<const SimCall*> created = CallsNamed("CreateVehicle");
    // Selections fall at 0, 200, 400 and 600 ms. The next would be at 800, after the release at
    // 650.
    ASSERT_EQ(4u, created.size());
    for (size_t i = 0; i < created.size(); ++i)
        EXPECT_EQ(200 * i, created[i]->time - start) << "helicopter " << i;
    // The player plus four times three makes 13.
    EXPECT_EQ(1 + 4 * 3, static_cast<int>(SimWorldState().entities.size())) << "a helicopter and two crew each time";
}

TEST_F(HelicopterTest, ModelsNotYetLoadedAreCreatedInTheSameFrameAnyway)
{
    SimWorldState().modelsLoadedAtOnce = false;
    SimSetMarker(10, 20, 30);
    GoToHelicopterLine(0);
    const size_t                      mark = Mark();
    const Strings                     action = Select();
    const std::vector<const SimCall*> requests = CallsNamed("RequestModel", mark);
    const std::vector<const SimCall*> creations = CallsNamed("CreateVehicle", mark);
    ASSERT_EQ(2u, requests.size());
    ASSERT_EQ(1u, creations.size());
    // The action does not wait for a load: request and creation share one frame.
    EXPECT_EQ(requests[0]->frame, creations[0]->frame);
    // The host could create nothing; the handle of 0 is passed on and the sequence runs to its end.
    EXPECT_SEQUENCE(
        (Strings{"CreateCharacterInVehicle(0, 26, " + CrewModel + ", -1, 1, 1)",
                 "CreateCharacterInVehicle(0, 26, " + CrewModel + ", 0, 1, 1)", "SetCharacterCanBeDraggedOut(0, 0)",
                 "SetCharacterRandomProps(0)", "PutCharacterInVehicle(257, 0, 1)"}),
        Strings(action.end() - 6, action.end() - 1));
    // Compared by its beginning only, as the height that follows comes from the host.
    EXPECT_EQ(0u, action.back().find("TaskDriveToCoord(0, 0, 10, 20, "));
}

TEST_F(HelicopterTest, RappelFromAHelicopterMadeByTheMenu)
{
    SimSetMarker(10, 20, 30);
    GoToHelicopterLine(0);
    Select();
    SimRunFor(200 - FrameMs);
    Press(SimKeyNumpad2);
    SimRunFrame();
    Release(SimKeyNumpad2);
    SimRunFor(150 - FrameMs);
    Press(SimKeyNumpad2);
    SimRunFrame();
    Release(SimKeyNumpad2);
    SimRunFor(150 - FrameMs);
    // Rear seat 2 is empty: the third request goes to the host's answer for it, 0.
    EXPECT_SEQUENCE(
        (Strings{"GetPlayerCharacter()", "TaskRappelFromHelicopter(257, 30)", "GetVehicleOfCharacter(257, 1)",
                 "GetCharacterInSeat(512, 2)", "TaskRappelFromHelicopter(257, 30)", "TaskRappelFromHelicopter(0, 30)"}),
        Select());
    // The flight left the player in seat 1 of helicopter 512, so the request takes effect on the
    // player.
    EXPECT_EQ(SimTask::Rappel, SimPlayerCharacter().task);
}

TEST_F(HelicopterTest, RappelAndFlingOutsideAnyVehicleUseWhatTheHostAnswers)
{
    // Never in a vehicle: the include-last query answers 0, and 0 is passed on.
    GoToHelicopterLine(2);
    EXPECT_SEQUENCE(
        (Strings{"GetPlayerCharacter()", "TaskRappelFromHelicopter(257, 30)", "GetVehicleOfCharacter(257, 1)",
                 "GetCharacterInSeat(0, 2)", "TaskRappelFromHelicopter(257, 30)", "TaskRappelFromHelicopter(0, 30)"}),
        Select());
    SimRunFor(200 - FrameMs);
    Press(SimKeyNumpad2);
    SimRunFrame();
    Release(SimKeyNumpad2);
    SimRunFor(150 - FrameMs);
    const Strings fling = Select();
    // Asserted first, because the elements are then read by index.
    ASSERT_EQ(6u, fling.size());
    EXPECT_EQ("GetVehicleOfCharacter(257, 1)", fling[2]);
    EXPECT_EQ("GetCharacterInSeat(0, -1)", fling[3]);
    EXPECT_EQ(0u, fling[4].find("SetEntityCoordsNoOffset(0, "));
    EXPECT_EQ("ClearCharacterTasksNow(0)", fling[5]);
}

TEST_F(HelicopterTest, FlingMovesTheVehicleAndClearsTheDriverReadBeforeTheMove)
{
    // The player flies a helicopter of their own; someone sits in the back.
    SimWorld& world = SimWorldState();
    SimEntity helicopter;
    helicopter.handle = 0x400;
    helicopter.kind = SimVehicleEntity;
    helicopter.position = {5, 6, 300};
    world.entities.push_back(helicopter);
    // The player is made the driver, so character 257 is both the one the offset is measured from
    // and the one whose tasks are cleared.
    SimPlayerCharacter().vehicle = 0x400;
    SimPlayerCharacter().seat = -1;
    const size_t mark = Mark();
    GoToHelicopterLine(3);
    const Strings                     fling = Select();
    const std::vector<const SimCall*> offsets = CallsNamed("GetOffsetInWorldCoords", mark);
    ASSERT_EQ(1u, offsets.size());
    // With sin 30 = 0.5, x goes from -1200.5 to -5700.5, and z from 31 to 631. The helicopter's
    // own position, x = 5 and z = 300, plays no part.
    const SimVec3 target = VectorAnswer(offsets[0]);
    // The driver is asked for before the vehicle is moved, and the tasks are cleared after it.
    EXPECT_SEQUENCE((Strings{"GetPlayerCharacter()", "GetOffsetInWorldCoords(257, 0, 9000, 600)",
                             "GetVehicleOfCharacter(257, 1)", "GetCharacterInSeat(1024, -1)",
                             "SetEntityCoordsNoOffset(1024, " + Float(target.x) + ", " + Float(target.y) + ", " +
                                 Float(target.z) + ", 1, 1, 1)",
                             "ClearCharacterTasksNow(257)"}),
                    fling);
    // Measured from the character: 9000 ahead of it along its heading of 30 degrees, 600 above it.
    EXPECT_NEAR(-1200.5 - 9000 * 0.5, target.x, 0.5);
    EXPECT_NEAR(631.0, target.z, 1e-3);
    EXPECT_NEAR(target.x, SimFindEntity(0x400)->position.x, 1e-3);
}
