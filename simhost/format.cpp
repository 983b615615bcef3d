// Turning trace slots back into readable values.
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
// avoided: 0.35, 30, 9000, -1.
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

std::string SimFormatCall(const SimCall& call)
{
    if (!call.operation) {
        char text[40];
        std::snprintf(text, sizeof text, "0x%016llX(?)", static_cast<unsigned long long>(call.hash));
        return text;
    }
    std::string text = call.operation->name;
    text += '(';
    for (size_t i = 0; i < call.slots.size(); ++i) {
        if (i)
            text += ", ";
        const uint64_t slot = call.slots[i];
        const char     kind = call.operation->arguments[i];
        if (SimNarrowKind(kind) && (slot >> 32) != 0) {
            char raw[24];
            std::snprintf(raw, sizeof raw, "0x%016llX", static_cast<unsigned long long>(slot));
            text += raw;
        } else if (kind == 'i') {
            text += std::to_string(SimSlotSigned(slot));
        } else if (kind == 'u') {
            text += std::to_string(static_cast<uint32_t>(slot));
        } else if (kind == 'f') {
            text += SimFormatFloat(SimSlotFloat(slot));
        } else if (kind == 's') {
            text += '"' + call.texts[i] + '"';
        } else {
            text += slot ? "&" : "null";
        }
    }
    text += ')';
    return text;
}
