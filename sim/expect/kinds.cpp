// The table of expectation kinds (kinds.h): a row each, with the functions of its own.
//
// Index:
//   [SECTION] The menu
//   [SECTION] The script and the world
//   [SECTION] Characters and vehicles
//   [SECTION] Host operations
//   [SECTION] The table
#include "sim/expect/kinds.h"

#include <cstring>
#include <iterator>

#include "sim/basics/utf8.h"
#include "sim/expect/look.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

// Joins the numbers with single spaces, adding none before the first, so {1, 2, 3} becomes three
// words in one string. The Write functions use it for text that has to read back as session words;
// messages go through Position and Number instead.
std::string Floats(std::initializer_list<float> values)
{
    std::string text;
    for (const float value : values)
        text += (text.empty() ? "" : " ") + SimFormatFloat(value);
    return text;
}

// For kinds whose own words say everything. The expectation keeps its defaults, and words left
// over stay in the reader.
static void        ReadNothing(ExpectReader&, Expectation*) {}
static std::string WriteNothing(const Expectation&)
{
    return "";
}
// Zero is allowed, so a session can state that nothing was created. The lower bound also keeps the
// number fit for the unsigned cast in Count.
static void ReadCount(ExpectReader& r, Expectation* e)
{
    e->number = r.ReadWhole("a count", 0, MaxCount);
}
static std::string WriteNumber(const Expectation& e)
{
    return std::to_string(e.number);
}
// Shared by the kinds that keep a single text: caption, label, model or weapon name. Quoting it
// lets a text with spaces or quotes read back as one word.
static std::string WriteText(const Expectation& e)
{
    return QuoteText(e.text);
}
// Sizes and tallies here are unsigned, so the stored count is cast before it is compared. This
// holds for numbers read with a lower bound of 0; a negative one would wrap to a huge value and
// match nothing.
static uint64_t Count(const Expectation& e)
{
    return static_cast<uint64_t>(e.number);
}

// [SECTION] The menu

static void ReadMenu(ExpectReader& r, Expectation* e)
{
    e->text = r.ReadText("the menu's caption");
}
// The second parameter, the subject's words, goes unused in the screen kinds. It is there because
// the table holds one function type for every kind.
static std::string MenuExpected(const Expectation& e, const std::string&)
{
    return "the menu " + Shown(e.text);
}
// A matching caption does not count unless the menu is drawn. The comparison is exact, with no
// folding of case or spaces, and MenuWords supplies the answer whether or not it is met.
static Observation LookMenu(const Looking& at, const Expectation& e)
{
    return {Drawn(at) && at.events.view.caption == e.text, MenuWords(at)};
}

static std::string NoMenuExpected(const Expectation&, const std::string&)
{
    return "no menu";
}
static Observation LookNoMenu(const Looking& at, const Expectation&)
{
    return {!Drawn(at), MenuWords(at)};
}

static void ReadSelected(ExpectReader& r, Expectation* e)
{
    e->text = r.ReadText("the selected line's text");
}
static std::string SelectedExpected(const Expectation& e, const std::string&)
{
    return "selected " + Shown(e.text);
}
// A negative selected means no line is highlighted, and it must be ruled out before the cast: -1
// as a size_t would index far past the end. When it is not negative, the view must keep it within
// lines, since it is used directly as the index.
static Observation LookSelected(const Looking& at, const Expectation& e)
{
    const MenuView& view = at.events.view;
    if (!Drawn(at))
        return {false, "no menu"};
    return {view.selected >= 0 && view.lines[static_cast<size_t>(view.selected)] == e.text, SelectedWords(at)};
}

// Places start at 1 here, while the view counts from 0; the Look functions convert. Refusing 0
// keeps a session from asking for a place that cannot exist.
static void ReadLineNumber(ExpectReader& r, Expectation* e)
{
    e->number = r.ReadWhole("a line number", 1, MaxCount);
}
static std::string SelectedLineExpected(const Expectation& e, const std::string&)
{
    return "selected line " + std::to_string(e.number);
}
static Observation LookSelectedLine(const Looking& at, const Expectation& e)
{
    if (!Drawn(at))
        return {false, "no menu"};
    return {at.events.view.selected + 1 == e.number, SelectedWords(at)};
}

