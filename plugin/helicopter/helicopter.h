// The helicopter menu and its five actions around the player's character and the map marker.
#pragma once

#include <cstdint>

#include "host/native.h"
#include "log/language.h"
#include "log/messages.h"

// What the three fly-to-marker lines differ in.
struct HelicopterVariant {
    ModelHash   model;        // helicopter to create
    float       cruiseHeight; // upward offset of the point whose z is the flight height
    bool        withCoPilot;
    bool        givesParachute;
    Message     action; // what the log calls it
};

extern const char* const       HelicopterMenuLines[LanguageCount][5];
extern const HelicopterVariant PoliceHelicopter; // line 0
extern const HelicopterVariant ManniuHelicopter; // line 1
extern const HelicopterVariant TroopHelicopter;  // line 4
extern int32_t                 HelicopterMenuSelection;

void RunHelicopterMenu();                                      // the main menu's line "开"
void HelicopterMenuAction(int32_t line);                       // line 0..4
void SendHelicopterToMarker(const HelicopterVariant& variant); // nothing happens without a marker
void RappelDown();
void FlingHelicopter();
