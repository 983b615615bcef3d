// The Linux half's conversation with the wine process (conversation.h).
#include "winebridge/conversation.h"

#include <cerrno>
#include <cstring>

#include "simhost/simhost_internal.h"
#include "winebridge/wine_process.h"
#include "winebridge/world_copy.h"

using SteadyClock = std::chrono::steady_clock;

// Driven from one thread at a time, the one that loads the plugin and runs frames and key
// events: messages of two threads would interleave on the one pipe.
static BridgeChannel Channel;
static Conversation  State = Conversation::None;
static std::string   Reason;                                    // why it broke off
static bool          Loading = false;                           // a failure now is SimLoadPlugin's, not a host error
static auto          AnswerBy = SteadyClock::time_point::max(); // while wine starts or stops: when to give up on it
static auto          OverdueSince = SteadyClock::time_point::max();
static std::string   WorldSent; // the world as the wine half has it, as bytes; empty for none

// Past a call's time limit, how long the wine half has to say where the plugin is, which it
// finds itself within a few hundredths of a second, before its process is ended without a
// word: long enough for a machine under load.
constexpr auto HangReportPatience = std::chrono::milliseconds(5000);

Conversation ConversationState()
{
    return State;
}

void OpenConversation()
{
    State = Conversation::Open;
    Reason.clear();
    Loading = true;
    WorldSent.clear();
}

void LoadIsOver()
{
    Loading = false;
}

void EndConversation()
{
    State = Conversation::None;
    BridgeReset(&Channel);
}

const std::string& BrokenReason()
{
    return Reason;
}

void WaitForWineAtMost(SteadyClock::duration patience)
{
    AnswerBy =
        patience == SteadyClock::duration::max() ? SteadyClock::time_point::max() : SteadyClock::now() + patience;
}

// The process ends at once, and the host hears of the plugin's break as its fault, never as a
// host error; the stand-ins leave the plugin's call where no frame of theirs owns memory.
void PluginBroke(SimFault* fault, SimOutcome outcome)
{
    State = Conversation::BrokenOff;
    WineStop(0);
    if (fault)
        SimPublishFault(outcome);
}

void BreakOff(const std::string& what, bool ended)
{
    if (State != Conversation::Open)
        return;
    if (ended && !Loading && SimPluginFault().outcome == SimOutcome::Running) {
        int                    code = 0;
        const SimProcessEnding how = WineEndingFacts(true, &code);
        SimFault* const        fault = SimClaimFault(SimBreak::ProcessEnded);
        if (fault) {
            fault->code = code;
            fault->detail = static_cast<int32_t>(how);
            SimCopyText(fault->message, sizeof fault->message, WineOwnWords().c_str());
        }
        PluginBroke(fault, SimOutcome::Crashed);
        return;
    }
    State = Conversation::BrokenOff;
    Reason = "wine bridge: " + what + WineEnding(ended);
    if (!Loading)
        SimRecordError(Reason);
}

void SendMessage(BridgeKind kind, const std::string& payload)
{
    if (State == Conversation::Open)
        BridgeQueue(&Channel, kind, SimTime(), payload);
}

// The wine half answers from a copy of the world: sent when simhost's differs from it.
void SendWorld()
{
    std::string world = WorldCopyBytes(SimWorldState(), SimAnswersState());
    if (world != WorldSent) {
        SendMessage(BridgeWorld, world);
        WorldSent = std::move(world);
    }
}

// A command runs plugin code, and the wine half's world must be ready for it.
void SendCommand(BridgeKind kind, const std::string& payload)
{
    SendWorld();
    SendMessage(kind, payload);
}

static void Flush()
{
    if (Channel.outgoing.empty())
        return;
    const int failure = WineWrite(Channel.outgoing);
    Channel.outgoing.clear();
    if (failure == EPIPE)
        BreakOff("the wine process ended", true);
    else if (failure)
        BreakOff(std::string("cannot write to wine: ") + std::strerror(failure), false);
}

// Past the call's time limit, the wine half finds where the plugin is and says so; should it
// not within a while, the Linux half gives up on it.
static bool HangNotReported()
{
    if (!SimFrameOverdue()) {
        OverdueSince = SteadyClock::time_point::max();
        return false;
    }
    if (OverdueSince == SteadyClock::time_point::max())
        OverdueSince = SteadyClock::now();
    return SteadyClock::now() - OverdueSince > HangReportPatience;
}

// Waits a little for more of the wine half's output, and breaks off when there will be none.
static void ReadMore()
{
    char          bytes[65536];
    const ssize_t count = WineRead(bytes, sizeof bytes, 100);
    if (count > 0)
        Channel.incoming.append(bytes, static_cast<size_t>(count));
    else if (count == 0)
        BreakOff("the wine process ended", true);
    else if (errno != 0 && errno != EINTR && errno != EAGAIN)
        BreakOff(std::string("cannot read from wine: ") + std::strerror(errno), false);
    else if (errno == 0 && WineReap(0)) // its output may stay open in processes wine started
        BreakOff("the wine process ended", true);
    else if (errno == 0 && SteadyClock::now() > AnswerBy)
        BreakOff("wine gave no answer in time", false);
    else if (SimAskedToEnd() || (!Loading && HangNotReported())) {
        // The program is to end, or the DLL runs past its call's time and the wine half did
        // not say where: its process is ended, and the plugin has hung or was stopped. A load
        // has wine's start in its time, which is not the plugin's.
        PluginBroke(nullptr, SimOutcome::Running);
        SimRecordIfOverdue();
    }
}

// The next message from the wine half, after sending what is waiting; kind 0 when the
// conversation is broken off.
static BridgeMessage Receive()
{
    BridgeMessage message;
    Flush();
    while (State == Conversation::Open) {
        if (BridgeTakeNext(&Channel, &message))
            return message;
        ReadMore();
    }
    message.kind = 0;
    return message;
}

BridgeMessage AwaitEnd(BridgeKind end, BridgeKind orEnd, void (*serve)(BridgeMessage* message))
{
    for (;;) {
        BridgeMessage message = Receive();
        if (message.kind == 0 || message.kind == end || message.kind == orEnd)
            return message;
        serve(&message);
    }
}