// The number comes first because the text may run to the end of the line. WriteLine puts them out
// in the same order.
static void ReadLine(ExpectReader& r, Expectation* e)
{
    ReadLineNumber(r, e);
    e->text = r.ReadText("the line's text");
}
static std::string WriteLine(const Expectation& e)
{
    return std::to_string(e.number) + " " + QuoteText(e.text);
}
static std::string LineExpected(const Expectation& e, const std::string&)
{
    return "line " + std::to_string(e.number) + " " + Shown(e.text);
}
static Observation LookLine(const Looking& at, const Expectation& e)
{
    const std::vector<std::string>& lines = at.events.view.lines;
    if (!Drawn(at))
        return {false, "no menu"};
    const size_t index = static_cast<size_t>(e.number - 1);
    if (index >= lines.size())
        return {false, "no line " + std::to_string(e.number) + " in " + MenuWords(at) + " of " +
                           Counted(lines.size(), "line", "lines")};
    return {lines[index] == e.text, "line " + std::to_string(e.number) + " " + Shown(lines[index])};
}

static std::string LinesExpected(const Expectation& e, const std::string&)
{
    return "a menu of " + Counted(Count(e), "line", "lines");
}
static Observation LookLines(const Looking& at, const Expectation& e)
{
    const size_t lines = at.events.view.lines.size();
    return {Drawn(at) && lines == Count(e), Drawn(at) ? "a menu of " + Counted(lines, "line", "lines") : "no menu"};
}

// [SECTION] The script and the world

static void ReadHolds(ExpectReader& r, Expectation* e)
{
    // Without either word, hold stays at None, which in an expectation stands for any reason.
    // Another word is left in the reader, not consumed here.
    if (r.Take("dead"))
        e->hold = Hold::Dead;
    else if (r.Take("arrested"))
        e->hold = Hold::Arrested;
}
// None is written as no word at all, which ReadHolds turns back into None.
static std::string WriteHolds(const Expectation& e)
{
    return e.hold == Hold::Dead ? "dead" : e.hold == Hold::Arrested ? "arrested" : "";
}
static std::string HoldsExpected(const Expectation& e, const std::string&)
{
    return e.hold == Hold::None ? "the script holds" : HoldReason(e.hold);
}
// None has two meanings here: in the events it says the script is running, in the expectation that
// any reason will do. So a plain "script holds" is met by Dead or Arrested, while "script holds
// dead" fails when the hold is Arrested.
static Observation LookHolds(const Looking& at, const Expectation& e)
{
    const Hold hold = at.events.hold;
    return {hold != Hold::None && (e.hold == Hold::None || e.hold == hold), HoldWords(hold)};
}

static std::string RunsExpected(const Expectation&, const std::string&)
{
    return "the script runs";
}
// The exact opposite of "script holds" with no reason given: at any one look, one of the two is
// met and the other is not.
static Observation LookRuns(const Looking& at, const Expectation&)
{
    return {at.events.hold == Hold::None, HoldWords(at.events.hold)};
}

static std::string VehiclesExpected(const Expectation& e, const std::string&)
{
    return Counted(Count(e), "vehicle", "vehicles");
}
static Observation LookVehicles(const Looking& at, const Expectation& e)
{
    const uint64_t vehicles = Created(at.world, SimVehicleEntity);
    return {vehicles == Count(e), Counted(vehicles, "vehicle", "vehicles")};
}

static std::string CrewExpected(const Expectation& e, const std::string&)
{
    return Counted(Count(e), "crew member", "crew members");
}
// Counts characters across the whole world, whether aboard something or not. LookCrewOf answers
// the narrower question for one vehicle.
static Observation LookCrew(const Looking& at, const Expectation& e)
{
    const uint64_t crew = Created(at.world, SimCharacterEntity);
    return {crew == Count(e), Counted(crew, "crew member", "crew members")};
}

