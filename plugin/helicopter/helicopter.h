// The helicopter menu and its five actions around the player's character and the map marker.
#pragma once

#include <cstdint>

#include "host/native.h"
#include "log/language.h"

constexpr int32_t HelicopterMenuLineCount = 5;

// What the three fly-to-marker lines differ in.
struct HelicopterVariant {
    ModelHash   model;        // helicopter to create
    float       cruiseHeight; // upward offset of the point whose z is the flight height
    bool        withCoPilot;
    bool        givesParachute;
};

extern const HelicopterVariant PoliceHelicopter; // line 0
extern const HelicopterVariant ManniuHelicopter; // line 1
extern const HelicopterVariant TroopHelicopter;  // line 4
extern int32_t                 HelicopterMenuSelection;

// Each action is given the label of its line in the player's language, which its line in the
// log names it by.
void RunHelicopterMenu();                                                         // the main menu's line "开"
void HelicopterMenuAction(int32_t line);                                          // line 0..4
void SendHelicopterToMarker(const HelicopterVariant& variant, const char* label); // nothing happens without a marker
void RappelDown(const char* label);
void FlingHelicopter(const char* label);
