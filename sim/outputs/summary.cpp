/*
 * Builds the text of a run's summary from the run's facts, its events and the simulated world as
 * it stands at the end. SummaryText puts the parts in order: totals, host errors, expectations,
 * events, then the plugin's log from LogSection and the world from DescribeWorld. Everything is
 * returned as a string and nothing is written here. Session, ini and log texts pass through
 * Printable with a length limit, since they come from outside the program.
 */
#include "sim/outputs/summary.h"

#include <algorithm>

#include "log/messages.h"
#include "sim/basics/utf8.h"

// One line for a character aboard. The model is left out for the player, a target and speed are
// given only for the driving task, and a character without a task gets no words about one.
static std::string Occupant(const SimWorld& world, const SimEntity& character, const EventWatch& watch)
{
    std::string text = "seat " + std::to_string(character.seat) + ": " + Who(character.handle);
    if (character.handle != world.playerCharacter)
        text += ", " + ModelName(character.model, &watch.names);
    if (character.task == SimTask::Drive)
        text += ", " + TaskWords(character.task) + " " + Position(character.taskTarget) + " at speed " +
                Number(character.taskSpeed);
    else if (character.task != SimTask::None)
        text += ", " + TaskWords(character.task);
    return text;
}

// Lists each vehicle with those aboard, then the player and the map marker. The entities are gone
// through again for every vehicle, because a character names its vehicle by handle and the
// vehicle's own list of occupants is built here.
std::string DescribeWorld(const SimWorld& world, const EventWatch& watch)
{
    std::string text;
    int         vehicles = 0;
    for (const SimEntity& vehicle : world.entities) {
        if (vehicle.kind != SimVehicleEntity)
            continue;
        ++vehicles;
        text += "  vehicle " + std::to_string(vehicle.handle) + ", a " + ModelName(vehicle.model, &watch.names) +
                " at " + Position(vehicle.position) + "\n";
        // The pointers lead into world.entities, which must not change while they are in use.
        std::vector<const SimEntity*> aboard;
        for (const SimEntity& character : world.entities)
            if (character.kind == SimCharacterEntity && character.vehicle == vehicle.handle)
                aboard.push_back(&character);
        std::sort(aboard.begin(), aboard.end(),
                  [](const SimEntity* a, const SimEntity* b) { return a->seat < b->seat; });
        for (const SimEntity* character : aboard)
            text += "    " + Occupant(world, *character, watch) + "\n";
        if (aboard.empty())
            text += "    no one aboard\n";
    }
    if (vehicles == 0)
        text += "  no vehicles were created\n";

    // The player comes from simhost's current state and not from the world passed in, so that
    // world has to be the current one for the two to agree.
    const SimEntity& player = SimPlayerCharacter();
    text += "  the player's character " + std::to_string(player.handle) + " is at " + Position(player.position) + ", " +
            Aboard(player) + PlayerDoing(player, watch.names) + "\n";
    const SimBlip* marker = MapMarker(world);
    text += marker ? "  the map marker is at " + Position(marker->position) + "\n" : "  there is no map marker\n";
    return text;
}

static int Count(const std::vector<WorldEvent>& events, EventKind kind)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [kind](const WorldEvent& event) { return event.kind == kind; }));
}

// The event's place in the trace too, whose lines carry the frame and the tick count.
static std::string When(const WorldEvent& event)
{
    return Seconds(event.time) + " (frame " + std::to_string(event.frame) + ", tick " + std::to_string(event.time) +
           ")";
}

