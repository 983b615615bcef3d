/*
 * Turns a millisecond tick into a calendar date and time counted from a fixed start, so equal
 * ticks give equal results whatever the machine's clock or time zone.
 */
#include "simhost/simhost_internal.h"

// The civil date of a count of days since 1970-01-01, by eras of 400 years (Howard Hinnant's
// days-to-civil algorithm).
static void CivilDate(int64_t days, uint16_t* year, uint16_t* month, uint16_t* day)
{
    // Counts from 1 March of year 0, which puts a leap day last in its year; the truncating
    // division below needs this sum not to be negative.
    days += 719468;
    const int64_t  era = days / 146097;
    const uint32_t dayOfEra = static_cast<uint32_t>(days - era * 146097);
    // Leap days come out before dividing by 365: day 20605 gives era 5, dayOfEra 9588, yearOfEra
    // 26, dayOfYear 92, shifted 3, so 2026-06-01.
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t shifted = (5 * dayOfYear + 2) / 153; // March is 0
    *day = static_cast<uint16_t>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    *month = static_cast<uint16_t>(shifted < 10 ? shifted + 3 : shifted - 9);
    *year = static_cast<uint16_t>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

SimLocalTime SimLocalTimeAt(uint32_t tick)
{
    constexpr int64_t StartDay = 20605;           // 2026-06-01, in days since 1970-01-01
    constexpr int64_t StartMs = 12 * 3600 * 1000; // at noon
    // Added in 64 bits, so the largest tick, about 49.7 days, reaches 21 July without wrapping.
    const int64_t     ms = StartMs + tick;
    const int64_t     days = StartDay + ms / 86400000;
    const int64_t     inDay = ms % 86400000;
    SimLocalTime      time{};
    CivilDate(days, &time.year, &time.month, &time.day);
    time.dayOfWeek = static_cast<uint16_t>((days + 4) % 7); // 1970-01-01 was a Thursday; Sunday is 0
    time.hour = static_cast<uint16_t>(inDay / 3600000);
    time.minute = static_cast<uint16_t>(inDay / 60000 % 60);
    time.second = static_cast<uint16_t>(inDay / 1000 % 60);
    time.milliseconds = static_cast<uint16_t>(inDay % 1000);
    return time;
}
