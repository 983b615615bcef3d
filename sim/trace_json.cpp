// Index:
//   [SECTION] Writing a line
//   [SECTION] Reading a line back
#include "sim/trace_json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// [SECTION] Writing a line

std::string TraceJsonLine(const SimCall& call)
{
    // An operation the host does not know has no name and is written as null. The hash is what
    // ReadTraceJsonLine finds the operation by; it never reads the name.
    std::string line = "{\"frame\":" + std::to_string(call.frame) + ",\"tick\":" + std::to_string(call.time) +
                       ",\"name\":" + (call.operation ? SimJsonString(call.operation->name) : "null") +
                       ",\"hash\":" + SimJsonString(SimFormatHex(call.hash)) + ",\"args\":[";
    for (size_t i = 0; i < call.slots.size(); ++i)
        line += (i ? "," : "") + SimFormatSlot(call, i, SimStyle::Json);
    line += "],\"answer\":" + SimFormatAnswer(call, SimStyle::Json);
    // The error member appears only when there is one, and ReadTraceJsonLine does not read it
    // back.
    return line + (call.error.empty() ? "" : ",\"error\":" + SimJsonString(call.error)) + "}";
}

// [SECTION] Reading a line back
//
// JSON as TraceJsonLine writes it: one object of numbers, strings, null, true, false, arrays
// and the {"wrote": N} of out-pointers. Numbers are kept as their text, so that a float reads
// back through strtof to the very bits SimFormatFloat wrote.

struct JsonValue {
    // Null is the starting type, which is why the "null" branch of JsonReader::Value has nothing
    // to set.
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string                                    text; // a number's text, a string's bytes
    bool                                           truth = false;
    std::vector<JsonValue>                         items;
    // Kept in the order read, repeated keys included; Member finds the first.
    std::vector<std::pair<std::string, JsonValue>> members;
};

// A recursive-descent reader over one line. It holds a reference, so the string must outlive it.
// Once good turns false it stays false, and the loops stop on it, so callers need check it only at
// the end.
struct JsonReader {
    const std::string& text;
    size_t             at = 0;
    bool               good = true;

    // A newline is not skipped, so a line must come without its own; a '\r' left from a CRLF
    // ending does no harm.
    void Space()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
    }
    // Skips blanks first, and leaves them skipped even when c is not there.
    bool Take(char c)
    {
        Space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Skips no blanks and needs at to be within the text, both of which Value sees to. What
    // follows the word is left for the caller to reject: in "nullx" the 'x' fails the next Take or
    // the check for the line's end.
    bool Word(const char* word)
    {
        const size_t length = std::strlen(word);
        if (text.compare(at, length, word) != 0)
            return false;
        at += length;
        return true;
    }
    // Called with the opening quote already taken; takes the closing one, and a string that runs
    // to the end of the line turns good false.
    std::string String()
    {
        std::string out;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (c == '\\' && at < text.size()) {
                const char e = text[at++];
                // An escape not named here stands for its own character, which covers \" and \\.
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                if (e == 'u' && at + 4 <= text.size()) {
                    // Only control bytes are written this way; the rest of UTF-8 passes whole.
                    c = static_cast<char>(std::strtoul(text.substr(at, 4).c_str(), nullptr, 16));
                    at += 4;
                }
            }
            out += c;
        }
        good = good && Take('"');
        return out;
    }
    JsonValue Value(int depth = 0)
    {
        JsonValue value;
        Space();
        // The limit bounds the recursion on hostile or broken nesting. A trace line needs little
        // of it: the object is depth 0, args 1, an out-pointer's object 2 and its number 3.
        if (depth > 8 || at >= text.size()) {
            good = false;
        } else if (Take('"')) {
            value.type = JsonValue::String;
            value.text = String();
        } else if (Take('[')) {
            value.type = JsonValue::Array;
            // An empty array is caught before the loop, since Value would find no value at ']' and
            // fail the line.
            if (!Take(']')) {
                do
                    value.items.push_back(Value(depth + 1));
                while (good && Take(','));
                good = good && Take(']');
            }
        } else if (Take('{')) {
            value.type = JsonValue::Object;
            if (!Take('}')) {
                do {
                    good = good && Take('"');
                    const std::string key = String();
                    good = good && Take(':');
                    value.members.emplace_back(key, Value(depth + 1));
                } while (good && Take(','));
                good = good && Take('}');
            }
        } else if (Word("null")) {
        } else if (Word("true")) {
            value.type = JsonValue::Bool;
            value.truth = true;
        } else if (Word("false")) {
            value.type = JsonValue::Bool;
        } else {
            value.type = JsonValue::Number;
            // strchr also finds the terminating zero of its list, so a zero byte in the line must
            // be ruled out first or it would pass as part of a number.
            while (at < text.size() && text[at] != '\0' && std::strchr("+-.0123456789eE", text[at]))
                value.text += text[at++];
            // No number characters at all means that no kind of value starts here.
            good = good && !value.text.empty();
        }
        return value;
    }
};

// The pointer is into object and lives no longer than it does. A value that is not an object has
// no members and gives null.
static const JsonValue* Member(const JsonValue& object, const char* key)
{
    for (const auto& [name, value] : object.members)
        if (name == key)
            return &value;
    return nullptr;
}

