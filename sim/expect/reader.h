// The words of one expectation, read left to right, as the kinds of expectation read theirs
// (kinds.h); the first problem stays, in the words a refused line says. expect.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/expect/expect.h"

// A reader of one expectation's words.
struct ExpectReader {
    const std::vector<std::string>& words;
    size_t                          next;
    std::string                     problem;

    bool               Failed() const { return !problem.empty(); }
    bool               More() const { return next < words.size(); }
    void               Fail(const std::string& what);                      // the first problem stays
    const std::string& Peek() const;                                       // the next word, or an empty one
    bool               Take(const char* word);                             // the next word if it is that one
    std::string        Word(const std::string& what);                      // the next word, or "missing WHAT"
    void               Expect(const char* word, const std::string& after); // that word next, or the problem
    float              ReadFloat(const std::string& what);
    int64_t            ReadWhole(const std::string& what, int64_t min, int64_t max);
    std::string        ReadText(const std::string& what); // one quoted text, or the rest of the words single-spaced
    void               End();                             // nothing more
};

constexpr int64_t MaxCount = 1000000; // more lines, vehicles or calls than a plugin makes

// A host operation, alone or with its arguments in brackets, as a call expectation names it.
void ReadCallPattern(ExpectReader& r, CallPattern* call);
