// Index:
//   [SECTION] Writing a line
//   [SECTION] Reading a line back
#include "sim/outputs/trace_json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/system/system.h"

// [SECTION] Writing a line

std::string TraceJsonLine(const SimCall& call)
{
    // The hash is written even when the operation is unknown and the name is null, because
    // ReadTraceJsonLine finds the operation by hash and never looks at the name.
    std::string line = "{\"frame\":" + std::to_string(call.frame) + ",\"tick\":" + std::to_string(call.time) +
                       ",\"name\":" + (call.operation ? SimJsonString(call.operation->name) : "null") +
                       ",\"hash\":" + SimJsonString(SimFormatHex(call.hash)) + ",\"args\":[";
    // The comma goes before every slot but the first, so a call without slots gives "args":[].
    for (size_t i = 0; i < call.slots.size(); ++i)
        line += (i ? "," : "") + SimFormatSlot(call, i, SimStyle::Json);
    line += "],\"answer\":" + SimFormatAnswer(call, SimStyle::Json);
    // The error key appears only when there is an error. ReadTraceJsonLine does not read it back.
    return line + (call.error.empty() ? "" : ",\"error\":" + SimJsonString(call.error)) + "}";
}

std::string TraceSessionName(const std::string& sessionPath)
{
    return FileNameOf(sessionPath);
}

std::string TraceSessionLine(const std::string& sessionPath)
{
    // ReadTraceSessionLine accepts an object with exactly one member, so another key added here
    // would make it refuse the line.
    return "{\"session\":" + SimJsonString(TraceSessionName(sessionPath)) + "}";
}

std::string TraceKeyLine(uint64_t frame, uint32_t tick, const std::string& key, const char* event)
{
    // The key's name is escaped, but event goes between the quotes as it is, so it must be a plain
    // word such as press.
    return "{\"frame\":" + std::to_string(frame) + ",\"tick\":" + std::to_string(tick) +
           ",\"key\":" + SimJsonString(key) + ",\"event\":\"" + event + "\"}";
}

bool IsTraceKeyLine(const std::string& line)
{
    SimJsonValue object;
    // Only the presence of both names counts, not their types. A line from TraceJsonLine has
    // neither at its top level.
    return SimReadJson(line, &object) && object.type == SimJsonValue::Object && SimJsonMember(object, "key") &&
           SimJsonMember(object, "event");
}

// [SECTION] Reading a line back
//
// JSON as TraceJsonLine writes it: one object of numbers, strings, null, true, false, arrays
// and the {"wrote": N} of out-pointers. Numbers are kept as their text, so that a float reads
// back through strtof to the very bits SimFormatFloat wrote.

bool ReadTraceSessionLine(const std::string& line, std::string* sessionName)
{
    SimJsonValue        object;
    const SimJsonValue* session = nullptr;
    // session is assigned inside the condition, after the checks that make the lookup meaningful.
    // On false, *sessionName keeps its old value.
    if (!SimReadJson(line, &object) || object.type != SimJsonValue::Object || object.names.size() != 1 ||
        !(session = SimJsonMember(object, "session")) || session->type != SimJsonValue::String)
        return false;
    *sessionName = session->text;
    return true;
}

// A line refused for its form or a missing field leaves *call untouched; one refused for an
// argument or the answer leaves it partly filled.
bool ReadTraceJsonLine(const std::string& line, SimCall* call, std::string* problem)
{
    SimJsonValue object;
    if (!SimReadJson(line, &object) || object.type != SimJsonValue::Object) {
        *problem = "not a line of a trace (a JSON object on one line)";
        return false;
    }
    const SimJsonValue* frame = SimJsonMember(object, "frame");
    const SimJsonValue* tick =
        SimJsonMember(object, "tick") ? SimJsonMember(object, "tick") : SimJsonMember(object, "time");
    const SimJsonValue* hash = SimJsonMember(object, "hash");
    const SimJsonValue* args = SimJsonMember(object, "args");
    const SimJsonValue* answer = SimJsonMember(object, "answer");
    if (!frame || !tick || !hash || !args || !answer || args->type != SimJsonValue::Array) {
        *problem = "a trace line needs frame, tick, hash, args and answer";
        return false;
    }
    *call = SimCall{};
    // strtoull gives 0 for text that does not start with a number, and base 16 accepts the 0x
    // prefix of the hash.
    call->frame = std::strtoull(frame->text.c_str(), nullptr, 10);
    call->time = static_cast<uint32_t>(std::strtoull(tick->text.c_str(), nullptr, 10));
    call->hash = std::strtoull(hash->text.c_str(), nullptr, 16);
    call->operation = SimOperationByHash(call->hash);
    const size_t count = args->items.size();
    // The three lists are sized before the loop because readArgument writes through pointers to
    // their elements; index i means the same argument in each.
    call->slots.assign(count, 0);
    call->texts.assign(count, "");
    call->written.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        if (!SimKindOf(SimArgumentKind(call->operation, i))
                 .readArgument(args->items[i], &call->slots[i], &call->texts[i], &call->written[i])) {
            *problem = "argument " + std::to_string(i + 1) + " is not of its operation's kind";
            return false;
        }
    call->answer[0] = call->answer[1] = call->answer[2] = 0;
    // Without a known operation the answer is read as kind None.
    if (!SimKindOf(call->operation ? call->operation->result : SimKind::None).readAnswer(*answer, call->answer)) {
        *problem = "the answer is not of its operation's kind";
        return false;
    }
    return true;
}
