// How expectations look at what the frames showed (look.h).
#include "sim/expect/look.h"

#include "sim/basics/utf8.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

std::string Shown(const std::string& text)
{
    return "\"" + Printable(text, 200) + "\"";
}

// The menu as the frames drew it: nothing while the script holds.
bool Drawn(const Looking& at)
{
    return !at.events.view.caption.empty() && at.events.hold == Hold::None;
}

std::string MenuWords(const Looking& at)
{
    return Drawn(at) ? "the menu " + Shown(at.events.view.caption) : "no menu";
}

std::string SelectedWords(const Looking& at)
{
    const MenuView& view = at.events.view;
    if (view.selected < 0)
        return "nothing selected in " + MenuWords(at);
    return "selected " + Shown(view.lines[static_cast<size_t>(view.selected)]) + " (line " +
           std::to_string(view.selected + 1) + " of " + std::to_string(view.lines.size()) + ")";
}

std::string HoldWords(Hold hold)
{
    return hold == Hold::None ? "the script runs" : HoldReason(hold);
}

// The vehicles the plugin created, or the characters besides the player's.
uint64_t Created(const SimWorld& world, SimEntityKind kind)
{
    uint64_t count = 0;
    for (const SimEntity& entity : world.entities)
        count += entity.kind == kind && entity.handle != world.playerCharacter;
    return count;
}

bool SameNumber(float a, float b)
{
    return Number(a) == Number(b);
}

std::string MarkerWords(const SimBlip* marker)
{
    return marker ? "the map marker at " + Position(marker->position) : "no map marker";
}

bool SamePosition(SimVec3 a, SimVec3 b)
{
    return Position(a) == Position(b);
}

// A model's name as ModelName gives it, or without the hash in brackets.
bool SameModel(uint32_t model, const ModelNames& names, const std::string& name)
{
    const std::string full = ModelName(model, &names);
    return name == full || name + " (" == full.substr(0, name.size() + 2);
}

std::string FlightWords(bool toMarker, SimVec3 target)
{
    return TaskWords(SimTask::Drive) + " " + (toMarker ? "the marker at " : "") + FlightTarget(target);
}

const SimEntity* Pilot(const SimWorld& world, int32_t vehicle)
{
    for (const SimEntity& entity : world.entities)
        if (entity.kind == SimCharacterEntity && entity.vehicle == vehicle && entity.seat == PilotSeat)
            return &entity;
    return nullptr;
}

// Whether a call shows what the pattern asks: "_" any argument, "&_" any out-pointer.
bool Matches(const CallPattern& pattern, const SimCall& call)
{
    if (call.operation != pattern.operation)
        return false;
    if (!pattern.withArguments)
        return true;
    for (size_t i = 0; i < pattern.arguments.size(); ++i) {
        const std::string& want = pattern.arguments[i];
        const std::string  shown = i < call.slots.size() ? SimFormatSlot(call, i, SimStyle::Plain) : "";
        if (want != "_" && !(want == "&_" && shown[0] == '&') && want != shown)
            return false;
    }
    return true;
}

// The calls since the last expectation that match, and in words how they were made.
Observation LookCalls(const Looking& at, const Expectation& e, bool (*met)(const Expectation&, uint64_t))
{
    uint64_t       count = 0;
    const SimCall* first = nullptr; // the first that matched
    const SimCall* other = nullptr; // or, when none did, the first of the operation
    for (const SimCall& call : at.watch.calls) {
        if (Matches(e.call, call)) {
            first = first ? first : &call;
            ++count;
        } else if (call.operation == e.call.operation && !other) {
            other = &call;
        }
    }
    std::string got = CallText(e.call) + " called " + Counted(count, "time", "times");
    if (first)
        got += ", first as " + SimFormatCall(*first);
    else if (other)
        got += "; it was called as " + SimFormatCall(*other);
    return {met(e, count), got};
}
