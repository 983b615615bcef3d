// The Linux half's conversation with the wine process about one DLL (linux_half.cpp speaks it):
// the messages queued and written, the wine half's read and awaited, and how it ends: none
// (no DLL is loaded; a process kept warm may wait for the next), open, or broken off (the
// process ended or broke the protocol, its one error recorded, or the plugin broke), after
// which nothing more is sent and every wait returns at once.
#pragma once

#include <chrono>
#include <string>

#include "simhost/simhost.h"
#include "winebridge/protocol.h"

enum class Conversation { None, Open, BrokenOff };
Conversation       ConversationState();
void               OpenConversation(); // with a process that runs, for a DLL it loads now
void               LoadIsOver();       // a failure from here on is the plugin's or a host error, not the load's
void               EndConversation();  // over: the process may stay for the next DLL
const std::string& BrokenReason();     // why it broke off, as the load's refusal says it
// How long to wait for wine's next word before giving up on it; max for ever.
void WaitForWineAtMost(std::chrono::steady_clock::duration patience);

// Broken off: by a failure, with its words and whether the process ended (a process that ends
// while the plugin runs ended with it: a crash in wine's own words), or because the plugin
// broke in the wine process (its record, null for one the host records itself, published now).
void BreakOff(const std::string& what, bool ended);
void PluginBroke(SimFault* fault, SimOutcome outcome);

void SendMessage(BridgeKind kind, const std::string& payload = std::string());
void SendWorld();                                                              // when simhost's differs from the copy's
void SendCommand(BridgeKind kind, const std::string& payload = std::string()); // the world first
// Serves the wine half's calls with serve until the message that closes the current command
// comes; kind 0 if the conversation broke off on the way.
BridgeMessage AwaitEnd(BridgeKind end, BridgeKind orEnd, void (*serve)(BridgeMessage* message));