// One slot of the given kind from its JSON value; false when the value is no such slot.
static bool SlotOf(const JsonValue& value, SimKind kind, uint64_t* slot, std::string* text, int32_t* written)
{
    if (value.type == JsonValue::String && kind != SimKind::Text) {
        // A slot that broke its kind, kept raw.
        *slot = std::strtoull(value.text.c_str(), nullptr, 16);
        // The raw form must start with "0x". It keeps all 64 bits: "0x100000005" comes back with
        // its upper half set, which the number path below would drop.
        return value.text.rfind("0x", 0) == 0;
    }
    switch (kind) {
    // Both kinds go through 64 bits and then 32, leaving the upper half clear: -1 becomes
    // 0xFFFFFFFF, and 4294967295 gives the same slot.
    case SimKind::Signed:
    case SimKind::Unsigned:
        *slot = static_cast<uint32_t>(std::strtoll(value.text.c_str(), nullptr, 10));
        return value.type == JsonValue::Number;
    case SimKind::Float: {
        // A float that is no number is written as null: any such float reads back as one.
        const float number = value.type == JsonValue::Null ? std::nanf("") : std::strtof(value.text.c_str(), nullptr);
        uint32_t    bits;
        // The slot holds the float's bit pattern, not its value converted: 1 is stored as
        // 0x3F800000.
        std::memcpy(&bits, &number, sizeof bits);
        *slot = bits;
        return value.type == JsonValue::Number || value.type == JsonValue::Null;
    }
    // A text goes into texts alone; its slot keeps the 0 it was given by ReadTraceJsonLine.
    case SimKind::Text: *text = value.text; return value.type == JsonValue::String;
    case SimKind::OutPointer: {
        const JsonValue* wrote = Member(value, "wrote");
        *written = wrote ? static_cast<int32_t>(std::strtoll(wrote->text.c_str(), nullptr, 10)) : 0;
        return wrote != nullptr;
    }
    default: return false;
    }
}

static bool AnswerOf(const JsonValue& value, SimKind result, uint64_t answer[3])
{
    // Cleared first, so that the parts a result does not use are zero.
    answer[0] = answer[1] = answer[2] = 0;
    switch (result) {
    case SimKind::Signed:
    case SimKind::Float: {
        std::string text;
        int32_t     written = 0;
        return SlotOf(value, result, &answer[0], &text, &written);
    }
    case SimKind::Bool: answer[0] = value.truth ? 1 : 0; return value.type == JsonValue::Bool;
    case SimKind::Position:
        // Bounded by 3 because answer has room for no more; the count itself is checked after the
        // loop.
        for (size_t i = 0; i < 3 && i < value.items.size(); ++i) {
            std::string text;
            int32_t     written = 0;
            SlotOf(value.items[i], SimKind::Float, &answer[i], &text, &written);
        }
        return value.type == JsonValue::Array && value.items.size() == 3;
    // For the kinds not listed above, null is the only answer accepted.
    default: return value.type == JsonValue::Null;
    }
}

// Reads one line into *call, or returns false with the reason in *problem. A line that is no JSON
// object or lacks a member leaves *call untouched; one that fails at an argument or the answer
// leaves it partly filled.
bool ReadTraceJsonLine(const std::string& line, SimCall* call, std::string* problem)
{
    JsonReader      reader{line};
    const JsonValue object = reader.Value();
    reader.Space();
    // The reader must have reached the line's end, so a second object or stray text after the
    // first is refused.
    if (!reader.good || reader.at != line.size() || object.type != JsonValue::Object) {
        *problem = "not a line of a trace (a JSON object on one line)";
        return false;
    }
    const JsonValue* frame = Member(object, "frame");
    // The time is accepted under either key, "tick" winning when both are there.
    const JsonValue* tick = Member(object, "tick") ? Member(object, "tick") : Member(object, "time");
    const JsonValue* hash = Member(object, "hash");
    const JsonValue* args = Member(object, "args");
    const JsonValue* answer = Member(object, "answer");
    if (!frame || !tick || !hash || !args || !answer || args->type != JsonValue::Array) {
        *problem = "a trace line needs frame, tick, hash, args and answer";
        return false;
    }
    *call = SimCall{};
    call->frame = std::strtoull(frame->text.c_str(), nullptr, 10);
    call->time = static_cast<uint32_t>(std::strtoull(tick->text.c_str(), nullptr, 10));
    call->hash = std::strtoull(hash->text.c_str(), nullptr, 16);
    // Null for a hash that names no operation; the answer is then read as kind None and must be
    // null.
    call->operation = SimOperationByHash(call->hash);
    const size_t count = args->items.size();
    // The three lists run parallel to args. SlotOf fills only what an argument's kind uses, so the
    // others must already hold 0 or "".
    call->slots.assign(count, 0);
    call->texts.assign(count, "");
    call->written.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        if (!SlotOf(args->items[i], SimArgumentKind(call->operation, i), &call->slots[i], &call->texts[i],
                    &call->written[i])) {
            *problem = "argument " + std::to_string(i + 1) + " is not of its operation's kind";
            return false;
        }
    if (!AnswerOf(*answer, call->operation ? call->operation->result : SimKind::None, call->answer)) {
        *problem = "the answer is not of its operation's kind";
        return false;
    }
    return true;
}
