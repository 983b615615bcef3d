// Text made inside a signal handler, where nothing may allocate, lock or read the locale: a
// fixed buffer that takes words and numbers until it is full, and its writing to a file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

struct SafeText {
    char   text[16384];
    size_t length = 0;
};

inline void SafeAdd(SafeText* to, const char* words, size_t count)
{
    const size_t room = sizeof to->text - to->length;
    count = count < room ? count : room;
    std::memcpy(to->text + to->length, words, count);
    to->length += count;
}

inline void SafeAdd(SafeText* to, const char* words)
{
    SafeAdd(to, words, std::strlen(words));
}

inline void SafeAddNumber(SafeText* to, uint64_t number, unsigned base = 10)
{
    char  digits[24];
    char* at = digits + sizeof digits;
    do {
        *--at = "0123456789abcdef"[number % base];
        number /= base;
    } while (number);
    if (base == 16)
        SafeAdd(to, "0x");
    SafeAdd(to, at, static_cast<size_t>(digits + sizeof digits - at));
}

inline void SafeAddSigned(SafeText* to, int64_t number)
{
    if (number < 0)
        SafeAdd(to, "-");
    SafeAddNumber(to, number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number));
}

// To three decimals, as a reader of a report needs it; not the trace's exact form.
inline void SafeAddFloat(SafeText* to, float value)
{
    if (value != value) {
        SafeAdd(to, "nan");
        return;
    }
    if (value < 0) {
        SafeAdd(to, "-");
        value = -value;
    }
    if (value > 1e15f) {
        SafeAdd(to, "inf");
        return;
    }
    const auto thousandths = static_cast<uint64_t>(static_cast<double>(value) * 1000.0 + 0.5);
    SafeAddNumber(to, thousandths / 1000);
    SafeAdd(to, ".");
    const uint64_t fraction = thousandths % 1000;
    SafeAdd(to, fraction < 100 ? (fraction < 10 ? "00" : "0") : "");
    SafeAddNumber(to, fraction);
}

inline void SafeWrite(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t wrote = write(fd, bytes, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return; // the program ends next, and what was written is kept
        bytes += wrote;
        count -= static_cast<size_t>(wrote);
    }
}
