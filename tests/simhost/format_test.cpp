// Slots and answers in words: the one formatter that expected sequences, compare's reports
// and the trace file share, in its plain and its JSON style.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/traced_call.h"

// The plain style is for reading and leaves quotes and line feeds as they are. The JSON style has
// to stay parsable: text is escaped, and what JSON numbers can't carry becomes null or a quoted
// string.
TEST(FormatSlot, EachKindInBothStyles)
{
    // The text slots hold made-up addresses that must not be followed. The words come from the
    // call's texts, where index 1 belongs to slot 1.
    SimCall sound = TracedCall("PlayFrontendSound", {0xFFFFFFFF, 0x7f00, 0x7f10, 0});
    sound.texts[1] = "NAV \"UP\"\n";
    SimCall resolution = TracedCall("GetScreenResolution", {0x7ffc10, 0x7ffc14});
    // Out-pointers print what the host wrote and not the address: slot 1 holds 0x7ffc14 but prints
    // as &720.
    resolution.written = {1280, 720};
    const SimCall scale = TracedCall("SetTextScale", {0, FloatSlot(0.35f)});
    const SimCall nan = TracedCall("SetTextScale", {0, FloatSlot(std::nanf(""))});
    // A 32-bit argument with its upper half set is malformed, so the whole slot is shown in hex
    // instead of a plausible 0.35. The low half, 0x3EB33333, is the bit pattern of 0.35f.
    const SimCall widened = TracedCall("SetTextScale", {0, 0xFFFFFFFF00000000ull | FloatSlot(0.35f)});
    // The same 32 bits as the sound's first slot: -1 there as a signed argument, 4294967295 here
    // as an unsigned one.
    const SimCall font = TracedCall("SetTextFont", {4294967295u});
    SimCall       tooMany = TracedCall("GetPlayerIndex", {7}); // a slot with no kind, which the host reported

    // The rows hold references to the calls above, so those must be named variables that outlive
    // the table.
    struct Case {
        const char*    what;
        const SimCall& call;
        size_t         slot;
        const char *   plain, *json;
    } cases[] = {
        {"signed", sound, 0, "-1", "-1"},
        {"text", sound, 1, "\"NAV \"UP\"\n\"", "\"NAV \\\"UP\\\"\\n\""},
        {"unsigned", font, 0, "4294967295", "4294967295"},
        {"float", scale, 1, "0.35", "0.35"},
        {"no number", nan, 1, "nan", "null"},
        {"upper half set", widened, 1, "0xFFFFFFFF3EB33333", "\"0xFFFFFFFF3EB33333\""},
        {"out-pointer", resolution, 1, "&720", "{\"wrote\":720}"},
        {"past the arguments", tooMany, 0, "0x0000000000000007", "\"0x0000000000000007\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.plain, SimFormatSlot(c.call, c.slot, SimStyle::Plain));
        EXPECT_EQ(c.json, SimFormatSlot(c.call, c.slot, SimStyle::Json));
    }
    EXPECT_EQ("GetScreenResolution(&1280, &720)", SimFormatCall(resolution));
}

TEST(FormatAnswer, EachResultKindInBothStyles)
{
    // Seven zero arguments are enough, since only the answer is formatted here.
    SimCall vehicle = TracedCall("CreateVehicle", {0, 0, 0, 0, 0, 0, 0});
    vehicle.answer[0] = 0xCDCDCDCDFFFFFFFFull; // the upper half is not the answer's
    SimCall exists = TracedCall("BlipExists", {1});
    // Zero in the low half means false. Testing all 64 bits would read the filler above it as
    // true.
    exists.answer[0] = 0xCDCDCDCD00000000ull;
    SimCall height = TracedCall("GetTextScaleHeight", {0, 0});
    // JSON has no literal for infinity or NaN, so the JSON style writes null where the plain style
    // writes "inf".
    height.answer[0] = FloatSlot(std::numeric_limits<float>::infinity());
    SimCall coords = TracedCall("GetBlipCoords", {1});
    // A position fills three slots, each with a float in its low half and here with filler above
    // it, so each slot has to be narrowed on its own.
    coords.answer[0] = 0x5EEDFACE00000000ull | FloatSlot(-1203.0f);
    coords.answer[1] = 0x5EEDFACE00000000ull | FloatSlot(344.58f);
    coords.answer[2] = 0x5EEDFACE00000000ull | FloatSlot(31.0f);
    const SimCall none = TracedCall("RequestModel", {1});

    struct Case {
        const char*    what;
        const SimCall& call;
        const char *   plain, *json;
    } cases[] = {
        {"signed", vehicle, "-1", "-1"},
        {"boolean", exists, "false", "false"},
        {"float that is no number", height, "inf", "null"},
        {"position", coords, "(-1203, 344.58, 31)", "[-1203,344.58,31]"},
        {"none", none, "", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.plain, SimFormatAnswer(c.call, SimStyle::Plain));
        EXPECT_EQ(c.json, SimFormatAnswer(c.call, SimStyle::Json));
    }
}

TEST(FormatFloat, ShortestTextThatReadsBackAndNoExponentWhereAvoidable)
{
    // The values include ones a short decimal can easily spoil: 1/3 has no finite decimal, and
    // 16777217 isn't a float at all but becomes 16777216 when the literal is read.
    for (const float value : {0.00278f, 1.0f / 3.0f, 16777217.0f, -0.0f, 1e-7f, 123456789.0f}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(value, std::strtof(SimFormatFloat(value).c_str(), nullptr));
    }
    // Where the shortest text would need an exponent, the digits are written out.
    EXPECT_EQ("1000000", SimFormatFloat(1e6f));
    EXPECT_EQ("0.0001", SimFormatFloat(1e-4f));
    // Floats of this size are 8 apart, so the literal is stored as 123456792. The digits written
    // out are those of the stored value.
    EXPECT_EQ("123456792", SimFormatFloat(123456789.0f));
    // From some size on the exponent stays: 1e10 is not written out, while 1e6 above is.
    EXPECT_EQ("1e+10", SimFormatFloat(1e10f));
    EXPECT_EQ("\"\\u0001\\t\"", SimJsonString("\x01\t"));
}

TEST(Catalogue, LookupsAndKinds)
{
    // The lookups by name, by hash and by SimOp must lead to the same catalogue row. The addresses
    // are compared, so an equal copy would not pass.
    const SimOperation* drive = SimFindOperation("TaskDriveToCoord");
    ASSERT_NE(nullptr, drive);
    EXPECT_EQ(drive, SimOperationByHash(0xE2A2AA2F659D77A7));
    EXPECT_EQ(drive, &SimOperationOf(SimOp::TaskDriveToCoord));
    EXPECT_EQ(nullptr, SimOperationByHash(0x12345678));
    EXPECT_EQ(SimKind::Signed, SimArgumentKind(drive, 0));
    // Index 10 is the last of this operation's eleven arguments. Index 11 and a null operation
    // both give Unknown, so a caller may ask without checking first.
    EXPECT_EQ(SimKind::Float, SimArgumentKind(drive, 10));
    EXPECT_EQ(SimKind::Unknown, SimArgumentKind(drive, 11));
    EXPECT_EQ(SimKind::Unknown, SimArgumentKind(nullptr, 0));
    // The slot counts tell how much of an answer has meaning: three floats for a position, one
    // slot for a boolean and nothing for an operation without a result.
    EXPECT_EQ(3, SimResultSlots(SimKind::Position));
    EXPECT_EQ(1, SimResultSlots(SimKind::Bool));
    EXPECT_EQ(0, SimResultSlots(SimKind::None));
    // Every kind has a row of its own; a letter that is no kind falls to Unknown's.
    for (const SimKind kind : {SimKind::Signed, SimKind::Unsigned, SimKind::Float, SimKind::OutPointer, SimKind::Text,
                               SimKind::Bool, SimKind::Position, SimKind::None, SimKind::Unknown})
        EXPECT_EQ(static_cast<char>(kind), static_cast<char>(SimKindOf(kind).kind));
    EXPECT_EQ(SimKind::Unknown, SimKindOf(static_cast<SimKind>('x')).kind);
    for (const SimOperation& operation : SimCatalogue()) {
        SCOPED_TRACE(operation.name);
        EXPECT_NE(nullptr, operation.answer);
        // Arguments may use only these five kind letters. The loop ends before the terminating
        // zero, which strchr would otherwise find in any string.
        for (const char* kind = operation.arguments; *kind; ++kind)
            EXPECT_NE(nullptr, std::strchr("iufps", *kind)) << "argument kind " << *kind;
    }
}
