// The kinds of host operations' slots, one row each: everything the host, the trace, expect,
// compare and the wine bridge need to know about a kind is in its row, so that none of them
// switches on the kind itself.
//
// Index:
//   [SECTION] Arguments in words
//   [SECTION] Answers in words
//   [SECTION] Read back from a trace
//   [SECTION] Read from what a session author types
//   [SECTION] The table
//   [SECTION] Slots, answers and calls in words, by their kinds
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "simhost/simhost.h"

// [SECTION] Arguments in words

static std::string Float(float value, SimStyle style)
{
    return style == SimStyle::Plain || std::isfinite(value) ? SimFormatFloat(value) : "null";
}

static std::string Raw(uint64_t slot, SimStyle style)
{
    return style == SimStyle::Plain ? SimFormatHex(slot) : SimJsonString(SimFormatHex(slot));
}

static std::string SignedArgument(const SimCall& call, size_t i, SimStyle)
{
    return std::to_string(SimSlotSigned(call.slots[i]));
}

static std::string UnsignedArgument(const SimCall& call, size_t i, SimStyle)
{
    return std::to_string(static_cast<uint32_t>(call.slots[i]));
}

static std::string FloatArgument(const SimCall& call, size_t i, SimStyle style)
{
    return Float(SimSlotFloat(call.slots[i]), style);
}

static std::string TextArgument(const SimCall& call, size_t i, SimStyle style)
{
    const std::string text = i < call.texts.size() ? call.texts[i] : "";
    return style == SimStyle::Plain ? '"' + text + '"' : SimJsonString(text);
}

// What the host wrote there, which is all the host's side of an out-pointer says.
static std::string WrittenArgument(const SimCall& call, size_t i, SimStyle style)
{
    const std::string written = i < call.written.size() ? std::to_string(call.written[i]) : "null";
    return style == SimStyle::Plain ? "&" + written : "{\"wrote\":" + written + "}";
}

// A kind that no argument has: its slot as it is.
static std::string RawArgument(const SimCall& call, size_t i, SimStyle style)
{
    return Raw(call.slots[i], style);
}

// [SECTION] Answers in words

static std::string SignedAnswer(const SimCall& call, SimStyle)
{
    return std::to_string(SimSlotSigned(call.answer[0]));
}

static std::string BoolAnswer(const SimCall& call, SimStyle)
{
    return static_cast<uint32_t>(call.answer[0]) != 0 ? "true" : "false";
}

static std::string FloatAnswer(const SimCall& call, SimStyle style)
{
    return Float(SimSlotFloat(call.answer[0]), style);
}

static std::string PositionAnswer(const SimCall& call, SimStyle style)
{
    const auto coordinate = [&](int i) { return Float(SimSlotFloat(call.answer[i]), style); };
    return style == SimStyle::Plain ? "(" + coordinate(0) + ", " + coordinate(1) + ", " + coordinate(2) + ")"
                                    : "[" + coordinate(0) + "," + coordinate(1) + "," + coordinate(2) + "]";
}

// A kind the plugin reads nothing of.
static std::string NoAnswer(const SimCall&, SimStyle style)
{
    return style == SimStyle::Plain ? "" : "null";
}

// [SECTION] Read back from a trace

// A slot that broke its kind is kept raw, as a "0x..." string, whatever its kind.
static bool ReadRaw(const SimJsonValue& value, uint64_t* slot)
{
    *slot = std::strtoull(value.text.c_str(), nullptr, 16);
    return value.type == SimJsonValue::String && value.text.rfind("0x", 0) == 0;
}

// A number's or a float's slot, as arguments and answers alike hold them.
static bool NumberSlot(const SimJsonValue& value, uint64_t* slot)
{
    if (value.type == SimJsonValue::String)
        return ReadRaw(value, slot);
    *slot = static_cast<uint32_t>(std::strtoll(value.text.c_str(), nullptr, 10));
    return value.type == SimJsonValue::Number;
}