// The z is optional, and whether a word remains decides it. Anything after x and y is therefore
// read as the z, and when nothing follows, position.z keeps its default and must not be compared.
static void ReadMarker(ExpectReader& r, Expectation* e)
{
    e->position.x = r.ReadFloat("the marker's x");
    e->position.y = r.ReadFloat("the marker's y");
    e->hasZ = r.More();
    if (e->hasZ)
        e->position.z = r.ReadFloat("the marker's z");
}
// Leaves the z out when none was given. Writing its default of 0 would read back as a demand that
// the marker be at height 0.
static std::string WriteMarker(const Expectation& e)
{
    return e.hasZ ? Floats({e.position.x, e.position.y, e.position.z}) : Floats({e.position.x, e.position.y});
}
static std::string MarkerExpected(const Expectation& e, const std::string&)
{
    return "the map marker at " +
           (e.hasZ ? Position(e.position) : "(" + Number(e.position.x) + ", " + Number(e.position.y) + ")");
}
// The null test must stay first, because there may be no marker to compare. Without a z, a marker
// at the right x and y meets the expectation at any height.
static Observation LookMarker(const Looking& at, const Expectation& e)
{
    const SimBlip* marker = MapMarker(at.world);
    return {marker && SameNumber(marker->position.x, e.position.x) && SameNumber(marker->position.y, e.position.y) &&
                (!e.hasZ || SameNumber(marker->position.z, e.position.z)),
            MarkerWords(marker)};
}

static std::string NoMarkerExpected(const Expectation&, const std::string&)
{
    return "no map marker";
}
// MarkerWords gets a null pointer exactly when this is met, as it does in LookMarker when there is
// no marker, so it has to have words for that case.
static Observation LookNoMarker(const Looking& at, const Expectation&)
{
    const SimBlip* marker = MapMarker(at.world);
    return {!marker, MarkerWords(marker)};
}

static std::string NoHostErrorsExpected(const Expectation&, const std::string&)
{
    return "no host errors";
}
// Reads the host's own error list, not the world or the watch. errors[0] is reached only when the
// list is not empty, and it is cut by Printable so that one long error does not swamp the message.
static Observation LookNoHostErrors(const Looking&, const Expectation&)
{
    const std::vector<std::string>& errors = SimErrors();
    return {errors.empty(), errors.empty() ? "no host errors"
                                           : Counted(errors.size(), "host error", "host errors") +
                                                 ", the first: " + Printable(errors[0], 200)};
}

// [SECTION] Characters and vehicles

static void ReadAt(ExpectReader& r, Expectation* e)
{
    e->position.x = r.ReadFloat("the position's x");
    e->position.y = r.ReadFloat("the position's y");
    e->position.z = r.ReadFloat("the position's z");
}
static std::string WriteAt(const Expectation& e)
{
    return Floats({e.position.x, e.position.y, e.position.z});
}
// Here who already ends in a space, so the words are appended directly. The at.who of the Look
// functions has no such space and needs one added. Mixing the two up gives run-together or doubled
// spacing.
static std::string AtExpected(const Expectation& e, const std::string& who)
{
    return who + "at " + Position(e.position);
}
// Like the other Look functions for characters and vehicles, this uses at.entity without a test,
// so the caller must have found the entity before calling.
static Observation LookAt(const Looking& at, const Expectation& e)
{
    return {SamePosition(e.position, at.entity->position), at.who + " at " + Position(at.entity->position)};
}

static void ReadModel(ExpectReader& r, Expectation* e)
{
    e->text = r.ReadText("a model name");
}
static std::string ModelExpected(const Expectation& e, const std::string& who)
{
    return who + "of model " + Printable(e.text, 200);
}
// The entity holds its model as a number and the session gives a name. SameModel settles whether
// they agree, and ModelName turns the number back into words for the answer.
static Observation LookModel(const Looking& at, const Expectation& e)
{
    const uint32_t model = at.entity->model;
    return {SameModel(model, at.events.names, e.text), at.who + " of model " + ModelName(model, &at.events.names)};
}

static std::string OnFootExpected(const Expectation&, const std::string& who)
{
    return who + "on foot";
}
// A vehicle handle of 0 means aboard nothing. ReadInVehicle starts handles at 1, so "in vehicle"
// cannot be used to ask for this state.
static Observation LookOnFoot(const Looking& at, const Expectation&)
{
    return {at.entity->vehicle == 0, at.who + " " + Aboard(*at.entity)};
}

