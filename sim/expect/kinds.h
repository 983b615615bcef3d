// Everything about each kind of expectation, in one table (kinds.cpp): the words that
// name it, whom it may be said of, how its words are read and written back, how it says what
// it expects, and what it looks at. The expectation's files (expect.cpp, check.cpp)
// ask a kind's row and never switch on the kind themselves. Not for the rest of the simulator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/expect/expect.h"
#include "sim/expect/reader.h"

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

std::string Floats(std::initializer_list<float> values); // as a line writes numbers: "1500 2200.5"
