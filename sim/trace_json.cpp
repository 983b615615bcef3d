#include "sim/trace_json.h"

std::string TraceJsonLine(const SimCall& call)
{
    std::string line = "{\"frame\":" + std::to_string(call.frame) + ",\"tick\":" + std::to_string(call.time) +
                       ",\"name\":" + (call.operation ? SimJsonString(call.operation->name) : "null") +
                       ",\"hash\":" + SimJsonString(SimFormatHex(call.hash)) + ",\"args\":[";
    for (size_t i = 0; i < call.slots.size(); ++i)
        line += (i ? "," : "") + SimFormatSlot(call, i, SimStyle::Json);
    line += "],\"answer\":" + SimFormatAnswer(call, SimStyle::Json);
    return line + (call.error.empty() ? "" : ",\"error\":" + SimJsonString(call.error)) + "}";
}
