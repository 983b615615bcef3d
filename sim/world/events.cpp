// Index:
//   [SECTION] Words
//   [SECTION] Reading calls
//   [SECTION] Actions
//   [SECTION] Menus and holds
#include "sim/world/events.h"

#include <algorithm>

// [SECTION] Words

static std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// [SECTION] Reading calls

// A call the host refused did nothing, whatever its name.
static bool Is(const SimCall& call, SimOp id)
{
    // Operations are compared by address, so a call matches only when it points at the very entry
    // that SimOperationOf refers to.
    return call.operation == &SimOperationOf(id) && call.error.empty();
}
// A slot the call does not have reads as 0, which a caller cannot tell from a 0 that was passed.
static int32_t ArgSigned(const SimCall& call, size_t i)
{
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
    return {SimSlotFloat(call.answer[0]), SimSlotFloat(call.answer[1]), SimSlotFloat(call.answer[2])};
}
// Takes three slots in a row, starting with x at index first: 1 for CreateVehicle, whose slot 0 is
// the model, and 2 for TaskDriveToCoord.
static SimVec3 ArgVector(const SimCall& call, size_t first)
{
    return {ArgFloat(call, first), ArgFloat(call, first + 1), ArgFloat(call, first + 2)};
}

// [SECTION] Actions

// The operations an action made between its select beep and the next drawing.
struct Segment {
    // A half-open range that points into the calls given to WatchFrame: it owns nothing and lasts
    // no longer than they do.
    const SimCall* begin;
    const SimCall* end;
};

// The first call of that operation which the host did not refuse, or null. DescribeCreation and
// DescribeFling use the result unchecked, because WatchAction calls them only after the same
// search has succeeded.
static const SimCall* FindIn(const Segment& s, SimOp id, const SimCall* from = nullptr)
{
    for (const SimCall* call = from ? from : s.begin; call < s.end; ++call)
        if (Is(*call, id))
            return call;
    return nullptr;
}

static std::vector<const SimCall*> AllIn(const Segment& s, SimOp id)
{
    std::vector<const SimCall*> calls;
    for (const SimCall* call = s.begin; call < s.end; ++call)
        if (Is(*call, id))
            calls.push_back(call);
    return calls;
}

// "with two crew of model s_m_y_valet_01: a pilot (516) in seat -1 (the pilot's) and ...", and
// the pilot's handle, or nothing when the action created no crew.
static std::string DescribeCrew(const EventWatch* watch, const Segment& s, int32_t* pilot)
{
    const std::vector<const SimCall*> crew = AllIn(s, SimOp::CreateCharacterInVehicle);
    if (crew.empty())
        return "";
    std::string seats;
    for (const SimCall* member : crew) {
        // Slot 3 holds the seat asked for, and the answer is the new character's handle, by which
        // the later calls of the action refer to this crew member.
        const int32_t seat = ArgSigned(*member, 3), handle = AnswerSigned(*member);
        // Without a crew member in the pilot's seat *pilot is left alone, so the caller must set
        // it beforehand.
        if (seat == PilotSeat)
            *pilot = handle;
        seats += (seats.empty() ? "" : " and ") + CrewRole(seat) + " (" + std::to_string(handle) + ") in " +
                 SeatNumber(seat);
        // The ban on dragging out is a call of its own, matched to the crew member by handle; only
        // a 0 in slot 1 adds the words.
        for (const SimCall* drag : AllIn(s, SimOp::SetCharacterCanBeDraggedOut))
            if (ArgSigned(*drag, 0) == handle && ArgSigned(*drag, 1) == 0)
                seats += " who cannot be dragged out";
    }
    // The model is looked up for the first crew member only and stands for them all. A hash the
    // plugin never passed through GetHashKey has no entry, and then the words "of model" are left
    // out.
    const auto  name = watch->names.find(static_cast<uint32_t>(ArgSigned(*crew[0], 2)));
    std::string text = " with " + CountWord(crew.size()) + (crew.size() == 1 ? " crew member" : " crew");
    if (name != watch->names.end())
        text += " of model " + name->second;
    return text + ": " + seats;
}

