// Index:
//   [SECTION] In words
//   [SECTION] Looking at the world
#include <cstdint>

#include "sim/basics/utf8.h"
#include "sim/session/expect.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

// [SECTION] In words

// Who an expectation is about, in the summary's words.
static std::string Subject(const Expectation& e)
{
    // No trailing space here, unlike SubjectText, because callers also put "'s pilot" directly
    // after it.
    switch (e.subject) {
    case ExpectSubject::Player: return "the player";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle);
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle);
    default: return "";
    }
}

// Printable, as the session's texts and the plugin's are shown in messages, but whole.
static std::string Shown(const std::string& text)
{
    return "\"" + Printable(text, 200) + "\"";
}

// Words for where a flight is heading. The flag only adds that the target is the marker; the
// coordinates are shown either way.
static std::string FlightWords(bool toMarker, SimVec3 target)
{
    return TaskWords(SimTask::Drive) + " " + (toMarker ? "the marker at " : "") + FlightTarget(target);
}

// The "expected" half of a failure message. Its wording follows that of the observations below, so
// that the two halves can be compared at a glance; change them together.
std::string ExpectedWords(const Expectation& e)
{
    // Used only by the cases about a player, character or vehicle; for the others it is a lone
    // space and stays unused.
    const std::string subject = Subject(e) + " ";
    switch (e.what) {
    case ExpectWhat::Menu: return "the menu " + Shown(e.text);
    case ExpectWhat::NoMenu: return "no menu";
    case ExpectWhat::Selected: return "selected " + Shown(e.text);
    case ExpectWhat::SelectedLine: return "selected line " + std::to_string(e.number);
    case ExpectWhat::Line: return "line " + std::to_string(e.number) + " " + Shown(e.text);
    case ExpectWhat::Lines: return "a menu of " + Counted(static_cast<uint64_t>(e.number), "line", "lines");
    // Without a reason in the expectation there is none to name, so the plain sentence is used.
    case ExpectWhat::ScriptHolds: return e.hold == Hold::None ? "the script holds" : HoldReason(e.hold);
    case ExpectWhat::ScriptRuns: return "the script runs";
    case ExpectWhat::Vehicles: return Counted(static_cast<uint64_t>(e.number), "vehicle", "vehicles");
    case ExpectWhat::Crew: return Counted(static_cast<uint64_t>(e.number), "crew member", "crew members");
    case ExpectWhat::Marker:
        return "the map marker at " +
               (e.hasZ ? Position(e.position) : "(" + Number(e.position.x) + ", " + Number(e.position.y) + ")");
    case ExpectWhat::NoMarker: return "no map marker";
    case ExpectWhat::At: return subject + "at " + Position(e.position);
    case ExpectWhat::Model: return subject + "of model " + Printable(e.text, 200);
    case ExpectWhat::OnFoot: return subject + "on foot";
    case ExpectWhat::InVehicle:
        return subject + "in vehicle " + std::to_string(e.number) +
               (e.hasSeat ? " seat " + std::to_string(e.seat) : "");
    case ExpectWhat::Rappelling: return subject + TaskWords(SimTask::Rappel);
    case ExpectWhat::FlyingTo:
        // Takes off the trailing space before adding the possessive: "vehicle 7 " becomes "vehicle
        // 7's pilot ". The task belongs to the pilot, not to the vehicle.
        return (e.subject == ExpectSubject::Vehicle ? subject.substr(0, subject.size() - 1) + "'s pilot " : subject) +
               (e.toMarker ? TaskWords(SimTask::Drive) + " the marker at height " + Number(e.position.z)
                           : FlightWords(false, e.position));
    case ExpectWhat::Carrying: return subject + "carrying a " + Printable(e.text, 200);
    case ExpectWhat::CrewOf:
        return subject + "with " + Counted(static_cast<uint64_t>(e.number), "crew member", "crew members");
    case ExpectWhat::Called:
        return CallText(e.call) + " called" +
               (e.times < 0 ? "" : " " + Counted(static_cast<uint64_t>(e.times), "time", "times"));
    case ExpectWhat::NotCalled: return CallText(e.call) + " not called";
    case ExpectWhat::NoHostErrors: return "no host errors";
    }
    return "";
}

