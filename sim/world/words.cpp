// Index:
//   [SECTION] Numbers and places
//   [SECTION] Times
//   [SECTION] Models, characters and seats
//   [SECTION] Counts
//   [SECTION] Holds
#include "sim/world/words.h"

#include <cmath>
#include <cstdio>
#include <vector>

// [SECTION] Numbers and places

std::string Number(float value)
{
    // Room for the longest float: 39 digits, a sign, the point, two decimals and the terminator
    // make 44.
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string number = text;
    // "%.2f" puts a point in every finite number, so stripping zeros stops there at the latest:
    // "100.00" becomes "100." and then "100", never "1".
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    // A small negative such as -0.004 prints as "-0.00" and is stripped to "-0"; the sign is
    // dropped so that callers can test for "0" alone.
    return number == "-0" ? "0" : number;
}

std::string Position(SimVec3 v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

std::string FlightTarget(SimVec3 target)
{
    return "(" + Number(target.x) + ", " + Number(target.y) + ") at height " + Number(target.z);
}

std::string Units(double amount)
{
    char text[32];
    // "%g" keeps six significant digits and drops trailing zeros: 200.0 gives "200", 1234567 gives
    // "1.23457e+06".
    std::snprintf(text, sizeof text, "%g units", amount);
    return text;
}

std::string RelativeToPlayer(const PlayerPose& pose, SimVec3 point)
{
    // Turns the world offset back by the player's heading, the inverse of GetOffsetInWorldCoords
    // in the catalogue. Heading 0 faces +y and 90 faces -x, so at heading 90 a point with dx = -5,
    // dy = 0 comes out 5 ahead and 0 to the right.
    const double radians = pose.heading * 3.14159265358979323846 / 180.0;
    const double dx = point.x - pose.position.x, dy = point.y - pose.position.y;
    const float  right = static_cast<float>(dx * std::cos(radians) + dy * std::sin(radians));
    const float  ahead = static_cast<float>(-dx * std::sin(radians) + dy * std::cos(radians));
    const float  up = point.z - pose.position.z;
    // Each direction in a list ("600 units up") and, first, in relation to the player ("600
    // units above the player"): the first part names the player, the others follow it.
    struct Direction {
        float       amount;
        const char *positive, *negative, *positiveOf, *negativeOf;
    };
    // The row order is the order in the sentence, and the first row with a non-zero amount is the
    // one that names the player.
    const Direction directions[] = {
        {ahead, "ahead", "behind", "ahead of", "behind"},
        {right, "to the right", "to the left", "to the right of", "to the left of"},
        {up, "up", "down", "above", "below"},
    };
    std::vector<std::string> parts;
    for (const Direction& d : directions) {
        // Tested as text, so an offset that would print as "0" (0.004, say) is left out instead of
        // giving "0 units".
        if (Number(d.amount) == "0")
            continue;
        const bool        positive = d.amount > 0;
        // The sign goes into the choice of words, so the number itself is printed without it.
        const std::string number = Number(std::fabs(d.amount));
        parts.push_back(number + (number == "1" ? " unit " : " units ") +
                        (parts.empty() ? std::string(positive ? d.positiveOf : d.negativeOf) + " the player"
                                       : std::string(positive ? d.positive : d.negative)));
    }
    if (parts.empty())
        return "where the player stood";
    std::string text;
    // Joins with commas and a last "and": amounts 5, 3 and 2 give "5 units ahead of the player, 3
    // units to the right and 2 units up".
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// [SECTION] Times

std::string Seconds(uint32_t time, int decimals)
{
    char text[32];
    // The division is in double, so the milliseconds survive until rounding: tick 60117 is "0.117
    // s" with three decimals and "0.12 s" with two.
    std::snprintf(text, sizeof text, "%.*f s", decimals, (time - SimulationStartMs) / 1000.0);
    return text;
}

// [SECTION] Models, characters and seats

// clang-format off
// Models the simulated world knows by sight; the plugin names only the crew's, by text.
struct KnownModel {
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
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The fixed table is asked first, then the plugin's names, so a model in both goes by the table's
// name. A model in neither still shows its hash.
std::string ModelName(uint32_t model, const ModelNames* names)
{
    for (const KnownModel& known : KnownModels)
        if (known.model == model)
            return std::string(known.name) + " (" + Hex32(model) + ")";
    // A null map means that there are no plugin names to look in.
    if (names)
        if (const auto found = names->find(model); found != names->end())
            return found->second + " (" + Hex32(model) + ")";
    return "model " + Hex32(model);
}

std::string Who(int32_t character)
{
    // Compared before the test for 0, so the player's own handle reads as "the player" whatever
    // its value.
    if (character == SimWorldState().playerCharacter)
        return "the player";
    return character == 0 ? "no one (handle 0)" : "character " + std::to_string(character);
}

// clang-format off
struct SeatWords {
    const char* name;   // the seat in a sentence
    const char* number; // beside its number
    const char* role;   // who sits there among a crew
};
static const SeatWords PilotSeatWords   = {"the pilot's seat",          "the pilot's",      "a pilot"};
static const SeatWords CoPilotSeatWords = {"the seat beside the pilot", "beside the pilot", "a co-pilot"};
// The name ends in a space because SeatName appends the seat's number to it.
static const SeatWords RearSeatWords    = {"rear seat ",                "rear",             "a crew member"};
// clang-format on

static const SeatWords& WordsOfSeat(int32_t seat)
{
    return seat == PilotSeat ? PilotSeatWords : seat == CoPilotSeat ? CoPilotSeatWords : RearSeatWords;
}

std::string SeatNumber(int32_t seat)
{
    // Seats other than -1 and 0 take the rear words, so 2 gives "seat 2 (rear)".
    return "seat " + std::to_string(seat) + " (" + WordsOfSeat(seat).number + ")";
}

std::string SeatName(int32_t seat)
{
    const SeatWords& words = WordsOfSeat(seat);
    // WordsOfSeat returns one of three static rows by reference, so comparing addresses tells
    // whether it is the rear row. Only that row needs a number: seat 2 gives "rear seat 2", seat
    // -1 "the pilot's seat". Returning a copy there would break this test.
    return &words == &RearSeatWords ? words.name + std::to_string(seat) : words.name;
}

std::string CrewRole(int32_t seat)
{
    return WordsOfSeat(seat).role;
}

// clang-format off
struct TaskWordsRow {
    SimTask     task;
    const char* doing;
};
static const TaskWordsRow TaskWordsTable[] = {
    {SimTask::None,   "under no orders"},
    {SimTask::Drive,  "flying to"},
    {SimTask::Rappel, "rappelling"},
};
// clang-format on

std::string TaskWords(SimTask task)
{
    for (const TaskWordsRow& row : TaskWordsTable)
        if (row.task == task)
            return row.doing;
    // A task without a row in the table gives an empty text, so a new SimTask needs its row there.
    return "";
}

std::string Aboard(const SimEntity& character)
{
    // Vehicle 0 means on foot. The seat is read only when aboard, since a character put out of its
    // seat keeps the old number.
    return character.vehicle
               ? "in vehicle " + std::to_string(character.vehicle) + " seat " + std::to_string(character.seat)
               : "on foot";
}

std::string PlayerDoing(const SimEntity& player, const ModelNames& names)
{
    // Each part brings its own leading comma, so the result can follow another phrase directly and
    // is empty when there is nothing to tell. Tasks other than a rappel are not mentioned.
    std::string text = player.task == SimTask::Rappel ? ", " + TaskWords(SimTask::Rappel) : "";
    for (uint32_t weapon : player.weapons)
        text += ", carrying a " + ModelName(weapon, &names);
    return text;
}

// [SECTION] Counts

std::string CountWord(size_t count)
{
    static const char* const words[] = {"no", "one", "two", "three", "four"};
    // The bound must match the length of the table: 4 gives "four", 5 gives "5".
    return count < 5 ? words[count] : std::to_string(count);
}

std::string Counted(uint64_t count, const char* one, const char* many)
{
    // Zero takes the plural: "0 frames".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// [SECTION] Holds

std::string HoldReason(Hold hold)
{
    // None leaves the switch and gets the empty text below, which callers can take as "not
    // holding".
    switch (hold) {
    case Hold::None: break;
    case Hold::Dead: return "the player's character is dead: the script holds";
    case Hold::Arrested: return "the player is being arrested: the script holds";
    }
    return "";
}
