// What an expectation looks at when the session reaches it: the calls it asks about, gathered
// frame by frame, and then the kind's own look (kinds.h) at the world, the menu or the
// one it is said of.
#include <cstdint>

#include "sim/expect/expect.h"
#include "sim/expect/kinds.h"
#include "sim/world/words.h"

void StartExpectWatch(ExpectWatch* watch, const std::vector<Expectation>& expectations)
{
    *watch = ExpectWatch{};
    for (const Expectation& e : expectations)
        if (e.call.operation)
            watch->asked.push_back(e.call.operation);
}

void WatchCallsForExpectations(ExpectWatch* watch, const SimCall* calls, size_t count)
{
    if (watch->checked) {
        watch->calls.clear();
        watch->checked = false;
    }
    for (size_t i = 0; i < count; ++i)
        for (const SimOperation* asked : watch->asked)
            if (calls[i].operation == asked) {
                watch->calls.push_back(calls[i]);
                break;
            }
}

// Who it is said of, in the summary's words: "the player", "character 516".
static std::string SaidOf(const Expectation& e)
{
    switch (e.subject) {
    case ExpectSubject::Screen: return "";
    case ExpectSubject::Player: return "the player";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle);
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle);
    }
    return "";
}

Observation Observe(const SimWorld& world, const Expectation& e, const EventWatch& events, const ExpectWatch& watch)
{
    const ExpectKind& kind = ExpectKindOf(e.what);
    if (e.subject == ExpectSubject::Screen)
        return kind.look({world, events, watch, nullptr, ""}, e);
    const int32_t    handle = e.subject == ExpectSubject::Player ? world.playerCharacter : e.handle;
    const SimEntity* entity = nullptr;
    for (const SimEntity& candidate : world.entities)
        if (handle != 0 && candidate.handle == handle && !entity)
            entity = &candidate;
    const bool vehicle = e.subject == ExpectSubject::Vehicle;
    if (!entity || (entity->kind == SimVehicleEntity) != vehicle)
        return {false, "no " + SaidOf(e)};
    return kind.look({world, events, watch, entity, SaidOf(e)}, e);
}

void CheckExpectation(const SimWorld& world, const Expectation& expectation, const std::string& where,
                      const EventWatch& events, ExpectWatch* watch)
{
    watch->checked = true;
    const Observation seen = Observe(world, expectation, events, *watch);
    if (seen.met) {
        ++watch->met;
        return;
    }
    watch->failures.push_back(where + ": expected " + ExpectedWords(expectation) + ", got " + seen.got +
                              " (after frame " + std::to_string(SimFrame()) + ", " + Seconds(SimTime()) + ")");
}