// [SECTION] Looking at the world

void StartExpectWatch(ExpectWatch* watch, const std::vector<Expectation>& expectations)
{
    *watch = ExpectWatch{};
    // Only expectations about calls have an operation. An operation asked about twice is listed
    // twice, which the break in WatchCallsForExpectations makes harmless.
    for (const Expectation& e : expectations)
        if (e.call.operation)
            watch->asked.push_back(e.call.operation);
}

// Collects the calls made since the last check, keeping only operations that some expectation asks
// about. StartExpectWatch must run first, or nothing is kept.
void WatchCallsForExpectations(ExpectWatch* watch, const SimCall* calls, size_t count)
{
    // Old calls go when new ones arrive, not at the check itself, so several expectations checked
    // in a row all see the same calls.
    if (watch->checked) {
        watch->calls.clear();
        watch->checked = false;
    }
    for (size_t i = 0; i < count; ++i)
        for (const SimOperation* asked : watch->asked)
            if (calls[i].operation == asked) {
                watch->calls.push_back(calls[i]);
                // One copy per call, even if its operation is listed more than once; otherwise the
                // counts would come out too high.
                break;
            }
}

// Compares arguments as text in the plain style, so two values match when they are shown alike.
static bool Matches(const CallPattern& pattern, const SimCall& call)
{
    if (call.operation != pattern.operation)
        return false;
    if (!pattern.withArguments)
        return true;
    for (size_t i = 0; i < pattern.arguments.size(); ++i) {
        const std::string& want = pattern.arguments[i];
        // A call with fewer slots than the pattern shows the missing ones as empty, which only "_"
        // or an empty pattern matches.
        const std::string  shown = i < call.slots.size() ? SimFormatSlot(call, i, SimStyle::Plain) : "";
        // "_" accepts whatever is there, "&_" accepts what is shown with a leading &, and other
        // patterns must be equal. Looking at shown[0] is fine for an empty string, which gives the
        // terminating zero.
        if (want != "_" && !(want == "&_" && shown[0] == '&') && want != shown)
            return false;
    }
    return true;
}

// Counts the matching calls and remembers one to quote in the message. The pointers go into
// watch.calls, which does not change during this function.
static Observation ObserveCalls(const Expectation& e, const ExpectWatch& watch)
{
    uint64_t       count = 0;
    const SimCall* first = nullptr; // the first that matched
    const SimCall* other = nullptr; // or, when none did, the first of the operation
    for (const SimCall& call : watch.calls) {
        if (Matches(e.call, call)) {
            first = first ? first : &call;
            ++count;
        } else if (call.operation == e.call.operation && !other) {
            // When nothing matched, showing a call of the same operation with other arguments
            // tells the author which argument was off.
            other = &call;
        }
    }
    std::string got = CallText(e.call) + " called " + Counted(count, "time", "times");
    if (first)
        got += ", first as " + SimFormatCall(*first);
    else if (other)
        got += "; it was called as " + SimFormatCall(*other);
    // NotCalled comes first because it ignores times. Otherwise a negative times needs at least
    // one match, and a count must be met exactly: 3 calls do not satisfy "2 times".
    const bool met = e.what == ExpectWhat::NotCalled ? count == 0
                     : e.times < 0                   ? count > 0
                                                     : count == static_cast<uint64_t>(e.times);
    return {met, got};
}

// An empty caption is how the view says that there is no menu.
static std::string MenuWords(const MenuView& view)
{
    return view.caption.empty() ? "no menu" : "the menu " + Shown(view.caption);
}