// The upper bound keeps the handle within an int32_t, though number is wider. The seat needs its
// own flag because -1 and 0 are both valid seats, so no default value could say that none was
// asked for.
static void ReadInVehicle(ExpectReader& r, Expectation* e)
{
    e->number = r.ReadWhole("a vehicle's handle", 1, INT32_MAX);
    if (r.Take("seat")) {
        e->hasSeat = true;
        e->seat = static_cast<int32_t>(r.ReadWhole("a seat", -1, 16));
    }
}
static std::string WriteInVehicle(const Expectation& e)
{
    return std::to_string(e.number) + (e.hasSeat ? " seat " + std::to_string(e.seat) : "");
}
static std::string InVehicleExpected(const Expectation& e, const std::string& who)
{
    return who + "in vehicle " + WriteInVehicle(e);
}
// With no seat given, any place in the vehicle will do. Asking for vehicle 5 seat 1 fails for a
// character in seat 2 of vehicle 5, and the answer from Aboard tells what was found.
static Observation LookInVehicle(const Looking& at, const Expectation& e)
{
    const SimEntity& character = *at.entity;
    return {character.vehicle == e.number && (!e.hasSeat || character.seat == e.seat),
            at.who + " " + Aboard(character)};
}

static std::string RappellingExpected(const Expectation&, const std::string& who)
{
    return who + TaskWords(SimTask::Rappel);
}
// Only the wording has cases. A flight goes through FlightWords, which adds the destination; no
// task at all becomes "not rappelling", which answers the question directly; other tasks use their
// own words.
static Observation LookRappelling(const Looking& at, const Expectation&)
{
    const SimEntity& character = *at.entity;
    return {character.task == SimTask::Rappel,
            at.who + (character.task == SimTask::Drive  ? " " + FlightWords(false, character.taskTarget)
                      : character.task == SimTask::None ? " not rappelling"
                                                        : " " + TaskWords(character.task))};
}

// Two forms end alike: "marker at height 30" sets toMarker and z to 30, and "10 20 at height 30"
// sets x, y and z. For the marker, x and y keep their defaults, since its place is looked up when
// the expectation is checked. The Failed test avoids reading coordinates once a problem is known.
static void ReadFlight(ExpectReader& r, Expectation* e)
{
    if (r.Take("marker")) {
        e->toMarker = true;
    } else if (!r.Failed()) {
        e->position.x = r.ReadFloat("the flight's x");
        e->position.y = r.ReadFloat("the flight's y");
    }
    r.Expect("at", "the flight's destination");
    r.Expect("height", "at");
    e->position.z = r.ReadFloat("the flight's height");
}
static std::string WriteFlight(const Expectation& e)
{
    return (e.toMarker ? std::string("marker") : Floats({e.position.x, e.position.y})) + " at height " +
           SimFormatFloat(e.position.z);
}
// Said of a vehicle, of its pilot.
static std::string FlightExpected(const Expectation& e, const std::string& who)
{
    // A vehicle's who loses its trailing space so that the possessive can be attached: "vehicle 3
    // " becomes "vehicle 3's pilot ". The marker form names no coordinates, because the marker's
    // place belongs to the moment of the look.
    return (e.subject == ExpectSubject::Vehicle ? who.substr(0, who.size() - 1) + "'s pilot " : who) +
           (e.toMarker ? TaskWords(SimTask::Drive) + " the marker at height " + Number(e.position.z)
                       : FlightWords(false, e.position));
}
// For a vehicle the task belongs to its pilot, so the pilot is found first and everything after
// that judges the pilot. A character is judged directly.
static Observation LookFlight(const Looking& at, const Expectation& e)
{
    const bool        vehicle = at.entity->kind == SimVehicleEntity;
    const SimEntity*  flier = vehicle ? Pilot(at.world, at.entity->handle) : at.entity;
    const std::string who = vehicle ? at.who + "'s pilot" : at.who;
    // Must come before the task is read, since an empty pilot's seat gives a null pointer.
    if (!flier)
        return {false, at.who + " with no pilot"};
    // taskTarget is taken as a destination only for a Drive task, so any other task is answered
    // here, before the target is used.
    if (flier->task != SimTask::Drive)
        return {false, who + " " + TaskWords(flier->task)};
    const SimBlip* marker = MapMarker(at.world);
    const SimVec3  target = flier->taskTarget;
    // Worked out even when the session gave coordinates, because it also chooses the words of the
    // answer. With the marker at 100 50 and a target of 100 50 30, both "marker at height 30" and
    // "100 50 at height 30" are met. Without a marker it is false, so the marker form cannot be
    // met.
    const bool     toMarker =
        marker && SameNumber(marker->position.x, target.x) && SameNumber(marker->position.y, target.y);
    const bool there = e.toMarker ? toMarker : SameNumber(e.position.x, target.x) && SameNumber(e.position.y, target.y);
    // The height is compared with the target's z in both forms; the marker's own z plays no part.
    return {there && SameNumber(e.position.z, target.z), who + " " + FlightWords(toMarker, target)};
}

