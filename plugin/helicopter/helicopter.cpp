#include "helicopter/helicopter.h"

#include "helicopter/action_log.h"
#include "helicopter/marker.h"
#include "host/operations.h"
#include "menu/draw.h"
#include "menu/menu.h"

// By language (log/language.h).
constexpr const char* HelicopterMenuCaptions[LanguageCount] = {"合力选项 Varnok 3318", "Options Varnok 3318"};

static void SendPoliceHelicopter(const char* label);
static void SendManniuHelicopter(const char* label);
static void SendTroopHelicopter(const char* label);

// Each line of the menu: its label in each language, and what it does, given the label in the
// player's language for the log to name it by.
struct HelicopterMenuLine {
    const char* labels[LanguageCount];
    void (*action)(const char* label);
};
// clang-format off
static constexpr HelicopterMenuLine HelicopterMenuLines[HelicopterMenuLineCount] = {
    {{"警用飞到标记(绳索)", "Police to marker (rope)"},  SendPoliceHelicopter},
    {{"蛮牛飞到标记(绳索)", "Manniu to marker (rope)"},  SendManniuHelicopter},
    {{"用绳索下直升机",     "Rappel down"},              RappelDown},
    {{"驾驶员没坐稳",       "Fling the helicopter"},     FlingHelicopter},
    {{"运兵飞到标记(跳伞)", "Troops to marker (chute)"}, SendTroopHelicopter},
};
// clang-format on

// Each label padded as the plugin compiles, and the list the menu draws from, made from the
// lines above rather than written again.
struct PaddedLabels {
    Label lines[LanguageCount][HelicopterMenuLineCount];
};
struct LabelList {
    const char* lines[LanguageCount][HelicopterMenuLineCount];
};
static consteval PaddedLabels PadLines()
{
    PaddedLabels padded{};
    for (uint32_t language = 0; language < LanguageCount; ++language)
        for (int32_t line = 0; line < HelicopterMenuLineCount; ++line)
            padded.lines[language][line] = PadLabel(HelicopterMenuLines[line].labels[language]);
    return padded;
}
static constexpr PaddedLabels HelicopterMenuPadded = PadLines();
static consteval LabelList ListLines(const PaddedLabels& padded)
{
    LabelList list{};
    for (uint32_t language = 0; language < LanguageCount; ++language)
        for (int32_t line = 0; line < HelicopterMenuLineCount; ++line)
            list.lines[language][line] = padded.lines[language][line].bytes;
    return list;
}
static constexpr LabelList HelicopterMenuLabels = ListLines(HelicopterMenuPadded);

// clang-format off
//                                          model       cruiseHeight withCoPilot givesParachute
const HelicopterVariant PoliceHelicopter = {0x1517D4D9, 50.0f,       true,       false};
const HelicopterVariant ManniuHelicopter = {0x9D0450CA, 50.0f,       true,       false};
const HelicopterVariant TroopHelicopter  = {0xFCFCB68B, 120.0f,      false,      true};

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
                                 HelicopterMenuLineCount,
                                 HelicopterMenuLabels.lines[PlayerLanguage],
                                 &HelicopterMenuSelection,
                                 HelicopterMenuAction};
    RunMenu(menu);
}

void HelicopterMenuAction(int32_t line)
{
    HelicopterMenuLines[line].action(HelicopterMenuLines[line].labels[PlayerLanguage]);
}

static void SendPoliceHelicopter(const char* label)
{
    SendHelicopterToMarker(PoliceHelicopter, label);
}

static void SendManniuHelicopter(const char* label)
{
    SendHelicopterToMarker(ManniuHelicopter, label);
}

static void SendTroopHelicopter(const char* label)
{
    SendHelicopterToMarker(TroopHelicopter, label);
}

// Runs within one frame: the model loads are only requested, never awaited, and the answers
// of the creation calls are used as they come, a handle of 0 included.
void SendHelicopterToMarker(const HelicopterVariant& variant, const char* label)
{
    PaddedVector3 destination;
    if (!FindMapMarker(&destination)) {
        LogNoMarker(label);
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
    LogFlight(label, variant.givesParachute, vehicle, pilot, destination, height.z);
}

void RappelDown(const char* label)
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
    LogRappel(label, vehicle, rear);
}

void FlingHelicopter(const char* label)
{
    // The target is measured from the character, not the vehicle, and the driver is read
    // before the move so that the one whose tasks are cleared is the one who was flying.
    const HostHandle    player = GetPlayerCharacter();
    const PaddedVector3 coords = GetOffsetInWorldCoords(player, 0.0f, 9000.0f, 600.0f);
    const HostHandle    vehicle = GetVehicleOfCharacter(player, 1);
    const HostHandle    driver = GetCharacterInSeat(vehicle, SeatDriver);
    SetEntityCoordsNoOffset(vehicle, coords.x, coords.y, coords.z, 1, 1, 1);
    ClearCharacterTasksNow(driver);
    LogFling(label, vehicle, driver, coords);
}
