#include "sim/trace_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                json += escaped;
            } else {
                json += c; // UTF-8 passes through whole
            }
        }
    }
    return json + "\"";
}

std::string JsonFloat(float value)
{
    return std::isfinite(value) ? SimFormatFloat(value) : "null";
}

static std::string Hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

static std::string Argument(const SimCall& call, size_t i)
{
    const uint64_t slot = call.slots[i];
    if (i >= std::strlen(call.operation->arguments)) // a call with too many slots, which the host reported
        return JsonString(Hex(slot, 16));
    const char kind = call.operation->arguments[i];
    if (SimNarrowKind(kind) && (slot >> 32) != 0)
        return JsonString(Hex(slot, 16));
    switch (kind) {
    case 'i': return std::to_string(SimSlotSigned(slot));
    case 'u': return std::to_string(static_cast<uint32_t>(slot));
    case 'f': return JsonFloat(SimSlotFloat(slot));
    case 's': return JsonString(i < call.texts.size() ? call.texts[i] : "");
    case 'p': return "{\"wrote\":" + (i < call.written.size() ? std::to_string(call.written[i]) : "null") + "}";
    default: return JsonString(Hex(slot, 16));
    }
}

static std::string Answer(const SimCall& call)
{
    switch (call.operation->result) {
    case 'i': return std::to_string(SimSlotSigned(call.answer[0]));
    case 'b': return static_cast<uint32_t>(call.answer[0]) != 0 ? "true" : "false";
    case 'f': return JsonFloat(SimSlotFloat(call.answer[0]));
    case 'v':
        return "[" + JsonFloat(SimSlotFloat(call.answer[0])) + "," + JsonFloat(SimSlotFloat(call.answer[1])) + "," +
               JsonFloat(SimSlotFloat(call.answer[2])) + "]";
    default: return "null";
    }
}

std::string TraceJsonLine(const SimCall& call)
{
    std::string line = "{\"frame\":" + std::to_string(call.frame) + ",\"time\":" + std::to_string(call.time) +
                       ",\"name\":" + (call.operation ? JsonString(call.operation->name) : "null") +
                       ",\"hash\":" + JsonString(Hex(call.hash, 16)) + ",\"args\":[";
    for (size_t i = 0; i < call.slots.size(); ++i) {
        if (i)
            line += ',';
        // An unknown operation's slots have no kinds: they stay raw.
        line += call.operation ? Argument(call, i) : JsonString(Hex(call.slots[i], 16));
    }
    return line + "],\"answer\":" + (call.operation ? Answer(call) : "null") + "}";
}