static bool FloatSlot(const SimJsonValue& value, uint64_t* slot)
{
    if (value.type == SimJsonValue::String)
        return ReadRaw(value, slot);
    // A float that is no number is written as null: any such float reads back as one.
    const float number = value.type == SimJsonValue::Null ? std::nanf("") : std::strtof(value.text.c_str(), nullptr);
    uint32_t    bits;
    std::memcpy(&bits, &number, sizeof bits);
    *slot = bits;
    return value.type == SimJsonValue::Number || value.type == SimJsonValue::Null;
}

static bool ReadNumber(const SimJsonValue& value, uint64_t* slot, std::string*, int32_t*)
{
    return NumberSlot(value, slot);
}

static bool ReadFloat(const SimJsonValue& value, uint64_t* slot, std::string*, int32_t*)
{
    return FloatSlot(value, slot);
}

static bool ReadText(const SimJsonValue& value, uint64_t*, std::string* text, int32_t*)
{
    *text = value.text;
    return value.type == SimJsonValue::String;
}

static bool ReadWritten(const SimJsonValue& value, uint64_t* slot, std::string*, int32_t* written)
{
    if (value.type == SimJsonValue::String)
        return ReadRaw(value, slot);
    const SimJsonValue* wrote = SimJsonMember(value, "wrote");
    *written = wrote ? static_cast<int32_t>(std::strtoll(wrote->text.c_str(), nullptr, 10)) : 0;
    return wrote != nullptr;
}

static bool ReadRawOnly(const SimJsonValue& value, uint64_t* slot, std::string*, int32_t*)
{
    return value.type == SimJsonValue::String && ReadRaw(value, slot);
}

static bool ReadSignedAnswer(const SimJsonValue& value, uint64_t answer[3])
{
    return NumberSlot(value, &answer[0]);
}

static bool ReadFloatAnswer(const SimJsonValue& value, uint64_t answer[3])
{
    return FloatSlot(value, &answer[0]);
}

static bool ReadBoolAnswer(const SimJsonValue& value, uint64_t answer[3])
{
    answer[0] = value.truth ? 1 : 0;
    return value.type == SimJsonValue::Bool;
}

static bool ReadPositionAnswer(const SimJsonValue& value, uint64_t answer[3])
{
    for (size_t i = 0; i < 3 && i < value.items.size(); ++i)
        FloatSlot(value.items[i], &answer[i]);
    return value.type == SimJsonValue::Array && value.items.size() == 3;
}

static bool ReadNoAnswer(const SimJsonValue& value, uint64_t[3])
{
    return value.type == SimJsonValue::Null;
}

// [SECTION] Read from what a session author types
//
// To the plain style: floats by their shortest form (30.0 is 30), whole numbers in decimal
// (0x1517D4D9 is 353883353 for a signed slot), texts quoted, out-pointers as &VALUE.

static bool TypedFloat(const SimTypedArgument& typed, std::string* plain)
{
    const std::string& given = typed.word;
    char*              end = nullptr;
    errno = 0;
    const float value = std::strtof(given.c_str(), &end);
    if (given.empty() || *end != '\0' || errno == ERANGE)
        return false;
    *plain = SimFormatFloat(value);
    return true;
}

static bool TypedWhole(const SimTypedArgument& typed, long long* value)
{
    const std::string& given = typed.word;
    char*              end = nullptr;
    errno = 0;
    *value = std::strtoll(given.c_str(), &end, 0);
    return !given.empty() && *end == '\0' && errno != ERANGE && *value >= INT32_MIN && *value <= UINT32_MAX;
}

static bool TypedSigned(const SimTypedArgument& typed, std::string* plain)
{
    long long value = 0;
    if (!TypedWhole(typed, &value))
        return false;
    *plain = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return true;
}

static bool TypedUnsigned(const SimTypedArgument& typed, std::string* plain)
{
    long long value = 0;
    if (!TypedWhole(typed, &value))
        return false;
    *plain = std::to_string(static_cast<uint32_t>(value));
    return true;
}

static bool TypedText(const SimTypedArgument& typed, std::string* plain)
{
    if (!typed.quoted)
        return false;
    *plain = '"' + typed.text + '"';
    return true;
}