// What the action then did with the vehicle created at createdAt: who was put in it, where it
// was ordered to fly, and who was given what.
static std::string DescribeOrders(const EventWatch* watch, const Segment& s, SimVec3 createdAt, int32_t pilot)
{
    std::string text;
    for (const SimCall* put : AllIn(s, SimOp::PutCharacterInVehicle))
        text += "; " + Who(ArgSigned(*put, 0)) + " was put in " + SeatNumber(ArgSigned(*put, 2)) + " of vehicle " +
                std::to_string(ArgSigned(*put, 1));
    // Only the first drive order is described, while the seats above and the weapons below list
    // each call.
    if (const SimCall* drive = FindIn(s, SimOp::TaskDriveToCoord)) {
        const SimVec3  target = ArgVector(*drive, 2);
        const SimCall* marker = FindIn(s, SimOp::GetBlipCoords);
        // x and y must equal the marker's exactly, which holds when the plugin passes them on
        // untouched. z is left out, as the flight height may differ from the marker's; it is told
        // as a difference instead: a target at 80 for a vehicle created at 30 gives 50 units.
        const bool     toMarker = marker && AnswerVector(*marker).x == target.x && AnswerVector(*marker).y == target.y;
        text += "; " + std::string(ArgSigned(*drive, 0) == pilot ? "the pilot" : Who(ArgSigned(*drive, 0))) +
                " was ordered to fly " + (toMarker ? "to the marker at " : "to ") + FlightTarget(target) + " (" +
                Number(target.z - createdAt.z) + " units above the creation point), speed " +
                Number(ArgFloat(*drive, 5));
    }
    for (const SimCall* give : AllIn(s, SimOp::GiveWeaponToCharacter))
        text += "; " + Who(ArgSigned(*give, 0)) + " was given a " +
                ModelName(static_cast<uint32_t>(ArgSigned(*give, 1)), &watch->names) + " with ammunition " +
                std::to_string(ArgSigned(*give, 2));
    return text;
}

static std::string DescribeCreation(const EventWatch* watch, const Segment& s, const PlayerPose& pose)
{
    const SimCall* create = FindIn(s, SimOp::CreateVehicle);
    const SimVec3  at = ArgVector(*create, 1);
    // Stays 0 when DescribeCrew finds no pilot.
    int32_t        pilot = 0;
    std::string text = "a " + ModelName(static_cast<uint32_t>(ArgSigned(*create, 0)), &watch->names) + " was created " +
                       RelativeToPlayer(pose, at) + " as vehicle " + std::to_string(AnswerSigned(*create));
    // The crew comes before the orders: it fills in the pilot's handle, by which DescribeOrders
    // can say "the pilot" instead of naming a character.
    text += DescribeCrew(watch, s, &pilot);
    return text + DescribeOrders(watch, s, at, pilot);
}

static std::string DescribeRappel(const Segment& s)
{
    const std::vector<const SimCall*> orders = AllIn(s, SimOp::TaskRappelFromHelicopter);
    const SimCall*                    vehicleCall = FindIn(s, SimOp::GetVehicleOfCharacter);
    const SimCall*                    seatCall = FindIn(s, SimOp::GetCharacterInSeat);
    // No call and an answer of 0 both leave 0 here, which is worded below as handle 0, a vehicle
    // with no one in it.
    const int32_t                     vehicle = vehicleCall ? AnswerSigned(*vehicleCall) : 0;
    int                               playerOrders = 0;
    // Orders to anyone but the player's character are not counted; they are told through the seat
    // that was asked about.
    for (const SimCall* order : orders)
        playerOrders += ArgSigned(*order, 0) == SimWorldState().playerCharacter ? 1 : 0;
    std::string text = "the player was ordered to rappel" + std::string(playerOrders == 2 ? " twice" : "");
    if (seatCall) {
        const int32_t rear = AnswerSigned(*seatCall);
        if (vehicle == 0)
            text += ", and whoever sits in rear seat 2 of vehicle handle 0 once: no one";
        else
            text += ", and whoever sits in rear seat 2 of vehicle " + std::to_string(vehicle) + " once" +
                    (rear == 0 ? ", but that seat is empty (handle 0)" : ": " + Who(rear));
    }
    // The world is read as it stands after the frame, so this part tells what came of the orders,
    // not what was ordered.
    const SimEntity& player = SimPlayerCharacter();
    if (player.task == SimTask::Rappel)
        text += "; the player now rappels from vehicle " + std::to_string(player.vehicle);
    else
        text += "; the player is in no vehicle and stays where they are";
    return text;
}

