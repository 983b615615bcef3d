// The words of expectations: texts quoted and unquoted, numbers, the reader of one
// expectation's words (reader.h), and the host operations with their arguments that a call
// expectation names.
//
// Index:
//   [SECTION] Texts
//   [SECTION] Reading words
//   [SECTION] Host operations
#include "sim/expect/expect.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/basics/utf8.h"
#include "sim/expect/reader.h"
#include "sim/world/words.h"

// [SECTION] Texts

std::string QuoteText(const std::string& text)
{
    // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable, while control bytes
    // become \xNN: a tab is written \x09. UnquoteText reads these same escapes back.
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative and would pass the test for being
        // below 0x20, so the comparison is made on the unsigned value.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The whole word must be a finite number: "1.5x" fails because strtof stops before the x, and
// "inf" or "nan" fails the last test. The value is written even when the result is false.
bool ReadFloatWord(const std::string& word, float* value)
{
    char* end = nullptr;
    // strtof sets errno on a range error but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    *value = std::strtof(word.c_str(), &end);
    return !word.empty() && *end == '\0' && errno != ERANGE && std::isfinite(*value);
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool UnquoteText(const std::string& word, std::string* text)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    text->clear();
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '"')
            return false; // a second text run on to the first
        if (word[i] != '\\') {
            *text += word[i];
            continue;
        }
        // An escape needs a character before the closing quote; otherwise the backslash would
        // swallow that quote as its own.
        if (i + 2 >= word.size())
            return false;
        const char next = word[++i];
        if (next == '"' || next == '\\') {
            *text += next;
        } else if (next == 'x' && i + 3 < word.size() && HexDigit(word[i + 1]) >= 0 && HexDigit(word[i + 2]) >= 0) {
            *text += static_cast<char>(HexDigit(word[i + 1]) * 16 + HexDigit(word[i + 2]));
            // Steps over the two hex digits. For \x41 the byte is 4 * 16 + 1 = 65, an "A".
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// [SECTION] Reading words

void ExpectReader::Fail(const std::string& what)
{
    // The first problem is kept, since later ones often only follow from it.
    if (problem.empty())
        problem = what;
}

const std::string& ExpectReader::Peek() const
{
    // Peek returns a reference, so past the last word it needs a string that outlives the call.
    static const std::string none;
    return More() ? words[next] : none;
}

bool ExpectReader::Take(const char* word)
{
    if (Peek() != word)
        return false;
    ++next;
    return true;
}

// Takes the next word even after an earlier failure; with no words left it records the problem and
// returns an empty string.
std::string ExpectReader::Word(const std::string& what)
{
    if (!More()) {
        Fail("missing " + what);
        return "";
    }
    return words[next++];
}

// A word that does not match is left in place, which lets the message name it through Peek.
void ExpectReader::Expect(const char* word, const std::string& after)
{
    if (Failed())
        return;
    if (!More())
        Fail("missing \"" + std::string(word) + "\" after " + after);
    else if (!Take(word))
        Fail("expected \"" + std::string(word) + "\" after " + after + ", not \"" + Printable(Peek()) + "\"");
}

// A number returned after a failure means nothing, so callers have to look at Failed.
float ExpectReader::ReadFloat(const std::string& what)
{
    const std::string word = Word(what);
    float             value = 0;
    if (!Failed() && !ReadFloatWord(word, &value))
        Fail("bad number \"" + Printable(word) + "\" for " + what);
    return value;
}

int64_t ExpectReader::ReadWhole(const std::string& what, int64_t min, int64_t max)
{
    const std::string word = Word(what);
    if (Failed())
        return 0;
    const bool        negative = word[0] == '-';
    const std::string digits = word.substr(negative ? 1 : 0);
    // At most ten digits are let through, so strtoll cannot overflow; the range is tested
    // afterwards. "-12" passes as a minus and "12", but "+12" is refused.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        Fail("bad number \"" + Printable(word) + "\" for " + what);
        return 0;
    }
    const int64_t value = (negative ? -1 : 1) * std::strtoll(digits.c_str(), nullptr, 10);
    if (value < min || value > max)
        Fail(what + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " + Printable(word));
    return value;
}

// A quoted text is exactly one word. An unquoted one takes all the words that remain, joined by
// single spaces, so nothing can follow it in an expectation.
std::string ExpectReader::ReadText(const std::string& what)
{
    if (!More()) {
        Fail("missing " + what);
        return "";
    }
    std::string text;
    if (Peek()[0] == '"') {
        if (!UnquoteText(Peek(), &text))
            Fail("bad text " + Printable(Peek()) + " for " + what +
                 " (a text ends with its closing \"; inside it \\\", \\\\ and \\xNN)");
        // Moves on only now, because the failure message above still needs Peek to show the bad
        // word.
        ++next;
        return text;
    }
    while (More())
        text += (text.empty() ? "" : " ") + words[next++];
    return text;
}

void ExpectReader::End()
{
    if (More() && !Failed())
        Fail("unexpected \"" + Printable(Peek()) + "\" after the expectation");
}

// [SECTION] Host operations

static bool Any(const std::string& pattern)
{
    return pattern == "_" || pattern == "*";
}

// An argument as the plain style shows it, from what a session author types, read by its
// kind's row; "_" for any.
static std::string ArgumentPattern(const std::string& given, SimKind kind, std::string* problem)
{
    // Tested before unquoting, so an underscore typed inside quotes is not a wildcard and goes to
    // the kind's row.
    if (Any(given))
        return "_";
    SimTypedArgument typed;
    typed.word = given;
    typed.quoted = UnquoteText(given, &typed.text);
    const SimKindInfo& info = SimKindOf(kind);
    std::string        plain;
    if (info.readTyped(typed, &plain))
        return plain;
    *problem =
        info.refusal ? info.refusal + Printable(given) : "bad argument " + Printable(given) + " for a " + info.words;
    return "";
}

// Arguments split at the commas outside quotes.
static std::vector<std::string> SplitArguments(const std::string& inside)
{
    // Starting with one part means even an empty input gives one empty argument, which
    // ReadCallPattern has to allow for. Given _, "a, b" the parts are _ and "a, b", quotes kept.
    std::vector<std::string> parts(1);
    bool                     quoted = false;
    for (size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        // An escaped quote is copied together with its backslash, so it does not end the quoted
        // stretch.
        if (quoted && c == '\\' && i + 1 < inside.size()) {
            parts.back() += c;
            parts.back() += inside[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        // Spaces outside quotes are dropped, even in the middle of an argument.
        if (c == ',' && !quoted)
            parts.emplace_back();
        else if (quoted || c != ' ')
            parts.back() += c;
    }
    return parts;
}

void ReadCallPattern(ExpectReader& r, CallPattern* call)
{
    // The call may have been cut into words at its spaces: "Name(_," "10)".
    std::string text = r.Word("a host operation (a name, or a name with its arguments in brackets)");
    // Words are joined again until one ends in the closing bracket or none are left. More() is
    // tested first, so Word cannot fail here and needs no description.
    if (text.find('(') != std::string::npos)
        while (text.back() != ')' && r.More())
            text += " " + r.Word("");
    if (r.Failed())
        return;
    // Without a bracket, open is npos and the name is the whole text.
    const size_t      open = text.find('(');
    const std::string name = text.substr(0, open);
    call->operation = SimFindOperation(name.c_str());
    if (!call->operation) {
        r.Fail("unknown host operation \"" + Printable(name) + "\"");
        return;
    }
    if (open == std::string::npos)
        return;
    if (text.back() != ')') {
        r.Fail("missing \")\" after the arguments of " + name);
        return;
    }
    call->withArguments = true;
    // Leaves out both brackets: for "Name(_, 10)" the size is 11 and open is 4, so 11 - 4 - 2 = 5
    // characters remain, "_, 10".
    const std::string              inside = text.substr(open + 1, text.size() - open - 2);
    const std::vector<std::string> given = SplitArguments(inside);
    // The operation's arguments string holds one character for each argument, so its length is the
    // count expected.
    const size_t                   count = std::strlen(call->operation->arguments);
    // Blank brackets count as no arguments, although the split returns one empty part for them.
    if ((inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()) != count) {
        r.Fail(name + " takes " + Counted(count, "argument", "arguments") + ", not " +
               std::to_string(inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::string problem;
        // The pattern is added before the problem is tested, so after a failure the call may be
        // only partly filled.
        call->arguments.push_back(ArgumentPattern(given[i], SimArgumentKind(call->operation, i), &problem));
        if (!problem.empty()) {
            r.Fail("argument " + std::to_string(i + 1) + " of " + name + ": " + problem);
            return;
        }
    }
}

// Arguments appear in the form ArgumentPattern stored, so one typed as * is shown as _. Without an
// operation the name is left empty.
std::string CallText(const CallPattern& call)
{
    std::string text = call.operation ? call.operation->name : "";
    if (!call.withArguments)
        return text;
    text += "(";
    for (size_t i = 0; i < call.arguments.size(); ++i)
        text += (i ? ", " : "") + call.arguments[i];
    return text + ")";
}
