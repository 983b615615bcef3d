#include "helicopter/helicopter.h"

#include "helicopter/action_log.h"
#include "helicopter/marker.h"
#include "host/operations.h"
#include "menu/draw.h"
#include "menu/menu.h"

// By language (log/language.h).
constexpr const char* HelicopterMenuCaptions[LanguageCount] = {"合力选项 Varnok 3318", "Options Varnok 3318"};
constexpr const char* HelicopterMenuLines[LanguageCount][5] = {
    {"警用飞到标记(绳索)", "蛮牛飞到标记(绳索)", "用绳索下直升机", "驾驶员没坐稳", "运兵飞到标记(跳伞)"},
    {"Police to marker (rope)", "Manniu to marker (rope)", "Rappel down", "Fling the helicopter",
     "Troops to marker (chute)"},
};

// Each line's label, padded as the plugin compiles.
static constexpr Label HelicopterMenuPadded[LanguageCount][5] = {
    {PadLabel(HelicopterMenuLines[0][0]), PadLabel(HelicopterMenuLines[0][1]), PadLabel(HelicopterMenuLines[0][2]),
     PadLabel(HelicopterMenuLines[0][3]), PadLabel(HelicopterMenuLines[0][4])},
    {PadLabel(HelicopterMenuLines[1][0]), PadLabel(HelicopterMenuLines[1][1]), PadLabel(HelicopterMenuLines[1][2]),
     PadLabel(HelicopterMenuLines[1][3]), PadLabel(HelicopterMenuLines[1][4])},
};
static constexpr const char* HelicopterMenuLabels[LanguageCount][5] = {
    {HelicopterMenuPadded[0][0].bytes, HelicopterMenuPadded[0][1].bytes, HelicopterMenuPadded[0][2].bytes,
     HelicopterMenuPadded[0][3].bytes, HelicopterMenuPadded[0][4].bytes},
    {HelicopterMenuPadded[1][0].bytes, HelicopterMenuPadded[1][1].bytes, HelicopterMenuPadded[1][2].bytes,
     HelicopterMenuPadded[1][3].bytes, HelicopterMenuPadded[1][4].bytes},
};

// clang-format off
//                                          model       cruiseHeight withCoPilot givesParachute action
const HelicopterVariant PoliceHelicopter = {0x1517D4D9, 50.0f,       true,       false,         MessagePoliceAction};
const HelicopterVariant ManniuHelicopter = {0x9D0450CA, 50.0f,       true,       false,         MessageManniuAction};
const HelicopterVariant TroopHelicopter  = {0xFCFCB68B, 120.0f,      false,      true,          MessageTroopAction};

// Outlives every call of RunHelicopterMenu; only ResetMenuState sets it back.
int32_t HelicopterMenuSelection = 0;

constexpr const char* CrewModelName     = "s_m_y_valet_01";
constexpr int32_t     CrewCharacterType = 26;
constexpr int32_t     SeatDriver        = -1;
constexpr int32_t     SeatBesideDriver  = 0;
constexpr int32_t     SeatRearLeft      = 1;
constexpr int32_t     SeatRearRight     = 2;
constexpr float       DriveTaskSpeed    = 30.0f;
constexpr int32_t     DriveTaskSetting1 = 1;
constexpr ModelHash   DriveTaskModel    = 0x9D0450CA;  // passed for every variant, whatever was created
constexpr int32_t     DriveTaskStyle    = 786603;      // 0xC00AB
constexpr float       DriveTaskSetting2 = -1.0f;
constexpr float       DriveTaskSetting3 = -1.0f;
constexpr ModelHash   ParachuteWeapon   = 0xFBAB5776;
constexpr float       RappelSetting     = 30.0f;
// clang-format on

void RunHelicopterMenu()
{
    const MenuDefinition menu = {HelicopterMenuCaptions[PlayerLanguage],
                                 250,
                                 5,
                                 HelicopterMenuLabels[PlayerLanguage],
                                 &HelicopterMenuSelection,
                                 HelicopterMenuAction};
    RunMenu(menu);
}

