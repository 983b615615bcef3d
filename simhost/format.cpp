// Trace slots and answers in words, plain or as JSON: what the tests' expected sequences,
// compare's reports and the simulator's trace file all show.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simhost/simhost.h"

float SimSlotFloat(uint64_t slot)
{
    const uint32_t bits = static_cast<uint32_t>(slot);
    float          value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t SimSlotSigned(uint64_t slot)
{
    return static_cast<int32_t>(static_cast<uint32_t>(slot));
}

// The fewest digits that read back as the same float, without an exponent where one can be
// avoided: 0.35, 30, 9000, -1, 1000000. std::to_chars gives other text for some floats
// (1e+06, 1e-04, 1.2345679e+08), and traces are compared byte for byte with earlier ones.
std::string SimFormatFloat(float value)
{
    char        text[32];
    std::string shortest;
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) != value)
            continue;
        if (!std::strstr(text, "e+"))
            return text;
        if (shortest.empty())
            shortest = text;
    }
    return shortest.empty() ? text : shortest;
}

std::string SimFormatHex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string SimJsonString(const std::string& text)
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

static std::string Float(float value, SimStyle style)
{
    return style == SimStyle::Plain || std::isfinite(value) ? SimFormatFloat(value) : "null";
}

static std::string Raw(uint64_t slot, SimStyle style)
{
    return style == SimStyle::Plain ? SimFormatHex(slot) : SimJsonString(SimFormatHex(slot));
}

std::string SimFormatSlot(const SimCall& call, size_t i, SimStyle style)
{
    const uint64_t slot = call.slots[i];
    const SimKind  kind = SimArgumentKind(call.operation, i);
    if (SimBreaksKind(kind, slot))
        return Raw(slot, style);
    const std::string text = i < call.texts.size() ? call.texts[i] : "";
    const std::string written = i < call.written.size() ? std::to_string(call.written[i]) : "null";
    switch (kind) {
    case SimKind::Signed: return std::to_string(SimSlotSigned(slot));
    case SimKind::Unsigned: return std::to_string(static_cast<uint32_t>(slot));
    case SimKind::Float: return Float(SimSlotFloat(slot), style);
    case SimKind::Text: return style == SimStyle::Plain ? '"' + text + '"' : SimJsonString(text);
    case SimKind::OutPointer: return style == SimStyle::Plain ? "&" + written : "{\"wrote\":" + written + "}";
    default: return Raw(slot, style);
    }
}

std::string SimFormatAnswer(const SimCall& call, SimStyle style)
{
    const SimKind result = call.operation ? call.operation->result : SimKind::None;
    const auto    coordinate = [&](int i) { return Float(SimSlotFloat(call.answer[i]), style); };
    switch (result) {
    case SimKind::Signed: return std::to_string(SimSlotSigned(call.answer[0]));
    case SimKind::Bool: return static_cast<uint32_t>(call.answer[0]) != 0 ? "true" : "false";
    case SimKind::Float: return coordinate(0);
    case SimKind::Position:
        return style == SimStyle::Plain ? "(" + coordinate(0) + ", " + coordinate(1) + ", " + coordinate(2) + ")"
                                        : "[" + coordinate(0) + "," + coordinate(1) + "," + coordinate(2) + "]";
    default: return style == SimStyle::Plain ? "" : "null";
    }
}

std::string SimFormatCall(const SimCall& call)
{
    std::string text = call.operation ? call.operation->name : SimFormatHex(call.hash);
    text += '(';
    for (size_t i = 0; i < call.slots.size(); ++i)
        text += (i ? ", " : "") + SimFormatSlot(call, i, SimStyle::Plain);
    return text + ')';
}
