// Every host operation the plugin calls: one line each, binding the operation's 64-bit hash
// to its argument kinds and result kind. Arguments go to the host in the order written here;
// every constant comes from the callers. Kinds: HostHandle/int32_t/ModelHash are the signed
// kind, uint32_t the unsigned kind (flags are 0 or 1, never a single byte), float 32-bit,
// int32_t* an out-pointer, const char* a zero-terminated UTF-8 text owned by the caller.
#pragma once

#include "host/native.h"

// clang-format off
// [SECTION] Player state
inline HostHandle    GetPlayerCharacter()                                       { return InvokeHostOperation<HostHandle>(0xD80958FC74E988A6); }
inline HostHandle    GetPlayerIndex()                                           { return InvokeHostOperation<HostHandle>(0x4F8644AF03D0E0D6); }
inline bool          IsEntityDead(HostHandle entity)                            { return InvokeHostOperation<bool>(0x5F9532F3B5CC2551, entity); }
inline bool          IsPlayerBeingArrested(HostHandle player, uint32_t flag)    { return InvokeHostOperation<bool>(0x388A47C51ABDAC8E, player, flag); }

// [SECTION] Screen, text and sound (text settings hold for the next text only)
inline void          GetScreenResolution(int32_t* width, int32_t* height)     { return InvokeHostOperation<void>(0x888D57E407E63624, width, height); }
inline void          SetTextFont(uint32_t font)                                 { return InvokeHostOperation<void>(0x66E0276CC5F6B9DA, font); }
inline void          SetTextScale(float first, float size)                      { return InvokeHostOperation<void>(0x07C837F9A01C34C9, first, size); }
inline void          SetTextColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return InvokeHostOperation<void>(0xBE6B23FFA53FB442, r, g, b, a); }
inline void          SetTextCentre(uint32_t centred)                            { return InvokeHostOperation<void>(0xC02F4DBFB51D988B, centred); }
inline void          SetTextDropShadow(uint32_t distance, uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return InvokeHostOperation<void>(0x465C84BC39F1C351, distance, r, g, b, a); }
inline void          SetTextEdge(uint32_t first, uint32_t r, uint32_t g, uint32_t b, uint32_t a)        { return InvokeHostOperation<void>(0x441603240D202FA6, first, r, g, b, a); }
inline void          BeginTextDisplay(const char* entry)                        { return InvokeHostOperation<void>(0x25FBB336DF1804CB, entry); }
inline void          AddTextString(const char* text)                            { return InvokeHostOperation<void>(0x6C188BE134E074AA, text); }
inline void          EndTextDisplay(float x, float y)                           { return InvokeHostOperation<void>(0xCD015E5BB0D96A57, x, y); }          // draws it this frame
inline void          BeginTextLineCount(const char* entry)                      { return InvokeHostOperation<void>(0x521FB041D93DD0E4, entry); }
inline int32_t       EndTextLineCount(float x, float y)                         { return InvokeHostOperation<int32_t>(0x9040DFB09BE75706, x, y); }    // lines the text takes there
inline float         GetTextScaleHeight(float size, uint32_t font)              { return InvokeHostOperation<float>(0xDB88A37483346780, size, font); } // one line, fraction of screen height
inline void          DrawScreenRect(float centreX, float centreY, float width, float height, uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return InvokeHostOperation<void>(0x3A618A217E5154F0, centreX, centreY, width, height, r, g, b, a); }
inline void          PlayFrontendSound(int32_t soundId, const char* name, const char* set, uint32_t flag) { return InvokeHostOperation<void>(0x67C540AA08E4A6F5, soundId, name, set, flag); }

