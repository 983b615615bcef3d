// The host operations the plugin may call, written independently of the plugin's wrappers:
// a wrong hash or argument list on either side shows up as an error in the trace.
#include <cstring>

#include "simhost/simhost.h"

// clang-format off
static const std::vector<SimOperation> Catalogue = {
    // name                          hash                 arguments      result
    {"GetPlayerCharacter",           0xD80958FC74E988A6, "",            'i'},
    {"GetPlayerIndex",               0x4F8644AF03D0E0D6, "",            'i'},
    {"IsEntityDead",                 0x5F9532F3B5CC2551, "i",           'b'},
    {"IsPlayerBeingArrested",        0x388A47C51ABDAC8E, "iu",          'b'},
    {"GetScreenResolution",          0x888D57E407E63624, "pp",          '-'},
    {"SetTextFont",                  0x66E0276CC5F6B9DA, "u",           '-'},
    {"SetTextScale",                 0x07C837F9A01C34C9, "ff",          '-'},
    {"SetTextColour",                0xBE6B23FFA53FB442, "uuuu",        '-'},
    {"SetTextCentre",                0xC02F4DBFB51D988B, "u",           '-'},
    {"SetTextDropShadow",            0x465C84BC39F1C351, "uuuuu",       '-'},
    {"SetTextEdge",                  0x441603240D202FA6, "uuuuu",       '-'},
    {"BeginTextDisplay",             0x25FBB336DF1804CB, "s",           '-'},
    {"AddTextString",                0x6C188BE134E074AA, "s",           '-'},
    {"EndTextDisplay",               0xCD015E5BB0D96A57, "ff",          '-'},
    {"BeginTextLineCount",           0x521FB041D93DD0E4, "s",           '-'},
    {"EndTextLineCount",             0x9040DFB09BE75706, "ff",          'i'},
    {"GetTextScaleHeight",           0xDB88A37483346780, "fu",          'f'},
    {"DrawScreenRect",               0x3A618A217E5154F0, "ffffuuuu",    '-'},
    {"PlayFrontendSound",            0x67C540AA08E4A6F5, "issu",        '-'},
    {"GetBlipIterator",              0x186E5D252FA50E7D, "",            'i'},
    {"GetFirstBlip",                 0x1BEDE233E6CD2A1F, "i",           'i'},
    {"GetNextBlip",                  0x14F96AA50D6FBEA7, "i",           'i'},
    {"BlipExists",                   0xA6DB27D19ECBB7DA, "i",           'b'},
    {"GetBlipInfoType",              0xBE9B0959FFD0779B, "i",           'i'},
    {"GetBlipCoords",                0xFA7C7F0AADF25D09, "i",           'v'},
    {"GetHashKey",                   0xD24D37CC275948CC, "s",           'i'},
    {"GetOffsetInWorldCoords",       0x1899F328B0E12848, "ifff",        'v'},
    {"RequestModel",                 0x963D27A58DF860AC, "i",           '-'},
    {"CreateVehicle",                0xAF35D0D2583051B0, "iffffuu",     'i'},
    {"CreateCharacterInVehicle",     0x7DD959874C1FD534, "iiiiuu",      'i'},
    {"SetCharacterCanBeDraggedOut",  0xC1670E958EEE24E5, "iu",          '-'},
    {"SetCharacterRandomProps",      0xC44AA05345C992C6, "i",           '-'},
    {"PutCharacterInVehicle",        0xF75B0D629E1C063D, "iii",         '-'},
    {"TaskDriveToCoord",             0xE2A2AA2F659D77A7, "iiffffiiiff", '-'},
    {"TaskRappelFromHelicopter",     0x09693B0312F91649, "if",          '-'},
    {"GetVehicleOfCharacter",        0x9A9112A0FE9A4713, "iu",          'i'},
    {"GetCharacterInSeat",           0xBB40DD2270B65366, "ii",          'i'},
    {"SetEntityCoordsNoOffset",      0x239A3351AC1DA385, "ifffuuu",     '-'},
    {"ClearCharacterTasksNow",       0xAAA34F8A7CB32098, "i",           '-'},
    {"GiveWeaponToCharacter",        0xBF0FD6E56C964FCB, "iiiuu",       '-'},
};
// clang-format on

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