std::string LogSection(const RunFacts& facts)
{
    const std::string ini = facts.ini.empty() ? "no autoheli.ini" : Printable(facts.ini, 200) + " as its autoheli.ini";
    // A log that exists but is empty goes on past this point and gets its heading with no lines
    // below.
    if (!facts.logWritten)
        return "The plugin wrote no autoheli.log (run with " + ini + ").\n";
    const std::string        bom = "\xEF\xBB\xBF";
    std::vector<std::string> lines;
    // Splits the log into lines after skipping a leading byte order mark, which would otherwise
    // stick to the first line and show in the summary. With "a\r\nb" the first end is 2, the line
    // "a\r" loses its carriage return, and the next line starts at 3. A newline at the very end
    // adds no empty line.
    for (size_t at = facts.log.compare(0, bom.size(), bom) == 0 ? bom.size() : 0; at < facts.log.size();) {
        // Without a further newline find gives npos, which min turns into the end of the log.
        const size_t end = std::min(facts.log.find('\n', at), facts.log.size());
        std::string  line = facts.log.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    // The first line names the version and the folder, in the log's language.
    std::string from;
    size_t      where = std::string::npos;
    // The log's language is not known here, so each language's header is tried until one fits. An
    // empty log has no first line to look at and skips the loop.
    for (uint32_t language = 0; language < LanguageCount && !lines.empty() && where == std::string::npos; ++language) {
        const std::string header = MessageText(static_cast<Language>(language), MessageHeader);
        // Takes the words between the two placeholders, 2 being the length of "%1", and looks for
        // them in the first line. With a header "A %1 in %2" they are " in ", found at 3 in "A 2
        // in /tmp", so "A 2" is kept and the folder dropped. Every language's header must
        // therefore have %1 before %2.
        const size_t      version = header.find("%1"), path = header.find("%2");
        where = lines[0].find(header.substr(version + 2, path - version - 2));
    }
    // The first line has gone into the heading and is taken out of the list so that it isn't shown
    // twice. If no header matched, it stays among the others.
    if (where != std::string::npos) {
        from = "from " + Printable(lines[0].substr(0, where), 100) + ", ";
        lines.erase(lines.begin());
    }
    std::string text = "What the plugin's log says (autoheli.log, " + from + "run with " + ini + "):\n";
    for (const std::string& line : lines)
        text += "  " + Printable(line, 300) + "\n";
    return text;
}

// The events serve twice, counted by kind for the totals and listed one by one in their given
// order. The world is described as it is at the time of the call, so this belongs after the last
// frame.
std::string SummaryText(const RunFacts& facts, const std::vector<WorldEvent>& events, const SimWorld& world,
                        const EventWatch& watch)
{
    std::string text =
        "Session " + Printable(facts.session, 200) + ": " + Counted(facts.frames, "frame", "frames") + " at " +
        std::to_string(facts.fps) + " fps, " + Seconds(facts.endTime) + " of virtual time, " +
        Counted(static_cast<uint64_t>(facts.keyEvents), "key event", "key events") +
        (facts.keyRepeats
             ? " (" + Counted(static_cast<uint64_t>(facts.keyRepeats), "repeat", "repeats") + " of held keys)"
             : std::string()) +
        ", " + Counted(facts.operations, "host operation", "host operations") + ", " +
        (facts.hostErrors.empty() ? std::string("no host errors")
                                  : Counted(facts.hostErrors.size(), "HOST ERROR", "HOST ERRORS")) +
        ".\n";
    text +=
        "Menus opened " + Counted(static_cast<uint64_t>(Count(events, EventKind::MenuOpened)), "time", "times") + "; " +
        Counted(static_cast<uint64_t>(Count(events, EventKind::HelicopterSent)), "helicopter", "helicopters") +
        " sent to the marker, " +
        Counted(static_cast<uint64_t>(Count(events, EventKind::NoMarker)), "action", "actions") + " found no marker, " +
        Counted(static_cast<uint64_t>(Count(events, EventKind::Rappel)), "rappel order", "rappel orders") + ", " +
        Counted(static_cast<uint64_t>(Count(events, EventKind::Fling)), "fling", "flings") + ".\n";
    if (facts.noScript)
        text += NoScriptWords + std::string(".\n");
    text += "Times count from the start of the simulation, at tick " + std::to_string(SimulationStartMs) +
            "; frames and ticks are those of the trace.\n";
    for (const std::string& error : facts.hostErrors)
        text += "  " + error + "\n";
    // After a break, the expectations below it were never looked at: neither met nor failed.
    const uint64_t looked = facts.expectationsMet + facts.expectationFailures.size();
    // Of 5 expectations with 2 met and 1 failed, 3 were looked at and 2 never reached. The
    // comparison keeps the unsigned subtraction from wrapping round should more be looked at than
    // were counted.
    const uint64_t unreached = facts.expectations > looked ? facts.expectations - looked : 0;
    // A session without expectations gets no such line. The line ends in a colon only when
    // failures follow it.
    if (facts.expectations > 0)
        text += "Expectations: " + std::to_string(facts.expectationsMet) + " met, " +
                (facts.expectationFailures.empty() ? std::string("none failed")
                                                   : std::to_string(facts.expectationFailures.size()) + " FAILED") +
                (unreached > 0 ? ", " + std::to_string(unreached) + " never reached" : std::string()) +
                (facts.expectationFailures.empty() ? ".\n" : ":\n");
    for (const std::string& failure : facts.expectationFailures)
        text += "  " + failure + "\n";
    if (!events.empty()) {
        text += "\nWhat happened:\n";
        for (const WorldEvent& event : events)
            text += "  " + When(event) + "  " + event.text + ".\n";
    }
    text += "\n" + LogSection(facts);
    text += "\nThe world at the end:\n" + DescribeWorld(world, watch);
    return text;
}