static void ReadCarrying(ExpectReader& r, Expectation* e)
{
    e->text = r.ReadText("a weapon's name");
}
static std::string CarryingExpected(const Expectation& e, const std::string& who)
{
    return who + "carrying a " + Printable(e.text, 200);
}
// Goes through every weapon instead of stopping at a match, so that a failure lists all that is
// carried. The first is introduced by "carrying a", later ones by "and a"; an empty list gives
// "carrying nothing" and meets no name.
static Observation LookCarrying(const Looking& at, const Expectation& e)
{
    std::string carried;
    bool        met = false;
    for (uint32_t weapon : at.entity->weapons) {
        carried += (carried.empty() ? " carrying a " : " and a ") + ModelName(weapon, &at.events.names);
        met = met || SameModel(weapon, at.events.names, e.text);
    }
    return {met, at.who + (carried.empty() ? " carrying nothing" : carried)};
}

static void ReadCrewOf(ExpectReader& r, Expectation* e)
{
    e->number = r.ReadWhole("a crew count", 0, MaxCount);
}
static std::string CrewOfExpected(const Expectation& e, const std::string& who)
{
    return who + "with " + Counted(Count(e), "crew member", "crew members");
}
// Goes by who is aboard at this moment, the pilot included and the player left out. A vehicle with
// a pilot, two passengers and the player gives 3.
static Observation LookCrewOf(const Looking& at, const Expectation& e)
{
    uint64_t crew = 0;
    for (const SimEntity& entity : at.world.entities)
        crew += entity.kind == SimCharacterEntity && entity.vehicle == at.entity->handle &&
                entity.handle != at.world.playerCharacter;
    return {crew == Count(e), at.who + " with " + Counted(crew, "crew member", "crew members")};
}

// [SECTION] Host operations

static void ReadCalled(ExpectReader& r, Expectation* e)
{
    ReadCallPattern(r, &e->call);
    // With nothing after the call, times keeps its default of -1, meaning at least once. A broken
    // pattern is not searched for a count, so its own problem remains the one reported.
    if (r.More() && !r.Failed()) {
        e->times = r.Take("once") ? 1 : r.ReadWhole("how many times", 0, MaxCount);
        // "times" or "time" is required after a count, except that 1, written either way, may
        // stand alone. So "once", "1" and "1 time" are accepted, while a bare "3" is refused. A
        // count of 0 is valid and asks for no calls.
        if (e->times != 1 || r.Peek() == "times" || r.Peek() == "time")
            if (!r.Take("times") && !r.Take("time"))
                r.Fail("expected \"times\" after the count");
    }
}
// Writes what ReadCalled accepts: nothing for -1, "once" for 1, and "0 times" or "3 times"
// otherwise.
static std::string WriteCalled(const Expectation& e)
{
    return CallText(e.call) + (e.times < 0 ? "" : e.times == 1 ? " once" : " " + std::to_string(e.times) + " times");
}
static std::string CalledExpected(const Expectation& e, const std::string&)
{
    return CallText(e.call) + " called" +
           (e.times < 0 ? "" : " " + Counted(static_cast<uint64_t>(e.times), "time", "times"));
}

