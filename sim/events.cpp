// Index:
//   [SECTION] Words
//   [SECTION] Reading calls
//   [SECTION] Actions
//   [SECTION] Menus and holds
#include "sim/events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// [SECTION] Words

// clang-format off
// Models the simulated world knows by sight; the plugin names only the crew's, by text.
struct KnownModel {
    // The hash that CreateVehicle and GiveWeaponToCharacter pass as their model, kept unsigned so
    // that it compares directly with a slot cast to uint32_t.
    uint32_t    model;
    const char* name;
};
static const KnownModel KnownModels[] = {
    {0x1517D4D9, "police helicopter"},
    {0x9D0450CA, "蛮牛 helicopter"},
    {0xFCFCB68B, "troop-transport helicopter"},
    {0xFBAB5776, "parachute"},
};
// clang-format on

static std::string Hex32(uint32_t value)
{
    // "0x", eight zero-padded digits and the terminator need 11 of the 16 bytes; 0x1F prints as
    // 0x0000001F.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The fixed table is asked first, then the names the watch has learned from GetHashKey calls, and
// a hash known to neither is shown bare. A null watch limits the search to the table. After a
// known name come " (" and the hash in brackets.
std::string ModelName(uint32_t model, const EventWatch* watch)
{
    for (const KnownModel& known : KnownModels)
        if (known.model == model)
            return std::string(known.name) + " (" + Hex32(model) + ")";
    if (watch)
        if (const auto found = watch->names.find(model); found != watch->names.end())
            return found->second + " (" + Hex32(model) + ")";
    return "model " + Hex32(model);
}

// Two decimals, then without trailing zeros: 30 goes from "30.00" over "30." to "30", and 1.5 ends
// as "1.5". Stripping stops at the point, so the zeros of 100 stay.
std::string Number(float value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string number = text;
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    // A small negative value such as -0.001 prints as "-0.00" and is stripped to "-0"; shown as
    // "0" it equals a true zero, which callers that compare these texts rely on.
    return number == "-0" ? "0" : number;
}

std::string Position(SimVec3 v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

// Turns the world offset into the player's own axes. Heading is in degrees, with 0 looking along
// +y and growing anticlockwise: at heading 90 a point 10 units towards -x gives ahead = 10 and
// right = 0.
std::string RelativeToPlayer(const PlayerPose& pose, SimVec3 point)
{
    const double             radians = pose.heading * 3.14159265358979323846 / 180.0;
    const double             dx = point.x - pose.position.x, dy = point.y - pose.position.y;
    const float              right = static_cast<float>(dx * std::cos(radians) + dy * std::sin(radians));
    const float              ahead = static_cast<float>(-dx * std::sin(radians) + dy * std::cos(radians));
    const float              up = point.z - pose.position.z;
    std::vector<std::string> parts;
    // The rounded text decides whether a direction is mentioned, so an offset of 0.004 is left out
    // instead of reading "0 units". The sign picks the word and the amount is shown without it.
    auto                     part = [&parts](float amount, const char* positive, const char* negative) {
        if (Number(amount) != "0")
            parts.push_back(Number(std::fabs(amount)) + " units " + (amount > 0 ? positive : negative));
    };
    part(ahead, "ahead", "behind");
    part(right, "to the right", "to the left");
    part(up, "up", "down");
    if (parts.empty())
        return "where the player stood";
    // The remaining text is searched for "ahead" because ahead can be non-zero and still have
    // rounded away: with ahead 0.004 and right 5 the only part is "5 units to the right".
    if (parts.size() == 1)
        return parts[0] +
               (ahead != 0 && parts[0].find("ahead") != std::string::npos ? " of the player" : " from the player");
    std::string text;
    // Two parts join as "a and b", three as "a, b and c".
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text + " from the player";
}

std::string Seconds(uint32_t time)
{
    char text[32];
    // Milliseconds since the simulation's start: a time 1500 past SimulationStartMs reads "1.50
    // s".
    std::snprintf(text, sizeof text, "%.2f s", (time - SimulationStartMs) / 1000.0);
    return text;
}

static std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// [SECTION] Reading calls

static bool Is(const SimCall& call, const char* name)
{
    // A call may carry no operation; it then matches no name.
    return call.operation && std::strcmp(call.operation->name, name) == 0;
}
static int32_t ArgSigned(const SimCall& call, size_t i)
{
    // A slot the call does not have reads as 0, so the describing functions need no length checks,
    // but a missing handle looks the same as handle 0.
    return i < call.slots.size() ? SimSlotSigned(call.slots[i]) : 0;
}
static float ArgFloat(const SimCall& call, size_t i)
{
    return i < call.slots.size() ? SimSlotFloat(call.slots[i]) : 0.0f;
}
static int32_t AnswerSigned(const SimCall& call)
{
    return SimSlotSigned(call.answer[0]);
}
static SimVec3 AnswerVector(const SimCall& call)
{
    // Makes sense only for an operation that answers with a vector, such as GetBlipCoords.
    return {SimSlotFloat(call.answer[0]), SimSlotFloat(call.answer[1]), SimSlotFloat(call.answer[2])};
}
static SimVec3 ArgVector(const SimCall& call, size_t first)
{
    return {ArgFloat(call, first), ArgFloat(call, first + 1), ArgFloat(call, first + 2)};
}

// The player's handle is looked up in the world as it is now, not as it was when the call was
// made.
static std::string Who(int32_t character)
{
    if (character == SimWorldState().playerCharacter)
        return "the player";
    return character == 0 ? "no one (handle 0)" : "character " + std::to_string(character);
}

static std::string SeatName(int32_t seat)
{
    const std::string number = "seat " + std::to_string(seat);
    // Every seat other than -1 and 0 is called a rear one.
    return seat == -1 ? number + " (the pilot's)" : seat == 0 ? number + " (beside the pilot)" : number + " (rear)";
}

static std::string CountWord(size_t count)
{
    static const char* const words[] = {"no", "one", "two", "three", "four"};
    return count < 5 ? words[count] : std::to_string(count);
}

// [SECTION] Actions

// The operations an action made between its select beep and the next drawing.
struct Segment {
    // Borrowed from the calls array given to WatchFrame, so a segment is good only while that
    // array stands.
    const SimCall* begin;
    // One past the last call; begin equals end when nothing followed the beep.
    const SimCall* end;
};

// The search includes from itself, so to find a later match pass the call after the last hit. Null
// when there is none.
static const SimCall* FindIn(const Segment& s, const char* name, const SimCall* from = nullptr)
{
    for (const SimCall* call = from ? from : s.begin; call < s.end; ++call)
        if (Is(*call, name))
            return call;
    return nullptr;
}

// Pointers into the segment, in the order the calls were made.
static std::vector<const SimCall*> AllIn(const Segment& s, const char* name)
{
    std::vector<const SimCall*> calls;
    for (const SimCall* call = s.begin; call < s.end; ++call)
        if (Is(*call, name))
            calls.push_back(call);
    return calls;
}

// Needs a segment that holds a CreateVehicle call, since its result is used unchecked; WatchAction
// tests for it first. The sentence is put together from separate calls, which are linked by the
// handles they answered and were given.
static std::string DescribeCreation(EventWatch* watch, const Segment& s, const PlayerPose& pose)
{
    const SimCall* create = FindIn(s, "CreateVehicle");
    const int32_t  vehicle = AnswerSigned(*create);
    const SimVec3  at = ArgVector(*create, 1);
    std::string    text = "a " + ModelName(static_cast<uint32_t>(ArgSigned(*create, 0)), watch) + " was created " +
                       RelativeToPlayer(pose, at) + " as vehicle " + std::to_string(vehicle);

    const std::vector<const SimCall*> crew = AllIn(s, "CreateCharacterInVehicle");
    // Remains 0 when nobody was created in seat -1; the flight order below is then told by Who
    // instead of as "the pilot".
    int32_t                           pilot = 0;
    std::vector<std::string>          seats;
    for (const SimCall* member : crew) {
        const int32_t seat = ArgSigned(*member, 3);
        if (seat == -1)
            pilot = AnswerSigned(*member);
        std::string role = seat == -1 ? "a pilot" : seat == 0 ? "a co-pilot" : "a crew member";
        std::string where = role + " (" + std::to_string(AnswerSigned(*member)) + ") in " + SeatName(seat);
        // The whole segment is searched for each crew member and matched by handle, so it does not
        // matter where among the creations the drag calls come.
        for (const SimCall* drag : AllIn(s, "SetCharacterCanBeDraggedOut"))
            if (ArgSigned(*drag, 0) == AnswerSigned(*member) && ArgSigned(*drag, 1) == 0)
                where += " who cannot be dragged out";
        seats.push_back(where);
    }
    if (!crew.empty()) {
        // The first member's model stands for the whole crew. It is named only if the watch has
        // seen its text hashed, which is why WatchFrame collects names before it describes
        // actions.
        const uint32_t model = static_cast<uint32_t>(ArgSigned(*crew[0], 2));
        const auto     name = watch->names.find(model);
        text += " with " + CountWord(crew.size()) + (crew.size() == 1 ? " crew member" : " crew");
        if (name != watch->names.end())
            text += " of model " + name->second;
        text += ": ";
        for (size_t i = 0; i < seats.size(); ++i)
            text += (i == 0 ? "" : " and ") + seats[i];
    }
    for (const SimCall* put : AllIn(s, "PutCharacterInVehicle"))
        text += "; " + Who(ArgSigned(*put, 0)) + " was put in " + SeatName(ArgSigned(*put, 2)) + " of vehicle " +
                std::to_string(ArgSigned(*put, 1));
    if (const SimCall* drive = FindIn(s, "TaskDriveToCoord")) {
        const SimVec3  target = ArgVector(*drive, 2);
        const SimCall* marker = FindIn(s, "GetBlipCoords");
        // Exact comparison, as the marker's x and y are expected to be passed on untouched. The
        // height takes no part, so a flight high above the marker still counts as one to it.
        const bool     toMarker = marker && AnswerVector(*marker).x == target.x && AnswerVector(*marker).y == target.y;
        // The height is given twice, absolute and relative: a target z of 120 with a creation z of
        // 100 reads "20 units above the creation point".
        text += "; " + std::string(ArgSigned(*drive, 0) == pilot ? "the pilot" : Who(ArgSigned(*drive, 0))) +
                " was ordered to fly " + (toMarker ? "to the marker at (" : "to (") + Number(target.x) + ", " +
                Number(target.y) + ") at height " + Number(target.z) + " (" + Number(target.z - at.z) +
                " units above the creation point), speed " + Number(ArgFloat(*drive, 5));
    }
    for (const SimCall* give : AllIn(s, "GiveWeaponToCharacter"))
        text += "; " + Who(ArgSigned(*give, 0)) + " was given a " +
                ModelName(static_cast<uint32_t>(ArgSigned(*give, 1)), watch) + " with " + "ammunition " +
                std::to_string(ArgSigned(*give, 2));
    return text;
}

// What was ordered comes from the calls, but whether the player really rappels comes from the
// world, because an order can be made without taking effect.
static std::string DescribeRappel(const Segment& s)
{
    const std::vector<const SimCall*> orders = AllIn(s, "TaskRappelFromHelicopter");
    const SimCall*                    vehicleCall = FindIn(s, "GetVehicleOfCharacter");
    const SimCall*                    seatCall = FindIn(s, "GetCharacterInSeat");
    const int32_t                     vehicle = vehicleCall ? AnswerSigned(*vehicleCall) : 0;
    int                               playerOrders = 0;
    // Orders given to other characters are in the same list and add nothing here.
    for (const SimCall* order : orders)
        playerOrders += ArgSigned(*order, 0) == SimWorldState().playerCharacter ? 1 : 0;
    std::string text = "the player was ordered to rappel" + std::string(playerOrders == 2 ? " twice" : "");
    if (seatCall) {
        const int32_t rear = AnswerSigned(*seatCall);
        // With vehicle handle 0 there is no seat to look in, so this case is told apart from a
        // real vehicle whose seat is empty.
        if (vehicle == 0)
            text += ", and whoever sits in rear seat 2 of vehicle handle 0 once: no one";
        else
            text += ", and whoever sits in rear seat 2 of vehicle " + std::to_string(vehicle) + " once" +
                    (rear == 0 ? ", but that seat is empty (handle 0)" : ": " + Who(rear));
    }
    const SimEntity& player = SimPlayerCharacter();
    if (player.task == SimTask::Rappel)
        text += "; the player now rappels from vehicle " + std::to_string(player.vehicle);
    else
        text += "; the player is in no vehicle and stays where they are";
    return text;
}

// Needs a segment with a SetEntityCoordsNoOffset call, which WatchAction has made sure of; the
// call that clears tasks is optional.
static std::string DescribeFling(const EventWatch* watch, const Segment& s, const PlayerPose& pose)
{
    const SimCall* move = FindIn(s, "SetEntityCoordsNoOffset");
    const SimCall* clear = FindIn(s, "ClearCharacterTasksNow");
    const int32_t  vehicle = ArgSigned(*move, 0);
    const SimVec3  to = ArgVector(*move, 1);
    if (vehicle == 0)
        return "the player has no vehicle, so the move to " + Position(to) + " (" + RelativeToPlayer(pose, to) +
               ") went to handle 0 and nothing moved";
    // May be null when the world has no such entity; the sentence then goes without the model.
    const SimEntity* entity = SimFindEntity(vehicle);
    std::string      text = "vehicle " + std::to_string(vehicle) +
                       (entity ? ", the " + ModelName(entity->model, watch) + "," : std::string()) + " was flung to " +
                       Position(to) + ", " + RelativeToPlayer(pose, to) + ", with everyone in it";
    if (clear) {
        const int32_t driver = ArgSigned(*clear, 0);
        text += driver == 0 ? "; its pilot's seat was empty, so no tasks were cleared"
                            : "; its driver, " + Who(driver) + ", had every task cleared";
    }
    return text;
}

// Sorts what followed one beep into at most one event by the operations found there. The order of
// the tests matters: a marker search that never reached GetBlipCoords is settled before anything
// else, and a creation before the orders that may come with it.
static void WatchAction(EventWatch* watch, const Segment& s, const PlayerPose& pose, const WorldEvent& at,
                        std::vector<WorldEvent>* events)
{
    // The watch still holds the view of an earlier frame here, since WatchFrame updates the menus
    // last. So this is the line that was selected when the beep came, not the one drawn after it.
    const std::string line =
        watch->view.selected >= 0 && watch->view.selected < static_cast<int>(watch->view.lines.size())
            ? Quoted(watch->view.lines[static_cast<size_t>(watch->view.selected)]) + ": "
            : std::string();
    WorldEvent event = at;
    if (FindIn(s, "GetBlipIterator") && !FindIn(s, "GetBlipCoords")) {
        event.kind = EventKind::NoMarker;
        event.text = line + "no map marker, nothing was created";
    } else if (FindIn(s, "CreateVehicle")) {
        event.kind = EventKind::HelicopterSent;
        event.text = line + DescribeCreation(watch, s, pose);
    } else if (FindIn(s, "TaskRappelFromHelicopter")) {
        event.kind = EventKind::Rappel;
        event.text = line + DescribeRappel(s);
    } else if (FindIn(s, "SetEntityCoordsNoOffset")) {
        event.kind = EventKind::Fling;
        event.text = line + DescribeFling(watch, s, pose);
    } else {
        return; // a beep of navigation: the menus show it
    }
    events->push_back(event);
}

// [SECTION] Menus and holds

static std::string TrimPadding(std::string text)
{
    // Trailing spaces only; leading ones stay part of the text.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The selected line is known only by its look: black, in a font other than 1, which is the
// caption's.
bool IsSelectedLook(const SimText& text)
{
    return text.font != 1 && text.colour[0] == 0 && text.colour[1] == 0 && text.colour[2] == 0;
}

// Rebuilds the menu from the drawn texts alone. The first font 1 text that is not blank becomes
// the caption, and all texts in other fonts become lines, ordered by their y.
MenuView ViewOfFrame(const SimWorld& world)
{
    MenuView             view;
    std::vector<SimText> lines;
    for (const SimText& text : world.texts) {
        if (text.font == 1 && view.caption.empty())
            view.caption = TrimPadding(text.text);
        else if (text.font != 1)
            lines.push_back(text);
    }
    // Stable, so that texts drawn at the same height keep the order in which they were drawn.
    std::stable_sort(lines.begin(), lines.end(), [](const SimText& a, const SimText& b) { return a.y < b.y; });
    for (const SimText& text : lines) {
        // Taken before the line is added, so the size is that line's index. If several lines look
        // selected, the last one counts.
        if (IsSelectedLook(text))
            view.selected = static_cast<int>(view.lines.size());
        view.lines.push_back(TrimPadding(text.text));
    }
    return view;
}

static std::string SelectedLabel(const MenuView& view)
{
    if (view.selected < 0)
        return "nothing";
    return Quoted(view.lines[static_cast<size_t>(view.selected)]) + " (line " + std::to_string(view.selected + 1) +
           " of " + std::to_string(view.lines.size()) + ")";
}

// openMenus is a stack of captions, outermost first, and a menu is recognised by its caption. A
// new caption that is on the stack means a return to it; one that is not means a menu opened
// inside the current one.
static void WatchMenus(EventWatch* watch, const MenuView& view, const WorldEvent& at, std::vector<WorldEvent>* events)
{
    WorldEvent                event = at;
    std::vector<std::string>& open = watch->openMenus;
    if (view.caption != watch->view.caption) {
        const auto known = std::find(open.begin(), open.end(), view.caption);
        if (view.caption.empty() || known != open.end()) {
            // Closed down to an outer menu, or to none.
            const std::string closed = open.empty() ? watch->view.caption : open.back();
            // With A, B and C open, a frame that shows B cuts the stack to A and B and reports
            // that C closed. No caption at all empties the stack. The closed caption has to be
            // copied before this, since the erase removes it.
            open.erase(view.caption.empty() ? open.begin() : known + 1, open.end());
            event.kind = EventKind::MenuClosed;
            event.text = "the menu " + Quoted(closed) + " closed" +
                         (view.caption.empty() ? std::string() : ", back to " + Quoted(view.caption));
        } else {
            open.push_back(view.caption);
            event.kind = EventKind::MenuOpened;
            event.text = "the menu " + Quoted(view.caption) + " opened with " + SelectedLabel(view) + " selected";
        }
        events->push_back(event);
    } else if (!view.caption.empty() && view.selected != watch->view.selected) {
        // Reached only while the caption stays the same; an opened menu tells its selection in its
        // own event.
        event.kind = EventKind::SelectionMoved;
        event.text = "selected " + SelectedLabel(view);
        events->push_back(event);
    }
    // Must come last: the comparisons above need the earlier view, and so does WatchAction in the
    // next frame.
    watch->view = view;
}

// The steps depend on their order: names before actions, old vehicle positions before new ones,
// and menus at the end, while the view of the earlier frame is still needed.
void WatchFrame(EventWatch* watch, const SimCall* calls, size_t count, const PlayerPose& before,
                std::vector<WorldEvent>* events)
{
    WorldEvent at{EventKind::Session, SimFrame(), count ? calls[0].time : SimTime(), ""};
    // 0 is running, 1 dead, 2 arrested. It starts from the earlier state because a frame need not
    // ask either question; the last answer in the frame decides.
    int        heldBy = watch->heldBy;
    // Names first: an action hashes its crew's model before it creates them.
    for (size_t i = 0; i < count; ++i)
        if (Is(calls[i], "GetHashKey") && !calls[i].texts.empty())
            watch->names[static_cast<uint32_t>(AnswerSigned(calls[i]))] = calls[i].texts[0];
    for (size_t i = 0; i < count; ++i) {
        const SimCall& call = calls[i];
        if (Is(call, "IsEntityDead"))
            heldBy = AnswerSigned(call) != 0 ? 1 : 0;
        if (Is(call, "IsPlayerBeingArrested"))
            heldBy = AnswerSigned(call) != 0 ? 2 : 0;
        if (Is(call, "PlayFrontendSound")) {
            // The action runs from after this beep up to the next beep or to GetScreenResolution,
            // where drawing begins. i itself does not move, so the next beep gets a segment of its
            // own.
            size_t end = i + 1;
            while (end < count && !Is(calls[end], "PlayFrontendSound") && !Is(calls[end], "GetScreenResolution"))
                ++end;
            // This also dates the events made further down: after a beep, the frame's hold and
            // menu events carry the time of its last beep.
            at.time = call.time;
            WatchAction(watch, Segment{calls + i + 1, calls + end}, before, at, events);
        }
    }
    // Has to run before the loop that refreshes vehiclesAt, which still holds the positions of the
    // earlier frame. A vehicle not seen before has no starting point and gives no move.
    for (size_t i = 0; i < count; ++i)
        if (Is(calls[i], "SetEntityCoordsNoOffset"))
            if (const auto was = watch->vehiclesAt.find(ArgSigned(calls[i], 0)); was != watch->vehiclesAt.end())
                watch->moves.push_back({was->first, was->second, ArgVector(calls[i], 1)});
    for (const SimEntity& entity : SimWorldState().entities)
        if (entity.kind == SimVehicleEntity)
            watch->vehiclesAt[entity.handle] = entity.position;
    // A holding script draws nothing, and neither does the frame in which it goes on again:
    // neither is a closed menu.
    const bool drawsMenus = heldBy == 0 && watch->heldBy == 0;
    // Only a change makes an event, so a long hold is reported once at its start and once at its
    // end.
    if (heldBy != watch->heldBy) {
        WorldEvent event = at;
        event.kind = heldBy ? EventKind::Held : EventKind::Resumed;
        event.text = heldBy == 1   ? "the player's character is dead: the script holds and draws nothing"
                     : heldBy == 2 ? "the player is being arrested: the script holds and draws nothing"
                                   : "the script goes on where it was";
        events->push_back(event);
        // drawsMenus was worked out from the old value, so this assignment has to stay below it;
        // otherwise the frame of resuming would look like a closed menu.
        watch->heldBy = heldBy;
    }
    if (drawsMenus)
        WatchMenus(watch, ViewOfFrame(SimWorldState()), at, events);
}
