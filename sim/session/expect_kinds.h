// Everything about each kind of expectation, in one table (expect_kinds.cpp): the words that
// name it, whom it may be said of, how its words are read and written back, how it says what
// it expects, and what it looks at. The expectation's files (expect.cpp, expect_check.cpp)
// ask a kind's row and never switch on the kind themselves. Not for the rest of the simulator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/session/expect.h"

// [SECTION] Reading words

// The words of one expectation, read left to right; the first problem stays.
struct ExpectReader {
    const std::vector<std::string>& words;
    size_t                          next;
    std::string                     problem;

    bool               Failed() const { return !problem.empty(); }
    bool               More() const { return next < words.size(); }
    void               Fail(const std::string& what); // the first problem stays
    const std::string& Peek() const;                  // the next word, or an empty one
    bool               Take(const char* word);        // the next word if it is that one
    std::string        Word(const std::string& what); // the next word, or "missing WHAT"
    void               Expect(const char* word, const std::string& after); // that word next, or the problem
    float              Float(const std::string& what);
    int64_t            Whole(const std::string& what, int64_t min, int64_t max);
    std::string        Text(const std::string& what); // one quoted text, or the rest of the words single-spaced
    void               End();                         // nothing more
};

constexpr int64_t MaxCount = 1000000; // more lines, vehicles or calls than a plugin makes

// [SECTION] The kinds

// Whom a kind may be said of.
enum ExpectOf : uint8_t { OfScreen = 1, OfPlayer = 2, OfCharacter = 4, OfVehicle = 8 };

// What a kind looks at: the world, the frames' view of the menu and holds, the calls asked
// about; and, for a kind said of someone, that one, and who they are in words.
struct Looking {
    const SimWorld&    world;
    const EventWatch&  events;
    const ExpectWatch& watch;
    const SimEntity*   entity; // of a kind said of someone: the character or vehicle, never null
    std::string        who;    // "the player", "character 516", "vehicle 512"
};

struct ExpectKind {
    ExpectWhat  what;
    const char* words; // what names it after "expect" and its subject: "no menu", "in vehicle"
    const char* name;  // as coverage lists it; its words where they say it alone
    uint8_t     of;    // ExpectOf bits
    // The words after its name, into the expectation; and the same written back ("" for none).
    void (*read)(ExpectReader& r, Expectation* e);
    std::string (*write)(const Expectation& e);
    // What it expects, for messages, with who it is said of ("character 516 "; "" for the screen).
    std::string (*expected)(const Expectation& e, const std::string& who);
    Observation (*look)(const Looking& at, const Expectation& e);
};

const ExpectKind&           ExpectKindOf(ExpectWhat what);
std::span<const ExpectKind> ExpectKinds(); // in ExpectWhat's order

// Whom an expectation may be said of, by its first word: what may be expected of them, for
// the messages that list it.
struct ExpectSubjectWords {
    ExpectSubject subject;
    const char*   word;    // "player", "character", "vehicle"
    uint8_t       of;      // its ExpectOf bit
    const char*   missing; // "what to expect of the vehicle (at, model, crew or flying)"
    const char*   cannot;  // "a vehicle (at, model, crew, flying)"
};
const ExpectSubjectWords* ExpectSubjectNamed(const std::string& word); // null for no subject
const ExpectSubjectWords& ExpectSubjectOf(ExpectSubject subject);

// [SECTION] Shared by the kinds

std::string Shown(const std::string& text); // printable and quoted, as messages show texts
std::string Floats(std::initializer_list<float> values);
