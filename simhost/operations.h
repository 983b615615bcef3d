// Every host operation the replacement host knows, one row each, written independently of the
// plugin's wrappers, so that a wrong hash or argument list on either side shows up as an error
// in the trace. A row: the operation's name, which is also its identifier (SimOp), its hash,
// its arguments as SimKind letters ("iffffuu"), its result kind, and the function in
// catalogue.cpp that answers it from the world. Adding an operation is one row here and its
// answer there; renaming one breaks the build wherever its identifier is used.
#pragma once

#include <cstdint>

// clang-format off
#define SIM_OPERATIONS(X) \
    X(GetPlayerCharacter,          0xD80958FC74E988A6, "",            Signed,   GetPlayerCharacter) \
    X(GetPlayerIndex,              0x4F8644AF03D0E0D6, "",            Signed,   GetPlayerIndex) \
    X(IsEntityDead,                0x5F9532F3B5CC2551, "i",           Bool,     IsEntityDead) \
    X(IsPlayerBeingArrested,       0x388A47C51ABDAC8E, "iu",          Bool,     IsPlayerBeingArrested) \
    X(GetScreenResolution,         0x888D57E407E63624, "pp",          None,     GetScreenResolution) \
    X(SetTextFont,                 0x66E0276CC5F6B9DA, "u",           None,     SetTextFont) \
    X(SetTextScale,                0x07C837F9A01C34C9, "ff",          None,     SetTextScale) \
    X(SetTextColour,               0xBE6B23FFA53FB442, "uuuu",        None,     SetTextColour) \
    X(SetTextCentre,               0xC02F4DBFB51D988B, "u",           None,     SetTextCentre) \
    X(SetTextDropShadow,           0x465C84BC39F1C351, "uuuuu",       None,     SetTextDropShadow) \
    X(SetTextEdge,                 0x441603240D202FA6, "uuuuu",       None,     SetTextEdge) \
    X(BeginTextDisplay,            0x25FBB336DF1804CB, "s",           None,     BeginText) \
    X(AddTextString,               0x6C188BE134E074AA, "s",           None,     AddTextString) \
    X(EndTextDisplay,              0xCD015E5BB0D96A57, "ff",          None,     EndTextDisplay) \
    X(BeginTextLineCount,          0x521FB041D93DD0E4, "s",           None,     BeginText) \
    X(EndTextLineCount,            0x9040DFB09BE75706, "ff",          Signed,   EndTextLineCount) \
    X(GetTextScaleHeight,          0xDB88A37483346780, "fu",          Float,    GetTextScaleHeight) \
    X(DrawScreenRect,              0x3A618A217E5154F0, "ffffuuuu",    None,     DrawScreenRect) \
    X(PlayFrontendSound,           0x67C540AA08E4A6F5, "issu",        None,     PlayFrontendSound) \
    X(GetBlipIterator,             0x186E5D252FA50E7D, "",            Signed,   GetBlipIterator) \
    X(GetFirstBlip,                0x1BEDE233E6CD2A1F, "i",           Signed,   GetFirstBlip) \
    X(GetNextBlip,                 0x14F96AA50D6FBEA7, "i",           Signed,   GetNextBlip) \
    X(BlipExists,                  0xA6DB27D19ECBB7DA, "i",           Bool,     BlipExists) \
    X(GetBlipInfoType,             0xBE9B0959FFD0779B, "i",           Signed,   GetBlipInfoType) \
    X(GetBlipCoords,               0xFA7C7F0AADF25D09, "i",           Position, GetBlipCoords) \
    X(GetHashKey,                  0xD24D37CC275948CC, "s",           Signed,   GetHashKey) \
    X(GetOffsetInWorldCoords,      0x1899F328B0E12848, "ifff",        Position, GetOffsetInWorldCoords) \
    X(RequestModel,                0x963D27A58DF860AC, "i",           None,     RequestModel) \
    X(CreateVehicle,               0xAF35D0D2583051B0, "iffffuu",     Signed,   CreateVehicle) \
    X(CreateCharacterInVehicle,    0x7DD959874C1FD534, "iiiiuu",      Signed,   CreateCharacterInVehicle) \
    X(SetCharacterCanBeDraggedOut, 0xC1670E958EEE24E5, "iu",          None,     SetCharacterCanBeDraggedOut) \
    X(SetCharacterRandomProps,     0xC44AA05345C992C6, "i",           None,     SetCharacterRandomProps) \
    X(PutCharacterInVehicle,       0xF75B0D629E1C063D, "iii",         None,     PutCharacterInVehicle) \
    X(TaskDriveToCoord,            0xE2A2AA2F659D77A7, "iiffffiiiff", None,     TaskDriveToCoord) \
    X(TaskRappelFromHelicopter,    0x09693B0312F91649, "if",          None,     TaskRappelFromHelicopter) \
    X(GetVehicleOfCharacter,       0x9A9112A0FE9A4713, "iu",          Signed,   GetVehicleOfCharacter) \
    X(GetCharacterInSeat,          0xBB40DD2270B65366, "ii",          Signed,   GetCharacterInSeat) \
    X(SetEntityCoordsNoOffset,     0x239A3351AC1DA385, "ifffuuu",     None,     SetEntityCoordsNoOffset) \
    X(ClearCharacterTasksNow,      0xAAA34F8A7CB32098, "i",           None,     ClearCharacterTasksNow) \
    X(GiveWeaponToCharacter,       0xBF0FD6E56C964FCB, "iiiuu",       None,     GiveWeaponToCharacter)
// clang-format on

// Each operation's identifier, in the catalogue's order.
enum class SimOp {
#define SIM_OPERATION_ID(name, hash, arguments, result, answer) name,
    SIM_OPERATIONS(SIM_OPERATION_ID)
#undef SIM_OPERATION_ID
};

// Its hash, for code that calls the host without the plugin's wrappers or the catalogue.
constexpr uint64_t SimOperationHash(SimOp id)
{
    constexpr uint64_t hashes[] = {
#define SIM_OPERATION_HASH(name, hash, arguments, result, answer) hash,
        SIM_OPERATIONS(SIM_OPERATION_HASH)
#undef SIM_OPERATION_HASH
    };
    return hashes[static_cast<int>(id)];
}