static Observation ObserveMenu(const Expectation& e, const MenuView& view, bool holding)
{
    // While the script holds, no menu counts as drawn, even if the view still has a caption. So
    // "no menu" is met then, and the other menu expectations fail.
    const bool  drawn = !view.caption.empty() && !holding;
    const auto& lines = view.lines;
    switch (e.what) {
    case ExpectWhat::Menu: return {drawn && view.caption == e.text, drawn ? MenuWords(view) : "no menu"};
    case ExpectWhat::NoMenu: return {!drawn, drawn ? MenuWords(view) : "no menu"};
    case ExpectWhat::Lines:
        return {drawn && lines.size() == static_cast<size_t>(e.number),
                drawn ? "a menu of " + Counted(lines.size(), "line", "lines") : "no menu"};
    default: break;
    }
    if (!drawn)
        return {false, "no menu"};
    // The view counts lines from 0 and uses a negative number for no selection, while sessions and
    // messages count from 1. An index of 0 or more is taken to lie within lines.
    const bool        selected = view.selected >= 0;
    const std::string selectedWords = selected ? "selected " + Shown(lines[static_cast<size_t>(view.selected)]) +
                                                     " (line " + std::to_string(view.selected + 1) + " of " +
                                                     std::to_string(lines.size()) + ")"
                                               : "nothing selected in " + MenuWords(view);
    if (e.what == ExpectWhat::Selected)
        return {selected && lines[static_cast<size_t>(view.selected)] == e.text, selectedWords};
    // With nothing selected the left side is 0 or less, which cannot equal a line number, since
    // those are read from 1 up.
    if (e.what == ExpectWhat::SelectedLine)
        return {view.selected + 1 == e.number, selectedWords};
    // Line
    const size_t at = static_cast<size_t>(e.number - 1);
    // Asking for a line past the end is a failed expectation with its own message, and must be
    // caught before lines is indexed.
    if (at >= lines.size())
        return {false, "no line " + std::to_string(e.number) + " in " + MenuWords(view) + " of " +
                           Counted(lines.size(), "line", "lines")};
    return {lines[at] == e.text, "line " + std::to_string(e.number) + " " + Shown(lines[at])};
}

// Equal means shown alike. A tiny float difference that the message would not show does not fail,
// so a failure never prints the same number on both sides.
static bool SameNumber(float a, float b)
{
    return Number(a) == Number(b);
}

static bool SamePosition(SimVec3 a, SimVec3 b)
{
    return Position(a) == Position(b);
}

// A model's name as ModelName gives it, or without the hash in brackets.
static bool SameModel(uint32_t model, const ModelNames& names, const std::string& name)
{
    const std::string full = ModelName(model, &names);
    // The added " (" makes sure that the name is whole: for "abc (...)" the name "abc" gives "abc
    // (" and fits, while "ab" gives "ab (" and does not.
    return name == full || name + " (" == full.substr(0, name.size() + 2);
}

// The first character in the pilot's seat of this vehicle, the player included, or null. The
// pointer goes into world.entities and holds only while that list is unchanged.
static const SimEntity* Pilot(const SimWorld& world, int32_t vehicle)
{
    for (const SimEntity& entity : world.entities)
        if (entity.kind == SimCharacterEntity && entity.vehicle == vehicle && entity.seat == PilotSeat)
            return &entity;
    return nullptr;
}

// Serves a character's own flight and, through ObserveVehicle, that of a vehicle's pilot; who is
// the name to put in the message.
static Observation ObserveFlight(const SimWorld& world, const Expectation& e, const SimEntity& character,
                                 const std::string& who)
{
    if (character.task != SimTask::Drive)
        return {false, who + " " + TaskWords(character.task)};
    const SimBlip* marker = MapMarker(world);
    // A flight counts as going to the marker when x and y agree with where the marker is now.
    // Height is left out because it is checked on its own below, against the expected one.
    const bool     toMarker = marker && SameNumber(marker->position.x, character.taskTarget.x) &&
                          SameNumber(marker->position.y, character.taskTarget.y);
    // Given coordinates are compared with the target alone, so they also pass when the marker
    // happens to be there; the message then mentions the marker.
    const bool there = e.toMarker ? toMarker
                                  : SameNumber(e.position.x, character.taskTarget.x) &&
                                        SameNumber(e.position.y, character.taskTarget.y);
    return {there && SameNumber(e.position.z, character.taskTarget.z),
            who + " " + FlightWords(toMarker, character.taskTarget)};
}