// LookCalls does the counting and wording, and the function passed to it judges the count. The
// test for a negative times must come before the cast, as -1 unsigned is the largest value and
// would match no real count.
static Observation LookCalled(const Looking& at, const Expectation& e)
{
    return LookCalls(at, e, [](const Expectation& e, uint64_t count) {
        return e.times < 0 ? count > 0 : count == static_cast<uint64_t>(e.times);
    });
}

static void ReadNotCalled(ExpectReader& r, Expectation* e)
{
    ReadCallPattern(r, &e->call);
}
static std::string WriteNotCalled(const Expectation& e)
{
    return CallText(e.call);
}
static std::string NotCalledExpected(const Expectation& e, const std::string&)
{
    return CallText(e.call) + " not called";
}
// Judges as "called ... 0 times" does; the difference lies in the wording of the message.
static Observation LookNotCalled(const Looking& at, const Expectation& e)
{
    return LookCalls(at, e, [](const Expectation&, uint64_t count) { return count == 0; });
}

// [SECTION] The table

constexpr uint8_t OfCharacters = OfPlayer | OfCharacter, OfAnyone = OfCharacters | OfVehicle;

// clang-format off
constexpr ExpectKind Kinds[] = {
    {ExpectWhat::Menu,         "menu",           "menu",                OfScreen,     ReadMenu,       WriteText,      MenuExpected,         LookMenu},
    {ExpectWhat::NoMenu,       "no menu",        "no menu",             OfScreen,     ReadNothing,    WriteNothing,   NoMenuExpected,       LookNoMenu},
    {ExpectWhat::Selected,     "selected",       "selected",            OfScreen,     ReadSelected,   WriteText,      SelectedExpected,     LookSelected},
    {ExpectWhat::SelectedLine, "selected line",  "selected line",       OfScreen,     ReadLineNumber, WriteNumber,    SelectedLineExpected, LookSelectedLine},
    {ExpectWhat::Line,         "line",           "line",                OfScreen,     ReadLine,       WriteLine,      LineExpected,         LookLine},
    {ExpectWhat::Lines,        "lines",          "lines",               OfScreen,     ReadCount,      WriteNumber,    LinesExpected,        LookLines},
    {ExpectWhat::ScriptHolds,  "script holds",   "script holds",        OfScreen,     ReadHolds,      WriteHolds,     HoldsExpected,        LookHolds},
    {ExpectWhat::ScriptRuns,   "script runs",    "script runs",         OfScreen,     ReadNothing,    WriteNothing,   RunsExpected,         LookRuns},
    {ExpectWhat::Vehicles,     "vehicles",       "vehicles",            OfScreen,     ReadCount,      WriteNumber,    VehiclesExpected,     LookVehicles},
    {ExpectWhat::Crew,         "crew",           "crew",                OfScreen,     ReadCount,      WriteNumber,    CrewExpected,         LookCrew},
    {ExpectWhat::Marker,       "marker",         "marker",              OfScreen,     ReadMarker,     WriteMarker,    MarkerExpected,       LookMarker},
    {ExpectWhat::NoMarker,     "no marker",      "no marker",           OfScreen,     ReadNothing,    WriteNothing,   NoMarkerExpected,     LookNoMarker},
    {ExpectWhat::At,           "at",             "at",                  OfAnyone,     ReadAt,         WriteAt,        AtExpected,           LookAt},
    {ExpectWhat::Model,        "model",          "model",               OfAnyone,     ReadModel,      WriteText,      ModelExpected,        LookModel},
    {ExpectWhat::OnFoot,       "on foot",        "on foot",             OfCharacters, ReadNothing,    WriteNothing,   OnFootExpected,       LookOnFoot},
    {ExpectWhat::InVehicle,    "in vehicle",     "in vehicle",          OfCharacters, ReadInVehicle,  WriteInVehicle, InVehicleExpected,    LookInVehicle},
    {ExpectWhat::Rappelling,   "rappelling",     "rappelling",          OfCharacters, ReadNothing,    WriteNothing,   RappellingExpected,   LookRappelling},
    {ExpectWhat::FlyingTo,     "flying to",      "flying to",           OfAnyone,     ReadFlight,     WriteFlight,    FlightExpected,       LookFlight},
    {ExpectWhat::Carrying,     "carrying",       "carrying",            OfCharacters, ReadCarrying,   WriteText,      CarryingExpected,     LookCarrying},
    {ExpectWhat::CrewOf,       "crew",           "crew (of a vehicle)", OfVehicle,    ReadCrewOf,     WriteNumber,    CrewOfExpected,       LookCrewOf},
    {ExpectWhat::Called,       "called",         "called",              OfScreen,     ReadCalled,     WriteCalled,    CalledExpected,       LookCalled},
    {ExpectWhat::NotCalled,    "not called",     "not called",          OfScreen,     ReadNotCalled,  WriteNotCalled, NotCalledExpected,    LookNotCalled},
    {ExpectWhat::NoHostErrors, "no host errors", "no host errors",      OfScreen,     ReadNothing,    WriteNothing,   NoHostErrorsExpected, LookNoHostErrors},
};

