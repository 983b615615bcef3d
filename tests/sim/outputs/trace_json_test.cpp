// The JSON Lines trace: each kind of argument and answer written as it was, and texts escaped.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/commands/compare.h"
#include "sim/outputs/operation_words.h"
#include "sim/outputs/trace_json.h"
#include "tests/support/traced_call.h"

// Builds recorded calls by hand, compares the JSON line written for each with the exact expected
// text, then parses that text and checks that both calls look the same to the host. Call supplies
// the name, slots, texts and a fixed frame and time; the test then sets answers, written values or
// an error where a case needs them. Unused bits hold junk on purpose, so a writer that let them
// through would change the line.
static SimCall Call(const char* name, std::vector<uint64_t> slots, std::vector<std::string> texts = {})
{
    SimCall call = TracedCall(name, std::move(slots));
    call.frame = 12;
    call.time = 60200;
    // The copy overwrites entries and adds none, so call.texts must already hold at least as many
    // as are passed.
    std::copy(texts.begin(), texts.end(), call.texts.begin());
    return call;
}

TEST(TraceJson, ArgumentsAndAnswersByKind)
{
    // Both slots are addresses the host writes through. The line shows the values written there,
    // not the addresses, and the filler in answer[0] must come out as null.
    SimCall resolution = Call("GetScreenResolution", {0x7ffc1000, 0x7ffc1004});
    resolution.written = {1920, 1080};
    resolution.answer[0] = 0xCDCDCDCDCDCDCDCDull;

    // Whole numbers are written as signed 32-bit values, so 0x9D0450CA becomes -1660661558. Floats
    // take a short form that still reads back the same: -0.1, and 81 without a decimal point.
    SimCall drive =
        Call("TaskDriveToCoord", {0x201, 0x200, FloatSlot(1500.75f), FloatSlot(-0.1f), FloatSlot(81.0f),
                                  FloatSlot(30.0f), 1, 0x9D0450CA, 786603, FloatSlot(-1.0f), FloatSlot(-1.0f)});
    SimCall vehicle = Call("CreateVehicle", {0x1517D4D9, FloatSlot(1), FloatSlot(2), FloatSlot(3), 0, 0, 1});
    vehicle.answer[0] = 0xCDCDCDCD00000200ull; // the upper half is not the answer's
    SimCall dead = Call("IsEntityDead", {0x101});
    dead.answer[0] = 0xCDCDCDCD00000001ull;
    // A vector answer fills three slots with one float in the lower half of each; the junk above
    // each float must be ignored.
    SimCall offset = Call("GetOffsetInWorldCoords", {0x101, 0, FloatSlot(5), 0});
    offset.answer[0] = 0x5EEDFACE00000000ull | FloatSlot(-1203.0f);
    offset.answer[1] = 0x5EEDFACE00000000ull | FloatSlot(344.58f);
    offset.answer[2] = 0x5EEDFACE00000000ull | FloatSlot(31.0f);
    SimCall height = Call("GetTextScaleHeight", {FloatSlot(0.35f), 0});
    height.answer[0] = FloatSlot(0.021875f);
    // Slots 1 and 2 are not null, so their texts are written in their place, while the last slot
    // is null and is written as 0. The quote, backslash and newline are escaped; 集 stays as it is.
    SimCall sound = Call("PlayFrontendSound", {0xFFFFFFFF, 1, 2, 0}, {"", "NAV \"UP\"\\DOWN\n", "集", ""});
    // Cut to 32 bits this slot would read as -1 and hide the error, so it is written whole as a
    // hex string.
    SimCall broken = Call("SetTextFont", {0xFFFFFFFFFFFFFFFFull});
    broken.error = "SetTextFont: argument 1 has its upper 32 bits set: 0xFFFFFFFFFFFFFFFF";
    // Built without Call because there is no operation to look up. With no argument kinds known,
    // the slot is written as hex and the name as null; texts and written are sized to match the
    // one slot.
    SimCall unknown{};
    unknown.frame = 12;
    unknown.time = 60200;
    unknown.hash = 0x12345678;
    unknown.slots = {7};
    unknown.texts.resize(1);
    unknown.written.resize(1);
    unknown.error = "nativeInit: unknown host operation 0x0000000012345678";

    struct Case {
        const SimCall* call;
        const char*    json;
    } cases[] = {
        {&resolution, "{\"frame\":12,\"tick\":60200,\"name\":\"GetScreenResolution\",\"hash\":\"0x888D57E407E63624\","
                      "\"args\":[{\"wrote\":1920},{\"wrote\":1080}],\"answer\":null}"},
        {&drive, "{\"frame\":12,\"tick\":60200,\"name\":\"TaskDriveToCoord\",\"hash\":\"0xE2A2AA2F659D77A7\","
                 "\"args\":[513,512,1500.75,-0.1,81,30,1,-1660661558,786603,-1,-1],\"answer\":null}"},
        {&vehicle, "{\"frame\":12,\"tick\":60200,\"name\":\"CreateVehicle\",\"hash\":\"0xAF35D0D2583051B0\","
                   "\"args\":[353883353,1,2,3,0,0,1],\"answer\":512}"},
        {&dead, "{\"frame\":12,\"tick\":60200,\"name\":\"IsEntityDead\",\"hash\":\"0x5F9532F3B5CC2551\","
                "\"args\":[257],\"answer\":true}"},
        {&offset, "{\"frame\":12,\"tick\":60200,\"name\":\"GetOffsetInWorldCoords\",\"hash\":\"0x1899F328B0E12848\","
                  "\"args\":[257,0,5,0],\"answer\":[-1203,344.58,31]}"},
        {&height, "{\"frame\":12,\"tick\":60200,\"name\":\"GetTextScaleHeight\",\"hash\":\"0xDB88A37483346780\","
                  "\"args\":[0.35,0],\"answer\":0.021875}"},
        {&sound, "{\"frame\":12,\"tick\":60200,\"name\":\"PlayFrontendSound\",\"hash\":\"0x67C540AA08E4A6F5\","
                 "\"args\":[-1,\"NAV \\\"UP\\\"\\\\DOWN\\n\",\"集\",0],\"answer\":null}"},
        {&broken, "{\"frame\":12,\"tick\":60200,\"name\":\"SetTextFont\",\"hash\":\"0x66E0276CC5F6B9DA\","
                  "\"args\":[\"0xFFFFFFFFFFFFFFFF\"],\"answer\":null,"
                  "\"error\":\"SetTextFont: argument 1 has its upper 32 bits set: 0xFFFFFFFFFFFFFFFF\"}"},
        {&unknown, "{\"frame\":12,\"tick\":60200,\"name\":null,\"hash\":\"0x0000000012345678\","
                   "\"args\":[\"0x0000000000000007\"],\"answer\":null,"
                   "\"error\":\"nativeInit: unknown host operation 0x0000000012345678\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call->operation ? c.call->operation->name : "an unknown operation");
        EXPECT_EQ(c.json, TraceJsonLine(*c.call));
        // And read back, as compare reads a golden trace: the same to the host.
        SimCall     read;
        std::string problem;
        ASSERT_TRUE(ReadTraceJsonLine(c.json, &read, &problem)) << problem;
        // The raw calls can differ: CreateVehicle's answer is 0xCDCDCDCD00000200, but its line
        // keeps only 512. SeenByHost reduces both sides to what the host can tell apart before
        // they are compared.
        EXPECT_TRUE(SameToHost(SeenByHost(*c.call), SeenByHost(read)))
            << HowTheyDiffer(SeenByHost(*c.call), SeenByHost(read));
        EXPECT_EQ(12u, read.frame);
        EXPECT_EQ(60200u, read.time);
    }
}
