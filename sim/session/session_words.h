// The words of a session line: split at spaces and comments, read one after another as
// numbers, durations and keys, the first problem kept in the words a refused line says; and
// the names of keys, written back as sessions name them. Used by session.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/session/session.h"

std::string              Quote(const std::string& word);      // a word in a message: printable and quoted
std::vector<std::string> SplitWords(const std::string& line); // up to a # that starts a comment, outside quotes

// One line being parsed: its words, and the first problem found in it.
struct LineParser {
    std::vector<std::string> words;
    size_t                   next = 1; // words[0] is the step
    std::string              problem;

    bool        Failed() const { return !problem.empty(); }
    void        Fail(const std::string& what); // the first problem stays
    bool        More() const { return next < words.size(); }
    std::string Word(const char* what);
    float       ReadFloat(const char* what);
    // Digits only: no sign, no fraction, no exponent.
    uint32_t ReadWhole(const std::string& word, const char* what, uint32_t min, uint32_t max);
    bool     OnOff(const char* what);
    uint32_t Key();
    // Seconds with up to three decimals, as whole milliseconds; no floating point on the way.
    uint32_t Seconds(const std::string& amount, const std::string& shown);
    // "200ms", "200 ms", "1.5s", "2 s", "12 frames", "1 frame": milliseconds, or frames.
    Duration ReadDuration();
    void     End();
};
