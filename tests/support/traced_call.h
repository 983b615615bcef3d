// Trace entries made by hand, for the tests of what reads the trace: the formatter, the JSON
// trace, compare.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "simhost/simhost.h"

// The slot a float argument takes: its bits, the upper half zero.
inline uint64_t FloatSlot(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A call of the named operation with these slots, as the trace keeps it: one text and one
// written value per slot, empty and 0 until the test sets them.
inline SimCall TracedCall(const char* name, std::vector<uint64_t> slots)
{
    SimCall call{};
    call.operation = SimFindOperation(name);
    call.hash = call.operation->hash;
    call.slots = std::move(slots);
    call.texts.resize(call.slots.size());
    call.written.assign(call.slots.size(), 0);
    return call;
}
