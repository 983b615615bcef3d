// Typed layer over the hook library's three call functions.
// Every argument travels as one 64-bit slot holding the value's own bytes at its low end:
// no sign extension and no widening, because the host reads 32-bit kinds from the low half
// and a float from its bit pattern. Nothing here allocates; the path runs ~130 times a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/hook_library.h"

typedef int32_t  HostHandle; // names a host object; only passed from one operation to another
typedef uint32_t ModelHash;  // host hash of a model or weapon name; travels in the signed kind, same four bytes

// The host's position record: each float in its own 8-byte slot. Received only as a result
// and copied whole, padding included; the padding is never written or read for a value.
struct PaddedVector3 {
    float    x;
    uint32_t paddingX;
    float    y;
    uint32_t paddingY;
    float    z;
    uint32_t paddingZ;
};
static_assert(sizeof(PaddedVector3) == 24, "the host fills exactly 24 bytes");
static_assert(offsetof(PaddedVector3, x) == 0 && offsetof(PaddedVector3, y) == 8 && offsetof(PaddedVector3, z) == 16,
              "each coordinate starts its own 8-byte slot");
static_assert(std::is_trivially_copyable_v<PaddedVector3>);

template <typename T> inline void PushHostArgument(T value)
{
    static_assert(sizeof(T) <= sizeof(uint64_t), "error, value size > 64 bit");
    static_assert(std::is_trivially_copyable_v<T>);
    uint64_t slot = 0;
    std::memcpy(&slot, &value, sizeof(T)); // little-endian: the value's bytes land in the low end
    nativePush64(slot);
}

// Opens, fills and performs one call, then reads the result before any other host call can
// overwrite the result area. Integer results are read from their 4 bytes only: the host
// leaves the upper half of the slot undefined.
template <typename Result, typename... Args> inline Result InvokeHostOperation(uint64_t hash, Args... args)
{
    nativeInit(hash);
    (PushHostArgument(args), ...);
    [[maybe_unused]] const uint64_t* result = nativeCall();
    if constexpr (std::is_same_v<Result, bool>) {
        int32_t value;
        std::memcpy(&value, result, sizeof value);
        return value != 0;
    } else if constexpr (!std::is_void_v<Result>) {
        static_assert(std::is_trivially_copyable_v<Result> && sizeof(Result) <= 3 * sizeof(uint64_t));
        Result value;
        std::memcpy(&value, result, sizeof value);
        return value;
    }
}
