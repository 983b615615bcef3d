// Fuzzed autoheli.ini files: any bytes read as the plugin reads the file beside it. After each
// the reading must hold:
//   - no crash and nothing undefined (ASan, UBSan);
//   - the keys in force are distinct, and each in 1..254; the language is one autoheli speaks;
//   - every line that is neither blank, a comment, a [keys] or [menu] line nor the source of a
//     setting in force is named by a message of its own, unless a message about the whole file
//     covers it; messages come in the order of the lines, in the language in force;
//   - reading again, with or without messages, gives the same settings;
//   - each line narrowed as the plugin reads it (full-width forms and the like made ASCII) has
//     none left: a second narrowing changes nothing.
// Any breach aborts, which libFuzzer reports as a finding.
//
// Encoding: the first byte's low bit says whether the file goes on past what was read (as when
// the plugin reads the first 16384 bytes of a longer file); the rest is the file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/key_settings.h"
#include "log/messages.h"

struct Reported {
    uint32_t    line;
    std::string text;
};

static void Collect(void* context, uint32_t line, const Text& message)
{
    static_cast<std::vector<Reported>*>(context)->push_back({line, std::string(message.bytes, message.length)});
}

[[noreturn]] static void Breach(const std::string& what, const std::string& file)
{
    std::fprintf(stderr, "invariant broken: %s\nfile of %zu bytes\n", what.c_str(), file.size());
    std::abort();
}

static std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

static bool SameLettersAs(const std::string& text, const char* name)
{
    return SameLetters(text.data(), static_cast<uint32_t>(text.size()), name);
}

// The line as the plugin reads it; narrowing it again must change nothing.
static std::string Narrowed(const std::string& line, const std::string& file)
{
    std::string narrowed(line.size(), '\0');
    narrowed.resize(NarrowLine({line.data(), static_cast<uint32_t>(line.size())}, narrowed.data()));
    std::string again(narrowed.size(), '\0');
    if (NarrowLine({narrowed.data(), static_cast<uint32_t>(narrowed.size())}, again.data()) != narrowed.size())
        Breach("a character narrowing makes ASCII left after narrowing", file);
    return narrowed;
}

// Lines that need no message: blank, a comment, or a whole [keys] or [menu] line, as read.
static bool NeedsNoMessage(const std::string& line, const std::string& file)
{
    const std::string content = Trimmed(Narrowed(line, file));
    if (content.empty() || content[0] == ';' || content[0] == '#')
        return true;
    const size_t close = content.find(']');
    if (content[0] != '[' || close == std::string::npos)
        return false;
    const std::string rest = Trimmed(content.substr(close + 1));
    const std::string name = Trimmed(content.substr(1, close - 1));
    return (SameLettersAs(name, "keys") || SameLettersAs(name, "menu")) &&
           (rest.empty() || rest[0] == ';' || rest[0] == '#');
}

// Distinct keys, each a key the table holds; a language autoheli speaks.
static void CheckSettings(const KeySettings& settings, const std::string& file)
{
    std::vector<uint32_t> keys;
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
        for (uint32_t i = 0; i < MenuKeyCount(settings.keys, static_cast<MenuKeyRole>(role)); ++i)
            keys.push_back(KeysOfRole(settings.keys, static_cast<MenuKeyRole>(role))[i]);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] < 1 || keys[i] > 254)
            Breach("key " + std::to_string(keys[i]) + " in force", file);
        for (size_t j = 0; j < i; ++j)
            if (keys[i] == keys[j])
                Breach("key " + std::to_string(keys[i]) + " in force twice", file);
    }

    if (settings.language >= LanguageCount)
        Breach("language " + std::to_string(settings.language) + " in force", file);
}

// Every line used or named, the messages in the order of the lines and in the language in force.
static void CheckMessages(const KeySettings& settings, const std::vector<Reported>& messages, bool cutShort,
                          const std::string& file)
{
    // The lines as the plugin splits them: after a UTF-8 byte-order mark, at LF, CR LF or CR.
    std::string              text = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? file.substr(3) : file;
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // The message of a file cut short, in the language in force, as the messages all are.
    Text cut;
    cut.length = 0;
    AppendMessage(&cut, settings.language, MessageFileTooLong, {PieceNumber(KeySettingsMaxBytes)});
    bool     wholeFile = false;
    uint32_t cutLine = 0, previous = 0;
    for (const Reported& message : messages) {
        if (message.line < previous)
            Breach("message for line " + std::to_string(message.line) + " after one for line " +
                       std::to_string(previous),
                   file);
        previous = message.line;
        wholeFile |= message.line == 0;
        if (message.text == std::string(cut.bytes, cut.length))
            cutLine = message.line;
        if (message.line > lines.size())
            Breach("message for line " + std::to_string(message.line) + " of " + std::to_string(lines.size()), file);
    }
    if (cutShort && !wholeFile && cutLine == 0)
        Breach("a file cut short without a word of it", file);
    for (uint32_t number = 1; number <= lines.size() && !wholeFile; ++number) {
        if ((cutLine != 0 && number >= cutLine) || NeedsNoMessage(lines[number - 1], file))
            continue;
        bool used = settings.languageLine == number, named = false;
        for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
            used |= settings.line[role] == number;
        for (const Reported& message : messages)
            named |= message.line == number;
        if (!used && !named)
            Breach("line " + std::to_string(number) + " is neither used nor named", file);
    }
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
        if (settings.line[role] != 0 && NeedsNoMessage(lines.at(settings.line[role] - 1), file))
            Breach("a key in force from line " + std::to_string(settings.line[role]) + ", which sets nothing", file);
}

// Reading again, without messages, gives the same settings.
static void CheckReadingAgain(const KeySettings& settings, bool cutShort, const std::string& file)
{
    KeySettings again;
    ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), cutShort, &again, nullptr, nullptr);
    const MenuKeys& a = settings.keys;
    const MenuKeys& b = again.keys;
    bool            same = a.menu == b.menu && a.up == b.up && a.down == b.down && a.select == b.select &&
                a.back[0] == b.back[0] && a.back[1] == b.back[1];
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
        same &= again.line[role] == settings.line[role];
    same &= again.language == settings.language && again.languageLine == settings.languageLine;
    if (!same)
        Breach("a second reading gives other settings", file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    bool        cutShort = data[0] & 1;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (file.size() > KeySettingsMaxBytes)
        file.resize(KeySettingsMaxBytes), cutShort = true;

    KeySettings           settings;
    std::vector<Reported> messages;
    ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), cutShort, &settings, Collect, &messages);

    CheckSettings(settings, file);
    CheckMessages(settings, messages, cutShort, file);
    CheckReadingAgain(settings, cutShort, file);
    return 0;
}
