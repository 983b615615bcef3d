/*
 * Turns recorded host calls into text, either one call with its answer or the first difference
 * between two calls. Call texts and arguments go through a printable, shortened copy, so the
 * record itself is never changed, while comparisons are made on the full values.
 */
#include "sim/outputs/operation_words.h"

#include "sim/basics/utf8.h"

// Texts as a terminal can show them, and not too long.
static SimCall Shown(const SimCall& call)
{
    SimCall shown = call;
    for (std::string& text : shown.texts)
        text = Printable(text, 60);
    return shown;
}

static std::string Argument(const SimCall& call, size_t i)
{
    return SimFormatSlot(Shown(call), i, SimStyle::Plain);
}

static std::string Answer(const SimCall& call)
{
    return SimFormatAnswer(call, SimStyle::Plain);
}

std::string DescribeOperation(const SimCall& call)
{
    const std::string text = SimFormatCall(Shown(call));
    const std::string answer = Answer(call);
    return answer.empty() ? text : text + " -> " + answer;
}

// Checks run from the operation to the argument count to the arguments, as arguments can only be
// paired once the counts agree. It relies on texts and written having an entry for each slot.
std::string HowTheyDiffer(const SimCall& a, const SimCall& b)
{
    if (a.hash != b.hash)
        return "the operation: " + std::string(a.operation ? a.operation->name : SimFormatHex(a.hash)) + " against " +
               (b.operation ? b.operation->name : SimFormatHex(b.hash));
    if (a.slots.size() != b.slots.size())
        return "the number of arguments: " + std::to_string(a.slots.size()) + " against " +
               std::to_string(b.slots.size());
    for (size_t i = 0; i < a.slots.size(); ++i)
        if (a.slots[i] != b.slots[i] || a.texts[i] != b.texts[i] || a.written[i] != b.written[i])
            return "argument " + std::to_string(i + 1) + ": " + Argument(a, i) + " against " + Argument(b, i);
    // Reached when all else is equal, so two identical calls would also be told apart by their
    // answers here.
    return "the answer: " + Answer(a) + " against " + Answer(b);
}