// [SECTION] Map blips
inline int32_t       GetBlipIterator()                                          { return InvokeHostOperation<int32_t>(0x186E5D252FA50E7D); }
inline HostHandle    GetFirstBlip(int32_t iterator)                             { return InvokeHostOperation<HostHandle>(0x1BEDE233E6CD2A1F, iterator); }
inline HostHandle    GetNextBlip(int32_t iterator)                              { return InvokeHostOperation<HostHandle>(0x14F96AA50D6FBEA7, iterator); }
inline bool          BlipExists(HostHandle blip)                                { return InvokeHostOperation<bool>(0xA6DB27D19ECBB7DA, blip); }
inline int32_t       GetBlipInfoType(HostHandle blip)                           { return InvokeHostOperation<int32_t>(0xBE9B0959FFD0779B, blip); }
inline PaddedVector3 GetBlipCoords(HostHandle blip)                             { return InvokeHostOperation<PaddedVector3>(0xFA7C7F0AADF25D09, blip); }

// [SECTION] Characters, vehicles and the world (seats: -1 driver, 0 beside it, 1 and 2 rear)
inline ModelHash     GetHashKey(const char* name)                               { return InvokeHostOperation<ModelHash>(0xD24D37CC275948CC, name); }
inline PaddedVector3 GetOffsetInWorldCoords(HostHandle entity, float right, float forward, float up) { return InvokeHostOperation<PaddedVector3>(0x1899F328B0E12848, entity, right, forward, up); }
inline void          RequestModel(ModelHash model)                              { return InvokeHostOperation<void>(0x963D27A58DF860AC, model); }         // load starts; nobody waits
inline HostHandle    CreateVehicle(ModelHash model, float x, float y, float z, float heading, uint32_t networked, uint32_t scripted) { return InvokeHostOperation<HostHandle>(0xAF35D0D2583051B0, model, x, y, z, heading, networked, scripted); }
inline HostHandle    CreateCharacterInVehicle(HostHandle vehicle, int32_t type, ModelHash model, int32_t seat, uint32_t networked, uint32_t scripted) { return InvokeHostOperation<HostHandle>(0x7DD959874C1FD534, vehicle, type, model, seat, networked, scripted); }
inline void          SetCharacterCanBeDraggedOut(HostHandle character, uint32_t allowed) { return InvokeHostOperation<void>(0xC1670E958EEE24E5, character, allowed); }
inline void          SetCharacterRandomProps(HostHandle character)              { return InvokeHostOperation<void>(0xC44AA05345C992C6, character); }
inline void          PutCharacterInVehicle(HostHandle character, HostHandle vehicle, int32_t seat) { return InvokeHostOperation<void>(0xF75B0D629E1C063D, character, vehicle, seat); }
inline void          TaskDriveToCoord(HostHandle driver, HostHandle vehicle, float x, float y, float z, float speed, int32_t seventh, ModelHash model, int32_t style, float tenth, float eleventh) { return InvokeHostOperation<void>(0xE2A2AA2F659D77A7, driver, vehicle, x, y, z, speed, seventh, model, style, tenth, eleventh); }
inline void          TaskRappelFromHelicopter(HostHandle character, float value) { return InvokeHostOperation<void>(0x09693B0312F91649, character, value); }
inline HostHandle    GetVehicleOfCharacter(HostHandle character, uint32_t includeLast) { return InvokeHostOperation<HostHandle>(0x9A9112A0FE9A4713, character, includeLast); }
inline HostHandle    GetCharacterInSeat(HostHandle vehicle, int32_t seat)       { return InvokeHostOperation<HostHandle>(0xBB40DD2270B65366, vehicle, seat); }
inline void          SetEntityCoordsNoOffset(HostHandle entity, float x, float y, float z, uint32_t first, uint32_t second, uint32_t third) { return InvokeHostOperation<void>(0x239A3351AC1DA385, entity, x, y, z, first, second, third); }
inline void          ClearCharacterTasksNow(HostHandle character)               { return InvokeHostOperation<void>(0xAAA34F8A7CB32098, character); }
inline void          GiveWeaponToCharacter(HostHandle character, ModelHash weapon, int32_t ammunition, uint32_t first, uint32_t second) { return InvokeHostOperation<void>(0xBF0FD6E56C964FCB, character, weapon, ammunition, first, second); }
// clang-format on
