// The wine bridge's protocol: the messages between its two halves, and how both halves queue
// and take them.
//
// The DLL runs under wine in a small Windows program (wine_half_main.cpp) whose own
// ScriptHookV.dll (wine_half.cpp) forwards every hook-library call over the program's
// standard input and output to the Linux half (linux_half.cpp). The program serves one DLL
// after another, each loaded afresh, for as long as the Linux half keeps it. The Linux half
// registers stand-ins for the plugin's script and keyboard handlers with simhost and plays
// each forwarded call into simhost's own functions, on simhost's own fiber. So the frames, the
// fiber checks, the world, the trace and the errors are simhost's, whichever kind of module
// is loaded; only the addresses of texts and out-pointers in the trace are the Linux half's
// copies.
//
// The Linux half sends commands; the wine half closes each with one message, and on the way
// sends the hook-library calls the plugin makes, which the Linux half serves in order. Calls
// that need no answer (nativeInit, nativePush64, withdrawals of keyboard handlers) are not
// waited for. Nor, mostly, is nativeCall: the wine half answers a well-formed call on the
// script's fiber itself, from its copy of simhost's world (world_copy.h), and sends the call
// with its answer; the Linux half plays it into simhost as any other and checks that simhost
// answers the same. So a frame crosses once each way, whatever its host operations. Only a
// call that simhost will refuse or whose answer needs the Linux host's own C library is
// waited for. Before each command, and each answer it sends, the Linux half sends the world
// again if simhost's has changed in another way than by the answers the wine half gave.
//
// Index:
//   [SECTION] Messages
//   [SECTION] Payloads
//   [SECTION] Channel         what a half has to send and has received
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// [SECTION] Messages

// clang-format off
enum BridgeKind : uint32_t {
    // Linux to wine: commands, and the message that closes each
    BridgeLoad = 1,           // the DLL's path, a unix path as text; the time
                              // limit of a call into it, in ms (0: none)      -> BridgeLoaded
    BridgeResume,             // run the script until it waits                 -> BridgeWait or BridgeReturned
    BridgeKey,                // the handler, then the event's seven values    -> BridgeKeyDone
    BridgeEntry,              // the reason for the DLL's entry point          -> BridgeEntryDone
    BridgeUnload,             // detach and unload the DLL; the process then
                              // waits for the next DLL, or ends with its input -> BridgeUnloaded
    // Linux to wine: answers
    BridgeAccepted,           // 1 when a script registration or withdrawal took effect
    BridgeRead,               // during a call: (SimCarry, address) pairs      -> BridgeMemory
    BridgeAnswer,             // the result area's 8 slots, then (address, value) per out-pointer
    BridgeWorld,              // the world and what answers remember, as world_copy.h writes them
    // wine to Linux: the hook library's calls
    BridgeScriptRegister,     // the script                                    -> BridgeAccepted
    BridgeScriptUnregister,   // the script                                    -> BridgeAccepted
    BridgeKeyboardRegister,   // the handler
    BridgeKeyboardUnregister, // the handler
    BridgeWait,               // milliseconds; from the script's fiber it closes BridgeResume
    BridgeInit,               // the hash
    BridgePush,               // the slot
    BridgeCall,               // where the plugin called from: its module's
                              // path, as text, and the offset -> BridgeRead ..., BridgeAnswer
    BridgeCalled,             // a call answered in the wine half: per slot carried, its text or the
                              // integer before; the result area's 8 slots; per out-pointer, what it wrote
    BridgeError,              // a host error the wine half found, as text
    BridgeFault,              // the plugin broke: the fault record (fault_copy.h); the wine half
                              // then ends
    // wine to Linux: what closes a command
    BridgeLoaded,             // 1; or 0 and the reason as text
    BridgeReturned,           // the script function came back
    BridgeKeyDone,
    BridgeEntryDone,          // the entry point's result
    BridgeUnloaded,
    BridgeMemory,             // per address read: a text, or the 32-bit integer there
};
// clang-format on

// Every message starts with this; its payload follows.
struct BridgeHeader {
    uint32_t kind;
    uint32_t clock; // from Linux: the tick count now, which the plugin's GetTickCount answers
    uint32_t size;  // of the payload, in bytes
};
static_assert(sizeof(BridgeHeader) == 12, "the header is three 32-bit fields, both halves alike");

// [SECTION] Payloads

struct BridgeMessage {
    uint32_t    kind = 0; // 0: none came, the other half is gone
    uint32_t    clock = 0;
    std::string payload;
    size_t      read = 0; // how much of the payload has been taken
};

// A payload is a row of 64-bit values and texts; a text is its length, then its bytes.
inline void BridgeAdd(std::string* payload, uint64_t value)
{
    payload->append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline std::string BridgeValue(uint64_t value) // a payload of one value
{
    std::string payload;
    BridgeAdd(&payload, value);
    return payload;
}

inline void BridgeAddText(std::string* payload, const std::string& text)
{
    BridgeAdd(payload, text.size());
    payload->append(text);
}

// The next value of the payload; 0 past its end.
inline uint64_t BridgeNext(BridgeMessage* message)
{
    uint64_t value = 0;
    if (message->payload.size() - message->read >= sizeof value) {
        std::memcpy(&value, message->payload.data() + message->read, sizeof value);
        message->read += sizeof value;
    }
    return value;
}

inline std::string BridgeNextText(BridgeMessage* message)
{
    const uint64_t length = BridgeNext(message);
    const size_t   size = static_cast<size_t>(std::min<uint64_t>(length, message->payload.size() - message->read));
    std::string    text = message->payload.substr(message->read, size);
    message->read += size;
    return text;
}

// [SECTION] Channel

// Each half keeps one: the messages it has queued and not yet written, and the bytes it has
// read, of which those before incomingStart are taken.
struct BridgeChannel {
    std::string outgoing;
    std::string incoming;
    size_t      incomingStart = 0;
};

// Queues a whole message; a half writes the queue when it next waits for a message.
inline void BridgeQueue(BridgeChannel* channel, uint32_t kind, uint32_t clock, const std::string& payload)
{
    const BridgeHeader header{kind, clock, static_cast<uint32_t>(payload.size())};
    channel->outgoing.append(reinterpret_cast<const char*>(&header), sizeof header);
    channel->outgoing.append(payload);
}

// Takes the next message that has arrived whole. False until one has: the half then reads
// more into incoming, which no longer holds what was taken.
inline bool BridgeTakeNext(BridgeChannel* channel, BridgeMessage* message)
{
    const std::string& incoming = channel->incoming;
    size_t&            start = channel->incomingStart;
    BridgeHeader       header;
    if (incoming.size() - start >= sizeof header) {
        std::memcpy(&header, incoming.data() + start, sizeof header);
        if (incoming.size() - start - sizeof header >= header.size) {
            message->kind = header.kind;
            message->clock = header.clock;
            message->payload.assign(incoming, start + sizeof header, header.size);
            message->read = 0;
            start += sizeof header + header.size;
            return true;
        }
    }
    channel->incoming.erase(0, start);
    start = 0;
    return false;
}

inline void BridgeReset(BridgeChannel* channel)
{
    *channel = BridgeChannel();
}