static bool TypedWritten(const SimTypedArgument& typed, std::string* plain)
{
    const std::string& given = typed.word;
    if (given.empty() || given[0] != '&')
        return false;
    const std::string value = given.substr(1);
    if (value == "_" || value == "*") {
        *plain = "&_";
        return true;
    }
    char*           end = nullptr;
    const long long written = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || written < INT32_MIN || written > INT32_MAX)
        return false;
    *plain = "&" + std::to_string(written);
    return true;
}

// A kind that no argument has.
static bool TypedNone(const SimTypedArgument&, std::string*)
{
    return false;
}

// [SECTION] The table

// clang-format off
static const SimKindInfo Kinds[] = {
    // kind               words              narrow result carry              argument          answer          read back     answer back         typed          refusal
    {SimKind::Signed,     "signed number",   true,  1, SimCarry::Value,   SignedArgument,   SignedAnswer,   ReadNumber,   ReadSignedAnswer,   TypedSigned,   nullptr},
    {SimKind::Unsigned,   "unsigned number", true,  0, SimCarry::Value,   UnsignedArgument, NoAnswer,       ReadNumber,   ReadNoAnswer,       TypedUnsigned, nullptr},
    {SimKind::Float,      "float",           true,  1, SimCarry::Value,   FloatArgument,    FloatAnswer,    ReadFloat,    ReadFloatAnswer,    TypedFloat,    nullptr},
    {SimKind::OutPointer, "out-pointer",     false, 0, SimCarry::Integer, WrittenArgument,  NoAnswer,       ReadWritten,  ReadNoAnswer,       TypedWritten,
     "an out-pointer shows what the host wrote there, as &VALUE or &_: not "},
    {SimKind::Text,       "text",            false, 0, SimCarry::Text,    TextArgument,     NoAnswer,       ReadText,     ReadNoAnswer,       TypedText,
     "a text argument is quoted: not "},
    {SimKind::Bool,       "truth value",     false, 1, SimCarry::Value,   RawArgument,      BoolAnswer,     ReadRawOnly,  ReadBoolAnswer,     TypedNone,     nullptr},
    {SimKind::Position,   "position",        false, 3, SimCarry::Value,   RawArgument,      PositionAnswer, ReadRawOnly,  ReadPositionAnswer, TypedNone,     nullptr},
    {SimKind::None,       "nothing",         false, 0, SimCarry::Value,   RawArgument,      NoAnswer,       ReadRawOnly,  ReadNoAnswer,       TypedNone,     nullptr},
    {SimKind::Unknown,    "slot",            false, 0, SimCarry::Value,   RawArgument,      NoAnswer,       ReadRawOnly,  ReadNoAnswer,       TypedNone,     nullptr},
};
// clang-format on

const SimKindInfo& SimKindOf(SimKind kind)
{
    for (const SimKindInfo& info : Kinds)
        if (info.kind == kind)
            return info;
    return Kinds[sizeof Kinds / sizeof Kinds[0] - 1];
}

// [SECTION] Slots, answers and calls in words, by their kinds

std::string SimFormatSlot(const SimCall& call, size_t i, SimStyle style)
{
    const uint64_t slot = call.slots[i];
    const SimKind  kind = SimArgumentKind(call.operation, i);
    if (SimBreaksKind(kind, slot))
        return Raw(slot, style);
    return SimKindOf(kind).formatArgument(call, i, style);
}

std::string SimFormatAnswer(const SimCall& call, SimStyle style)
{
    return SimKindOf(call.operation ? call.operation->result : SimKind::None).formatAnswer(call, style);
}

int SimResultSlots(SimKind result)
{
    return SimKindOf(result).resultSlots;
}

std::string SimFormatCall(const SimCall& call)
{
    std::string text = call.operation ? call.operation->name : SimFormatHex(call.hash);
    text += '(';
    for (size_t i = 0; i < call.slots.size(); ++i)
        text += (i ? ", " : "") + SimFormatSlot(call, i, SimStyle::Plain);
    return text + ')';
}

bool SimBreaksKind(SimKind kind, uint64_t slot)
{
    return SimKindOf(kind).narrow && (slot >> 32) != 0;
}