static Observation ObserveVehicle(const SimWorld& world, const Expectation& e, const SimEntity& vehicle,
                                  const ModelNames& names)
{
    const std::string who = Subject(e);
    switch (e.what) {
    case ExpectWhat::At: return {SamePosition(e.position, vehicle.position), who + " at " + Position(vehicle.position)};
    case ExpectWhat::Model:
        return {SameModel(vehicle.model, names, e.text), who + " of model " + ModelName(vehicle.model, &names)};
    case ExpectWhat::CrewOf: {
        uint64_t crew = 0;
        // Each comparison adds 0 or 1. The player is not crew, even when sitting in this vehicle.
        for (const SimEntity& entity : world.entities)
            crew += entity.kind == SimCharacterEntity && entity.vehicle == vehicle.handle &&
                    entity.handle != world.playerCharacter;
        return {crew == static_cast<uint64_t>(e.number), who + " with " + Counted(crew, "crew member", "crew members")};
    }
    default: break;
    }
    // Of the things a vehicle can be asked, only flying is left here, and that is a question about
    // its pilot. Without one the expectation fails with a message that says so.
    const SimEntity* pilot = Pilot(world, vehicle.handle);
    if (!pilot)
        return {false, who + " with no pilot"};
    return ObserveFlight(world, e, *pilot, who + "'s pilot");
}

static Observation ObserveCharacter(const SimWorld& world, const Expectation& e, const SimEntity& character,
                                    const ModelNames& names)
{
    const std::string who = Subject(e);
    switch (e.what) {
    case ExpectWhat::At:
        return {SamePosition(e.position, character.position), who + " at " + Position(character.position)};
    case ExpectWhat::Model:
        return {SameModel(character.model, names, e.text), who + " of model " + ModelName(character.model, &names)};
    case ExpectWhat::OnFoot: return {character.vehicle == 0, who + " " + Aboard(character)};
    case ExpectWhat::InVehicle:
        // The seat is compared only if the expectation named one; otherwise any place in that
        // vehicle will do.
        return {character.vehicle == e.number && (!e.hasSeat || character.seat == e.seat),
                who + " " + Aboard(character)};
    case ExpectWhat::Rappelling:
        // The words differ by task so that the message says what the character does instead: where
        // it is flying, that it has no task, or the other task's own words.
        return {character.task == SimTask::Rappel,
                who + (character.task == SimTask::Drive  ? " " + FlightWords(false, character.taskTarget)
                       : character.task == SimTask::None ? " not rappelling"
                                                         : " " + TaskWords(character.task))};
    case ExpectWhat::Carrying: {
        std::string carried;
        bool        met = false;
        // One matching weapon is enough, but the loop goes through all of them so that the message
        // can list everything carried.
        for (uint32_t weapon : character.weapons) {
            carried += (carried.empty() ? " carrying a " : " and a ") + ModelName(weapon, &names);
            met = met || SameModel(weapon, names, e.text);
        }
        return {met, who + (carried.empty() ? " carrying nothing" : carried)};
    }
    // Flying is the one kind left for a character, so its task is looked at directly.
    default: return ObserveFlight(world, e, character, who);
    }
}

