// Every host operation the plugin calls, one row each: the wrapper's signature and what the host
// does, then the operation's hash and the order in which the arguments go to the host. Every
// constant comes from the callers. Kinds: HostHandle, int32_t and ModelHash are the signed kind,
// uint32_t the unsigned kind (flags are 0 or 1, never a single byte), float 32-bit, int32_t* an
// out-pointer, const char* a zero-terminated UTF-8 text owned by the caller. A parameter named
// a setting takes a constant whose meaning is the host's own.
#pragma once

#include "host/native.h"

// clang-format off
// [SECTION] Player state
inline HostHandle    GetPlayerCharacter()                                     // the local player's character
    { return InvokeHostOperation<HostHandle>   (0xD80958FC74E988A6); }
inline HostHandle    GetPlayerIndex()                                         // the local player, not its character
    { return InvokeHostOperation<HostHandle>   (0x4F8644AF03D0E0D6); }
inline bool          IsEntityDead(HostHandle entity)                          // whether the entity is dead
    { return InvokeHostOperation<bool>         (0x5F9532F3B5CC2551, entity); }
inline bool          IsPlayerBeingArrested(HostHandle player,                 // whether the player is being arrested
                                           uint32_t arrestSetting)
    { return InvokeHostOperation<bool>         (0x388A47C51ABDAC8E, player, arrestSetting); }

// [SECTION] Screen, text and sound (text settings hold for the next text only)
inline void          GetScreenResolution(int32_t* width, int32_t* height)     // writes the screen's size in pixels
    { return InvokeHostOperation<void>         (0x888D57E407E63624, width, height); }
inline void          SetTextFont(uint32_t font)                               // the next text's font
    { return InvokeHostOperation<void>         (0x66E0276CC5F6B9DA, font); }
inline void          SetTextScale(float scaleSetting, float size)             // the next text's size
    { return InvokeHostOperation<void>         (0x07C837F9A01C34C9, scaleSetting, size); }
inline void          SetTextColour(uint32_t red, uint32_t green,              // the next text's colour
                                   uint32_t blue, uint32_t alpha)
    { return InvokeHostOperation<void>         (0xBE6B23FFA53FB442, red, green, blue, alpha); }
inline void          SetTextCentre(uint32_t centred)                          // whether the next text is centred
    { return InvokeHostOperation<void>         (0xC02F4DBFB51D988B, centred); }
inline void          SetTextDropShadow(uint32_t distance, uint32_t red,       // the next text's drop shadow
                                       uint32_t green, uint32_t blue,
                                       uint32_t alpha)
    { return InvokeHostOperation<void>         (0x465C84BC39F1C351, distance, red, green, blue, alpha); }
inline void          SetTextEdge(uint32_t edgeSetting, uint32_t red,          // the next text's outline
                                 uint32_t green, uint32_t blue,
                                 uint32_t alpha)
    { return InvokeHostOperation<void>         (0x441603240D202FA6, edgeSetting, red, green, blue, alpha); }
inline void          BeginTextDisplay(const char* entry)                      // opens a text to draw: "STRING"
    { return InvokeHostOperation<void>         (0x25FBB336DF1804CB, entry); }
inline void          AddTextString(const char* text)                          // adds the text to the one opened last
    { return InvokeHostOperation<void>         (0x6C188BE134E074AA, text); }
inline void          EndTextDisplay(float x, float y)                         // draws the opened text there, this frame
    { return InvokeHostOperation<void>         (0xCD015E5BB0D96A57, x, y); }
inline void          BeginTextLineCount(const char* entry)                    // opens a text to measure: "STRING"
    { return InvokeHostOperation<void>         (0x521FB041D93DD0E4, entry); }
inline int32_t       EndTextLineCount(float x, float y)                       // the lines the opened text takes there
    { return InvokeHostOperation<int32_t>      (0x9040DFB09BE75706, x, y); }
inline float         GetTextScaleHeight(float size, uint32_t font)            // a text line's share of screen height
    { return InvokeHostOperation<float>        (0xDB88A37483346780, size, font); }
inline void          DrawScreenRect(float centreX, float centreY,             // a filled rectangle, this frame
                                    float width, float height, uint32_t red,
                                    uint32_t green, uint32_t blue,
                                    uint32_t alpha)
    { return InvokeHostOperation<void>         (0x3A618A217E5154F0, centreX, centreY, width, height, red, green,
                                                blue, alpha); }
inline void          PlayFrontendSound(int32_t soundId, const char* name,     // plays the named sound of the set
                                       const char* set,
                                       uint32_t soundSetting)
    { return InvokeHostOperation<void>         (0x67C540AA08E4A6F5, soundId, name, set, soundSetting); }

// [SECTION] Map blips
inline int32_t       GetBlipIterator()                                        // names a walk over the map's blips
    { return InvokeHostOperation<int32_t>      (0x186E5D252FA50E7D); }
inline HostHandle    GetFirstBlip(int32_t iterator)                           // starts the walk: its first blip
    { return InvokeHostOperation<HostHandle>   (0x1BEDE233E6CD2A1F, iterator); }
