// The words that slots of every kind are made of, plain or as JSON (floats, hashes, JSON
// strings), and the trace's JSON read back. Each kind's own words are its row's (kinds.cpp).
//
// Index:
//   [SECTION] Numbers and texts
//   [SECTION] JSON read back
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simhost/simhost.h"

// [SECTION] Numbers and texts

float SimSlotFloat(uint64_t slot)
{
    const uint32_t bits = static_cast<uint32_t>(slot);
    float          value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t SimSlotSigned(uint64_t slot)
{
    return static_cast<int32_t>(static_cast<uint32_t>(slot));
}

// The fewest digits that read back as the same float, without an exponent where one can be
// avoided: 0.35, 30, 9000, -1, 1000000. std::to_chars gives other text for some floats
// (1e+06, 1e-04, 1.2345679e+08), and traces are compared byte for byte with earlier ones.
std::string SimFormatFloat(float value)
{
    char        text[32];
    std::string shortest;
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) != value)
            continue;
        if (!std::strstr(text, "e+"))
            return text;
        if (shortest.empty())
            shortest = text;
    }
    return shortest.empty() ? text : shortest;
}

std::string SimFormatHex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string SimJsonString(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                json += escaped;
            } else {
                json += c; // UTF-8 passes through whole
            }
        }
    }
    return json + "\"";
}

// [SECTION] JSON read back
//
// JSON as the trace writes it: one object of numbers, strings, null, true, false, arrays and
// the {"wrote": N} of out-pointers.

namespace {
struct JsonReader {
    const std::string& text;
    size_t             at = 0;
    bool               good = true;

    void Space()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
    }
    bool Take(char c)
    {
        Space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool Word(const char* word)
    {
        const size_t length = std::strlen(word);
        if (text.compare(at, length, word) != 0)
            return false;
        at += length;
        return true;
    }
    std::string String()
    {
        std::string out;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (c == '\\' && at < text.size()) {
                const char e = text[at++];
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
    SimJsonValue Value(int depth = 0)
    {
        SimJsonValue value;
        Space();
        if (depth > 8 || at >= text.size()) {
            good = false;
        } else if (Take('"')) {
            value.type = SimJsonValue::String;
            value.text = String();
        } else if (Take('[')) {
            value.type = SimJsonValue::Array;
            if (!Take(']')) {
                do
                    value.items.push_back(Value(depth + 1));
                while (good && Take(','));
                good = good && Take(']');
            }
        } else if (Take('{')) {
            value.type = SimJsonValue::Object;
            if (!Take('}')) {
                do {
                    good = good && Take('"');
                    const std::string key = String();
                    good = good && Take(':');
                    value.names.push_back(key);
                    value.values.push_back(Value(depth + 1));
                } while (good && Take(','));
                good = good && Take('}');
            }
        } else if (Word("null")) {
        } else if (Word("true")) {
            value.type = SimJsonValue::Bool;
            value.truth = true;
        } else if (Word("false")) {
            value.type = SimJsonValue::Bool;
        } else {
            value.type = SimJsonValue::Number;
            while (at < text.size() && text[at] != '\0' && std::strchr("+-.0123456789eE", text[at]))
                value.text += text[at++];
            good = good && !value.text.empty();
        }
        return value;
    }
};
} // namespace

const SimJsonValue* SimJsonMember(const SimJsonValue& object, const char* key)
{
    for (size_t i = 0; i < object.names.size(); ++i)
        if (object.names[i] == key)
            return &object.values[i];
    return nullptr;
}

bool SimReadJson(const std::string& text, SimJsonValue* value)
{
    JsonReader reader{text};
    *value = reader.Value();
    reader.Space();
    return reader.good && reader.at == text.size();
}