// Player and Character accept the same kinds and so share their texts; change both together.
// Screen has no word of its own, since its kinds begin directly with theirs, and it must stay
// first because ExpectSubjectOf falls back to that row.
static const ExpectSubjectWords Subjects[] = {
    {ExpectSubject::Screen, "", OfScreen, "", ""},
    {ExpectSubject::Player, "player", OfPlayer, "what to expect of the character (at, on, in, rappelling, flying, carrying or model)",
     "a character (at, on foot, in vehicle, rappelling, flying, carrying, model)"},
    {ExpectSubject::Character, "character", OfCharacter, "what to expect of the character (at, on, in, rappelling, flying, carrying or model)",
     "a character (at, on foot, in vehicle, rappelling, flying, carrying, model)"},
    {ExpectSubject::Vehicle, "vehicle", OfVehicle, "what to expect of the vehicle (at, model, crew or flying)",
     "a vehicle (at, model, crew, flying)"},
};
// clang-format on

// Each row at its kind's place, so that no kind is left without one.
constexpr bool KindsInOrder()
{
    // Catches rows that are swapped or out of place. A row left off the end disturbs none before
    // it, so the size comparison below is needed as well.
    for (size_t i = 0; i < std::size(Kinds); ++i)
        if (Kinds[i].what != static_cast<ExpectWhat>(i))
            return false;
    // ExpectationKindCount is derived from NoHostErrors, so that must remain the last enumerator.
    // A kind added after it would not be counted, and this check would not notice.
    return std::size(Kinds) == ExpectationKindCount;
}
// ExpectKindOf indexes the table by the enumerator's value, so a misplaced row would pair a kind
// with another's functions. This stops the build instead.
static_assert(KindsInOrder(), "a row for every kind of expectation, in ExpectWhat's order");

// A view of the static table, valid for the whole run. The words alone do not identify a row:
// "crew" stands in two, told apart by the subjects they allow, and "selected" is also the
// beginning of "selected line".
std::span<const ExpectKind> ExpectKinds()
{
    return Kinds;
}

// A direct index with no bounds test, so what must be a real enumerator.
const ExpectKind& ExpectKindOf(ExpectWhat what)
{
    return Kinds[static_cast<size_t>(what)];
}

// Null tells the caller that the word names no subject. Rows without a word are passed over, so
// Screen cannot be found this way.
const ExpectSubjectWords* ExpectSubjectNamed(const std::string& word)
{
    for (const ExpectSubjectWords& subject : Subjects)
        if (*subject.word && word == subject.word)
            return &subject;
    return nullptr;
}

// Finds the row by its subject value, so the order of Subjects matters only for the fallback. The
// result is a reference into a static table and stays valid.
const ExpectSubjectWords& ExpectSubjectOf(ExpectSubject subject)
{
    for (const ExpectSubjectWords& words : Subjects)
        if (words.subject == subject)
            return words;
    return Subjects[0];
}

// Gives the name column, not the session's words. The two differ for CrewOf, which sessions write
// as "crew" and which needs a longer name to stand apart from Crew.
const char* ExpectationKindName(ExpectWhat what)
{
    return ExpectKindOf(what).name;
}