inline HostHandle    GetNextBlip(int32_t iterator)                            // the walk's next blip
    { return InvokeHostOperation<HostHandle>   (0x14F96AA50D6FBEA7, iterator); }
inline bool          BlipExists(HostHandle blip)                              // false past the last blip
    { return InvokeHostOperation<bool>         (0xA6DB27D19ECBB7DA, blip); }
inline int32_t       GetBlipInfoType(HostHandle blip)                         // the blip's type; 4 is the map marker
    { return InvokeHostOperation<int32_t>      (0xBE9B0959FFD0779B, blip); }
inline PaddedVector3 GetBlipCoords(HostHandle blip)                           // the blip's position
    { return InvokeHostOperation<PaddedVector3>(0xFA7C7F0AADF25D09, blip); }

// [SECTION] Characters, vehicles and the world (seats: -1 driver, 0 beside it, 1 and 2 rear)
inline ModelHash     GetHashKey(const char* name)                             // the host's hash of the name: a model
    { return InvokeHostOperation<ModelHash>    (0xD24D37CC275948CC, name); }
inline PaddedVector3 GetOffsetInWorldCoords(HostHandle entity, float right,   // that point of the entity's own frame
                                            float forward, float up)
    { return InvokeHostOperation<PaddedVector3>(0x1899F328B0E12848, entity, right, forward, up); }
inline void          RequestModel(ModelHash model)                            // starts loading the model; none waits
    { return InvokeHostOperation<void>         (0x963D27A58DF860AC, model); }
inline HostHandle    CreateVehicle(ModelHash model, float x, float y,         // a vehicle there (0: model not loaded)
                                   float z, float heading,
                                   uint32_t networked, uint32_t scripted)
    { return InvokeHostOperation<HostHandle>   (0xAF35D0D2583051B0, model, x, y, z, heading, networked, scripted); }
inline HostHandle    CreateCharacterInVehicle(HostHandle vehicle,             // a character in the vehicle's seat
                                              int32_t characterType,
                                              ModelHash model, int32_t seat,
                                              uint32_t networked,
                                              uint32_t scripted)
    { return InvokeHostOperation<HostHandle>   (0x7DD959874C1FD534, vehicle, characterType, model, seat, networked,
                                                scripted); }
inline void          SetCharacterCanBeDraggedOut(HostHandle character,        // whether others can pull it out
                                                 uint32_t allowed)
    { return InvokeHostOperation<void>         (0xC1670E958EEE24E5, character, allowed); }
inline void          SetCharacterRandomProps(HostHandle character)            // random accessories
    { return InvokeHostOperation<void>         (0xC44AA05345C992C6, character); }
inline void          PutCharacterInVehicle(HostHandle character,              // seats the character there at once
                                           HostHandle vehicle, int32_t seat)
    { return InvokeHostOperation<void>         (0xF75B0D629E1C063D, character, vehicle, seat); }
inline void          TaskDriveToCoord(HostHandle driver, HostHandle vehicle,  // orders the driver to drive it there
                                      float x, float y, float z, float speed,
                                      int32_t driveSetting1, ModelHash model,
                                      int32_t drivingStyle,
                                      float driveSetting2,
                                      float driveSetting3)
    { return InvokeHostOperation<void>         (0xE2A2AA2F659D77A7, driver, vehicle, x, y, z, speed, driveSetting1,
                                                model, drivingStyle, driveSetting2, driveSetting3); }
inline void          TaskRappelFromHelicopter(HostHandle character,           // orders it to rappel from its helicopter
                                              float rappelSetting)
    { return InvokeHostOperation<void>         (0x09693B0312F91649, character, rappelSetting); }
inline HostHandle    GetVehicleOfCharacter(HostHandle character,              // its vehicle, or else its last one
                                           uint32_t includeLast)
    { return InvokeHostOperation<HostHandle>   (0x9A9112A0FE9A4713, character, includeLast); }
inline HostHandle    GetCharacterInSeat(HostHandle vehicle, int32_t seat)     // who sits in the vehicle's seat
    { return InvokeHostOperation<HostHandle>   (0xBB40DD2270B65366, vehicle, seat); }
inline void          SetEntityCoordsNoOffset(HostHandle entity, float x,      // moves the entity there at once
                                             float y, float z,
                                             uint32_t moveSetting1,
                                             uint32_t moveSetting2,
                                             uint32_t moveSetting3)
    { return InvokeHostOperation<void>         (0x239A3351AC1DA385, entity, x, y, z, moveSetting1, moveSetting2,
                                                moveSetting3); }
inline void          ClearCharacterTasksNow(HostHandle character)             // ends every order it has at once
    { return InvokeHostOperation<void>         (0xAAA34F8A7CB32098, character); }
inline void          GiveWeaponToCharacter(HostHandle character,              // gives the weapon with that ammunition
                                           ModelHash weapon,
                                           int32_t ammunition,
                                           uint32_t giveSetting1,
                                           uint32_t giveSetting2)
    { return InvokeHostOperation<void>         (0xBF0FD6E56C964FCB, character, weapon, ammunition, giveSetting1,
                                                giveSetting2); }
// clang-format on