static std::string DescribeFling(const EventWatch* watch, const Segment& s, const PlayerPose& pose)
{
    const SimCall* move = FindIn(s, SimOp::SetEntityCoordsNoOffset);
    const SimCall* clear = FindIn(s, SimOp::ClearCharacterTasksNow);
    const int32_t  vehicle = ArgSigned(*move, 0);
    const SimVec3  to = ArgVector(*move, 1);
    // Handle 0 stands for no vehicle: the call was made all the same, so the event says where it
    // would have gone.
    if (vehicle == 0)
        return "the player has no vehicle, so the move to " + Position(to) + " (" + RelativeToPlayer(pose, to) +
               ") went to handle 0 and nothing moved";
    // The lookup can come back null, and then the sentence does without the model's name.
    const SimEntity* entity = SimFindEntity(vehicle);
    std::string      text = "vehicle " + std::to_string(vehicle) +
                       (entity ? ", the " + ModelName(entity->model, &watch->names) + "," : std::string()) +
                       " was flung to " + Position(to) + ", " + RelativeToPlayer(pose, to) + ", with everyone in it";
    // Without a clearing call nothing is said of the driver; with one, handle 0 means that the
    // pilot's seat was empty.
    if (clear) {
        const int32_t driver = ArgSigned(*clear, 0);
        text += driver == 0 ? "; its pilot's seat was empty, so no tasks were cleared"
                            : "; its driver, " + Who(driver) + ", had every task cleared";
    }
    return text;
}