void HelicopterMenuAction(int32_t line)
{
    switch (line) {
    case 0: SendHelicopterToMarker(PoliceHelicopter); break;
    case 1: SendHelicopterToMarker(ManniuHelicopter); break;
    case 2: RappelDown(); break;
    case 3: FlingHelicopter(); break;
    case 4: SendHelicopterToMarker(TroopHelicopter); break;
    }
}

// Runs within one frame: the model loads are only requested, never awaited, and the answers
// of the creation calls are used as they come, a handle of 0 included.
void SendHelicopterToMarker(const HelicopterVariant& variant)
{
    PaddedVector3 destination;
    if (!FindMapMarker(&destination)) {
        LogNoMarker(variant.action);
        return;
    }
    const ModelHash     crewModel = GetHashKey(CrewModelName);
    const HostHandle    player = GetPlayerCharacter();
    const PaddedVector3 coords = GetOffsetInWorldCoords(player, 0.0f, 5.0f, 0.0f);
    const PaddedVector3 height = GetOffsetInWorldCoords(player, 0.0f, 5.0f, variant.cruiseHeight);
    RequestModel(crewModel);
    RequestModel(variant.model);
    const HostHandle vehicle = CreateVehicle(variant.model, coords.x, coords.y, coords.z, 0.0f, 0, 1);
    const HostHandle pilot = CreateCharacterInVehicle(vehicle, CrewCharacterType, crewModel, SeatDriver, 1, 1);
    if (variant.withCoPilot) {
        const HostHandle coPilot =
            CreateCharacterInVehicle(vehicle, CrewCharacterType, crewModel, SeatBesideDriver, 1, 1);
        SetCharacterCanBeDraggedOut(coPilot, 0);
    }
    SetCharacterRandomProps(pilot);
    PutCharacterInVehicle(player, vehicle, SeatRearLeft);
    // The flight target: the marker's x and y at the height of the cruise point.
    TaskDriveToCoord(pilot, vehicle, destination.x, destination.y, height.z, DriveTaskSpeed, DriveTaskSetting1,
                     DriveTaskModel, DriveTaskStyle, DriveTaskSetting2, DriveTaskSetting3);
    if (variant.givesParachute)
        GiveWeaponToCharacter(player, ParachuteWeapon, 1, 1, 1);
    LogFlight(variant.action, variant.givesParachute, vehicle, pilot, destination, height.z);
}

void RappelDown()
{
    // The player's character is ordered to rappel twice, before and after its vehicle is
    // read, on purpose: that is the order the host must see. Dropping either order, or
    // reading the vehicle first, changes what the host is told.
    const HostHandle player = GetPlayerCharacter();
    TaskRappelFromHelicopter(player, RappelSetting);
    const HostHandle vehicle = GetVehicleOfCharacter(player, 1);
    const HostHandle rear = GetCharacterInSeat(vehicle, SeatRearRight);
    TaskRappelFromHelicopter(player, RappelSetting);
    TaskRappelFromHelicopter(rear, RappelSetting);
    LogRappel(vehicle, rear);
}

void FlingHelicopter()
{
    // The target is measured from the character, not the vehicle, and the driver is read
    // before the move so that the one whose tasks are cleared is the one who was flying.
    const HostHandle    player = GetPlayerCharacter();
    const PaddedVector3 coords = GetOffsetInWorldCoords(player, 0.0f, 9000.0f, 600.0f);
    const HostHandle    vehicle = GetVehicleOfCharacter(player, 1);
    const HostHandle    driver = GetCharacterInSeat(vehicle, SeatDriver);
    SetEntityCoordsNoOffset(vehicle, coords.x, coords.y, coords.z, 1, 1, 1);
    ClearCharacterTasksNow(driver);
    LogFling(vehicle, driver, coords);
}