// Answers what concerns the world as a whole rather than one entity. The counts and the marker are
// worked out first, and the switch picks what it needs.
static Observation ObserveWorld(const SimWorld& world, const Expectation& e, const EventWatch& events)
{
    uint64_t vehicles = 0, crew = 0;
    for (const SimEntity& entity : world.entities) {
        vehicles += entity.kind == SimVehicleEntity;
        // The player is left out, so a world with only the player in it has a crew of 0.
        crew += entity.kind == SimCharacterEntity && entity.handle != world.playerCharacter;
    }
    const SimBlip*    marker = MapMarker(world);
    const std::string markerWords = marker ? "the map marker at " + Position(marker->position) : "no map marker";
    switch (e.what) {
    case ExpectWhat::ScriptHolds:
        // Hold::None in the expectation accepts whatever reason the script has for holding; a
        // named reason must be the current one.
        return {events.hold != Hold::None && (e.hold == Hold::None || e.hold == events.hold),
                events.hold == Hold::None ? "the script runs" : HoldReason(events.hold)};
    case ExpectWhat::ScriptRuns:
        return {events.hold == Hold::None, events.hold == Hold::None ? "the script runs" : HoldReason(events.hold)};
    case ExpectWhat::Vehicles:
        return {vehicles == static_cast<uint64_t>(e.number), Counted(vehicles, "vehicle", "vehicles")};
    case ExpectWhat::Crew:
        return {crew == static_cast<uint64_t>(e.number), Counted(crew, "crew member", "crew members")};
    case ExpectWhat::Marker:
        // The marker is tested first, so a missing one fails the expectation without its position
        // being read. Height counts only when the session gave a z.
        return {marker && SameNumber(marker->position.x, e.position.x) &&
                    SameNumber(marker->position.y, e.position.y) &&
                    (!e.hasZ || SameNumber(marker->position.z, e.position.z)),
                markerWords};
    case ExpectWhat::NoMarker: return {!marker, markerWords};
    default: break;
    }
    // What remains is "no host errors". The first error is quoted only after the list is known not
    // to be empty.
    const std::vector<std::string>& errors = SimErrors();
    return {errors.empty(), errors.empty() ? "no host errors"
                                           : Counted(errors.size(), "host error", "host errors") +
                                                 ", the first: " + Printable(errors[0], 200)};
}

// Compares one expectation with the present state and changes nothing, so the order of checks does
// not affect what it sees. Counting and messages are left to CheckExpectation.
Observation Observe(const SimWorld& world, const Expectation& e, const EventWatch& events, const ExpectWatch& watch)
{
    // Calls and the menu go first because they are answered from what was watched, without looking
    // for an entity.
    switch (e.what) {
    case ExpectWhat::Called:
    case ExpectWhat::NotCalled: return ObserveCalls(e, watch);
    case ExpectWhat::Menu:
    case ExpectWhat::NoMenu:
    case ExpectWhat::Selected:
    case ExpectWhat::SelectedLine:
    case ExpectWhat::Line:
    case ExpectWhat::Lines: return ObserveMenu(e, events.view, events.hold != Hold::None);
    default: break;
    }
    if (e.subject == ExpectSubject::Screen)
        return ObserveWorld(world, e, events);
    // The player's handle is read from the world each time, so the expectation follows the player
    // if that handle changes.
    const int32_t    handle = e.subject == ExpectSubject::Player ? world.playerCharacter : e.handle;
    const SimEntity* entity = nullptr;
    for (const SimEntity& candidate : world.entities)
        if (handle != 0 && candidate.handle == handle && !entity)
            entity = &candidate;
    const bool vehicle = e.subject == ExpectSubject::Vehicle;
    // The kind must fit as well as the handle: if 5 is a vehicle, "character 5" gives "no
    // character 5" instead of looking at the wrong sort of entity.
    if (!entity || (entity->kind == SimVehicleEntity) != vehicle)
        return {false, "no " + Subject(e)};
    return vehicle ? ObserveVehicle(world, e, *entity, events.names)
                   : ObserveCharacter(world, e, *entity, events.names);
}

// Records the outcome in the watch: a met expectation adds to a count, a failed one adds a
// message. Nothing stops at a failure, so later expectations are still checked.
void CheckExpectation(const SimWorld& world, const Expectation& expectation, const std::string& where,
                      const EventWatch& events, ExpectWatch* watch)
{
    // Set whether or not the expectation is met or even concerns calls: the next batch of calls
    // then starts a new stretch to count in.
    watch->checked = true;
    const Observation seen = Observe(world, expectation, events, *watch);
    if (seen.met) {
        ++watch->met;
        return;
    }
    watch->failures.push_back(where + ": expected " + ExpectedWords(expectation) + ", got " + seen.got +
                              " (after frame " + std::to_string(SimFrame()) + ", " + Seconds(SimTime()) + ")");
}