static void WatchAction(EventWatch* watch, const Segment& s, const PlayerPose& pose, const WorldEvent& at,
                        std::vector<WorldEvent>* events)
{
    // The view is still that of the last drawn frame, since WatchFrame updates it only after the
    // actions: it names the line that was selected when the beep came. With nothing selected the
    // event has no prefix.
    const std::string line =
        watch->view.selected >= 0 && watch->view.selected < static_cast<int>(watch->view.lines.size())
            ? Quoted(watch->view.lines[static_cast<size_t>(watch->view.selected)]) + ": "
            : std::string();
    WorldEvent     event = at;
    // Refusals are looked for first because FindIn passes over refused calls. A refused
    // GetBlipCoords, for example, would otherwise look like a missing marker.
    const SimCall* refused = std::find_if(s.begin, s.end, [](const SimCall& call) { return !call.error.empty(); });
    if (refused != s.end) {
        event.kind = EventKind::ActionFailed;
        event.text = line + "the action was not done: the host refused its operation (" + refused->error + ")";
    } else if (FindIn(s, SimOp::GetBlipIterator) && !FindIn(s, SimOp::GetBlipCoords)) {
        // The plugin asked for the blip iterator but never for a blip's coordinates, so it found
        // no marker to fly to.
        event.kind = EventKind::NoMarker;
        event.text = line + "no map marker, nothing was created";
    } else if (FindIn(s, SimOp::CreateVehicle)) {
        event.kind = EventKind::HelicopterSent;
        event.text = line + DescribeCreation(watch, s, pose);
    } else if (FindIn(s, SimOp::TaskRappelFromHelicopter)) {
        event.kind = EventKind::Rappel;
        event.text = line + DescribeRappel(s);
    } else if (FindIn(s, SimOp::SetEntityCoordsNoOffset)) {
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
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool IsSelectedLook(const SimText& text)
{
    // The caption's font is ruled out, so that a black caption is never taken for a selected line.
    return text.font != 1 && text.colour[0] == 0 && text.colour[1] == 0 && text.colour[2] == 0;
}

MenuView ViewOfFrame(const SimWorld& world)
{
    MenuView             view;
    std::vector<SimText> lines;
    // The first text in font 1 that is not blank becomes the caption and further ones are dropped;
    // texts in other fonts are the lines.
    for (const SimText& text : world.texts) {
        if (text.font == 1 && view.caption.empty())
            view.caption = TrimPadding(text.text);
        else if (text.font != 1)
            lines.push_back(text);
    }
    // Lines are ordered by height, whatever order they were drawn in: y 0.3, 0.1, 0.2 becomes 0.1,
    // 0.2, 0.3. Being stable, the sort keeps texts of equal height in drawing order.
    std::stable_sort(lines.begin(), lines.end(), [](const SimText& a, const SimText& b) { return a.y < b.y; });
    for (const SimText& text : lines) {
        // The size before the push is the index this line is about to get. Should several lines
        // look selected, the lowest one wins.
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

static void WatchMenus(EventWatch* watch, const MenuView& view, const WorldEvent& at, std::vector<WorldEvent>* events)
{
    WorldEvent                event = at;
    std::vector<std::string>& open = watch->openMenus;
    // Menus are told apart by caption alone, so a changed caption means that one opened or closed.
    if (view.caption != watch->view.caption) {
        const auto known = std::find(open.begin(), open.end(), view.caption);
        if (view.caption.empty() || known != open.end()) {
            // Closed down to an outer menu, or to none.
            const std::string closed = open.empty() ? watch->view.caption : open.back();
            // Everything inside the menu now shown goes, or the whole list when none is shown.
            // With A, B and C open, a caption of A leaves just A, and the single event says that C
            // closed, back to A.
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
        // Reached only while the caption stays the same: a menu that opens tells its selection in
        // its own event.
        event.kind = EventKind::SelectionMoved;
        event.text = "selected " + SelectedLabel(view);
        events->push_back(event);
    }
    // Stored last, as the comparisons above need the view of the frame before.
    watch->view = view;
}

void WatchFrame(EventWatch* watch, const SimCall* calls, size_t count, const PlayerPose& before,
                std::vector<WorldEvent>* events)
{
    // The template for this frame's events, stamped with its first call's time, or with the clock
    // when it made no calls.
    WorldEvent at{EventKind::Session, SimFrame(), count ? calls[0].time : SimTime(), ""};
    // Starts from the last frame's finding, which a frame without either check keeps; otherwise
    // the last check made decides.
    Hold       hold = watch->hold;
    // Names first: an action hashes its crew's model before it creates them.
    for (size_t i = 0; i < count; ++i)
        if (Is(calls[i], SimOp::GetHashKey) && !calls[i].texts.empty())
            watch->names[static_cast<uint32_t>(AnswerSigned(calls[i]))] = calls[i].texts[0];
    for (size_t i = 0; i < count; ++i) {
        const SimCall& call = calls[i];
        if (Is(call, SimOp::IsEntityDead))
            hold = AnswerSigned(call) != 0 ? Hold::Dead : Hold::None;
        if (Is(call, SimOp::IsPlayerBeingArrested))
            hold = AnswerSigned(call) != 0 ? Hold::Arrested : Hold::None;
        if (Is(call, SimOp::PlayFrontendSound)) {
            // The action runs up to the next beep, the screen resolution query that begins the
            // drawing, or the end of the calls. With a beep at 4 and the query at 7, the segment
            // holds calls 5 and 6.
            size_t end = i + 1;
            while (end < count && !Is(calls[end], SimOp::PlayFrontendSound) &&
                   !Is(calls[end], SimOp::GetScreenResolution))
                ++end;
            // The template itself is changed, so the hold and menu events added later in this
            // frame carry the last beep's time too.
            at.time = call.time;
            WatchAction(watch, Segment{calls + i + 1, calls + end}, before, at, events);
        }
    }
    // Must run before the loop below, while vehiclesAt still holds the positions after the last
    // frame, from which each move starts. A vehicle not known then, such as one created in this
    // frame, gets no move.
    for (size_t i = 0; i < count; ++i)
        if (Is(calls[i], SimOp::SetEntityCoordsNoOffset))
            if (const auto was = watch->vehiclesAt.find(ArgSigned(calls[i], 0)); was != watch->vehiclesAt.end())
                watch->moves.push_back({was->first, was->second, ArgVector(calls[i], 1)});
    // Entries are added or overwritten here but not removed, so a vehicle that has gone keeps its
    // last position.
    for (const SimEntity& entity : SimWorldState().entities)
        if (entity.kind == SimVehicleEntity)
            watch->vehiclesAt[entity.handle] = entity.position;
    // A holding script draws nothing, and neither does the frame in which it goes on again:
    // neither is a closed menu.
    const bool drawsMenus = hold == Hold::None && watch->hold == Hold::None;
    // Comes after drawsMenus is worked out, because it overwrites the old hold which that needs.
    if (hold != watch->hold) {
        WorldEvent event = at;
        event.kind = hold != Hold::None ? EventKind::Held : EventKind::Resumed;
        event.text = hold != Hold::None ? HoldReason(hold) + " and draws nothing" : "the script goes on where it was";
        events->push_back(event);
        watch->hold = hold;
    }
    // When this is skipped the last drawn view stays, so a menu that comes back unchanged after a
    // hold causes no event.
    if (drawsMenus)
        WatchMenus(watch, ViewOfFrame(SimWorldState()), at, events);
}
