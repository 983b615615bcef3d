// What the player's guides say of autoheli.ini, held to the parser the plugin reads it with and
// to the autoheli.ini the zip ships: their example settings, the keys' defaults, the key names
// they list, and the log's lines they quote for the example. A guide that teaches a setting the
// plugin refuses, or quotes a log the plugin would not write, fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/key_names.h"
#include "input/key_settings.h"

namespace {

// Each guide quotes the log in its own language: the English one for a file that also chooses
// English, as it tells its reader to.
struct Guide {
    const char* file;
    const char* keyNamesHeading; // the line above the guide's list of key names, a group a line
    bool        english;
    const char* read[2];     // the log's line of the bytes read, around the number
    const char* fromDefault; // after a setting in force that is its default
    const char* fromLine[2]; // around the line it comes from
    const char* language;    // the log's line of the language, before its value
    const char* problem;     // the log's line of a mistake on line 2, before the message
};

const Guide Guides[] = {
    {"README-en.txt",
     "Key names, in capitals or not:",
     true,
     {"autoheli.ini: read, ", " bytes"},
     " (default)",
     {" (autoheli.ini line ", ")"},
     "menu language: ",
     "autoheli.ini line 2: "},
    {"README-zh-CN.txt",
     "按键名称（大小写都可以）：",
     false,
     {"autoheli.ini：已读取 ", " 字节"},
     "（默认）",
     {"（autoheli.ini 第 ", " 行）"},
     "菜单语言：",
     "autoheli.ini 第 2 行："},
};

std::string ReleaseFile(const char* name)
{
    std::ifstream in(std::string(AUTOHELI_RELEASE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read release/" << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream       in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A setting as the parser sees it, whatever the spaces: "back=NUMPAD0,BACKSPACE".
std::string Squeezed(const std::string& text)
{
    std::string squeezed;
    for (char c : text)
        if (c != ' ' && c != '\t')
            squeezed += c;
    return squeezed;
}

struct Reading {
    KeySettings              settings;
    std::vector<std::string> messages; // "line N: ...", as the log would name them
};

void Collect(void* context, uint32_t line, const Text& message)
{
    static_cast<std::vector<std::string>*>(context)->push_back("line " + std::to_string(line) + ": " +
                                                               std::string(message.bytes, message.length));
}

Reading Read(const std::string& file)
{
    Reading reading;
    ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), false, &reading.settings, Collect,
                    &reading.messages);
    return reading;
}

// "NUMPAD0, BACKSPACE": a role's keys as the log names them.
std::string KeysOf(const MenuKeys& keys, MenuKeyRole role)
{
    Text text;
    text.length = 0;
    AppendKeys(&text, keys, role, LanguageEn);
    return std::string(text.bytes, text.length);
}

// Where a setting in force comes from, as the guide's log says it.
std::string Whence(const Guide& guide, uint32_t line)
{
    return line == 0 ? guide.fromDefault : guide.fromLine[0] + std::to_string(line) + guide.fromLine[1];
}

// A role's line under the keys in force, as the plugin's log writes it.
std::string KeysInForceLine(const Guide& guide, const KeySettings& settings, MenuKeyRole role)
{
    return std::string(MenuKeyRoleName(role)) + " = " + KeysOf(settings.keys, role) +
           Whence(guide, settings.line[role]);
}

// The guide's example of a settings file: the indented lines from "[keys]" to the next blank line.
std::vector<std::string> ExampleSettings(const std::vector<std::string>& guide)
{
    std::vector<std::string> example;
    for (size_t i = 0; i < guide.size() && example.empty(); ++i)
        if (Trim(guide[i]) == "[keys]" && guide[i][0] == ' ')
            for (size_t j = i; j < guide.size() && !Trim(guide[j]).empty(); ++j)
                example.push_back(Trim(guide[j]));
    return example;
}

// The runs of ASCII letters and digits in a line, in which Chinese text is a separator too.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string              word;
    for (char c : line + " ") {
        if (isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string Joined(const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

TEST(Guides, ExampleSettingsAreReadWithoutAProblem)
{
    for (const Guide& guide : Guides) {
        SCOPED_TRACE(guide.file);
        const std::vector<std::string> example = ExampleSettings(Lines(ReleaseFile(guide.file)));
        ASSERT_FALSE(example.empty()) << "no indented [keys] example";
        const Reading reading = Read(Joined(example));
        EXPECT_EQ(std::vector<std::string>{}, reading.messages);
        // Every line after [keys] gives the keys of a setting in force.
        for (uint32_t line = 2; line <= example.size(); ++line) {
            bool inForce = false;
            for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
                inForce = inForce || reading.settings.line[role] == line;
            EXPECT_TRUE(inForce) << example[line - 1];
        }
    }
}

// The zip's file changes nothing as it comes; the guides tell the player to remove the ; in
// front of the example's lines, which must then be read as the guides' log shows.
TEST(Guides, TheShippedFileHasTheExampleReadyAndTheLogIsQuotedRight)
{
    const std::string shipped = ReleaseFile("autoheli.ini");
    const Reading     asShipped = Read(shipped);
    EXPECT_EQ(std::vector<std::string>{}, asShipped.messages);
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role)
        EXPECT_EQ(0u, asShipped.settings.line[role]) << MenuKeyRoleName(static_cast<MenuKeyRole>(role));

    for (const Guide& guide : Guides) {
        SCOPED_TRACE(guide.file);
        const std::vector<std::string> lines = Lines(ReleaseFile(guide.file));
        std::vector<std::string>       example = ExampleSettings(lines);
        ASSERT_FALSE(example.empty()) << "no indented [keys] example";
        example.erase(example.begin());

        // The player's edit, as the guides tell it: the ; alone removed from the start of each
        // example line, and for the English guide from the language's.
        if (guide.english)
            example.push_back("language = en");
        std::vector<std::string> edited = Lines(shipped);
        for (const std::string& setting : example) {
            uint32_t found = 0;
            for (std::string& line : edited)
                if (line.size() > 1 && line[0] == ';' && Squeezed(line.substr(1)) == Squeezed(setting)) {
                    line = line.substr(1);
                    ++found;
                }
            EXPECT_EQ(1u, found) << "commented out in autoheli.ini: " << setting;
        }
        // As the player has it: the zip's text, with a byte-order mark and CRLF line ends.
        const std::string editedFile = "\xEF\xBB\xBF" + Joined(edited, "\r\n");
        const Reading     reading = Read(editedFile);
        EXPECT_EQ(std::vector<std::string>{}, reading.messages);
        EXPECT_EQ(guide.english ? LanguageEn : LanguageZh, reading.settings.language);

        // The guide's quote of the log for that file: its size, the keys in force, the language.
        uint32_t   quoted = 0;
        const auto starts = [](const std::string& text, const std::string& start) {
            return text.compare(0, start.size(), start) == 0;
        };
        for (const std::string& line : lines) {
            const std::string text = Trim(line);
            if (starts(text, guide.read[0])) {
                EXPECT_EQ(guide.read[0] + std::to_string(editedFile.size()) + guide.read[1], text);
                ++quoted;
            }
            if (starts(text, guide.language)) {
                EXPECT_EQ(guide.language + std::string(LanguageNames[reading.settings.language]) +
                              Whence(guide, reading.settings.languageLine),
                          text);
                ++quoted;
            }
            for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
                const std::string name = MenuKeyRoleName(static_cast<MenuKeyRole>(role)) + std::string(" = ");
                const std::string expected = KeysInForceLine(guide, reading.settings, static_cast<MenuKeyRole>(role));
                const bool        closed =
                    text.back() == ')' || (text.size() > 3 && text.compare(text.size() - 3, 3, "）") == 0);
                if (starts(text, name) && closed) {
                    EXPECT_EQ(expected, text);
                    ++quoted;
                }
            }
        }
        EXPECT_EQ(2u + MenuKeyRoleCount, quoted) << "the log's size line, a line per key and the language's";
    }
}

// The guide's example of a mistake, a misspelt key name, is the log's line for it word for
// word, in the guide's language; the guide wraps it over two lines at a space.
TEST(Guides, QuoteTheLogsLineForAMistakeInTheirLanguage)
{
    for (const Guide& guide : Guides) {
        SCOPED_TRACE(guide.file);
        const std::vector<std::string> lines = Lines(ReleaseFile(guide.file));
        std::string                    quoted;
        for (size_t i = 0; i + 1 < lines.size() && quoted.empty(); ++i)
            if (Trim(lines[i]).compare(0, strlen(guide.problem), guide.problem) == 0)
                quoted = Trim(lines[i]) + " " + Trim(lines[i + 1]);
        ASSERT_FALSE(quoted.empty()) << "no quote of a line that starts " << guide.problem;

        const std::string file = std::string("[keys]\nmenu = ") + Words(quoted.substr(strlen(guide.problem)))[0] +
                                 (guide.english ? "\n[menu]\nlanguage = en\n" : "\n");
        const Reading reading = Read(file);
        ASSERT_EQ(1u, reading.messages.size());
        EXPECT_EQ("line 2: " + quoted.substr(strlen(guide.problem)), reading.messages[0]);
    }
}

// A table row: the setting's name first, its default keys last, as the log names them.
TEST(Guides, GiveEachSettingsDefault)
{
    for (const Guide& guide : Guides) {
        SCOPED_TRACE(guide.file);
        const std::vector<std::string> lines = Lines(ReleaseFile(guide.file));
        for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
            const std::string name = MenuKeyRoleName(static_cast<MenuKeyRole>(role)) + std::string(" ");
            const std::string keys = KeysOf(DefaultMenuKeys, static_cast<MenuKeyRole>(role));
            bool              found = false;
            for (const std::string& line : lines) {
                const std::string text = Trim(line);
                found = found ||
                        (text.compare(0, name.size(), name) == 0 && text.find('=') == std::string::npos &&
                         text.size() > keys.size() && text.compare(text.size() - keys.size(), keys.size(), keys) == 0);
            }
            EXPECT_TRUE(found) << "no row \"" << name << "... " << keys << "\"";
        }
    }
}

// The limits as the plugin counts them: a setting line's bytes (not characters) and the bytes
// of the file it reads.
TEST(Guides, StateTheLimitsTheyHave)
{
    const std::string lineLimit = std::to_string(KeySettingLineMaxBytes);
    const std::string fileLimit = std::to_string(KeySettingsMaxBytes);
    const std::string en = ReleaseFile("README-en.txt"), zh = ReleaseFile("README-zh-CN.txt");
    EXPECT_NE(std::string::npos, en.find("longer\nthan " + lineLimit + " bytes")) << "the English guide's line limit";
    EXPECT_NE(std::string::npos, zh.find("超过 " + lineLimit + " 字节的设置行")) << "the Chinese guide's line limit";
    EXPECT_NE(std::string::npos, en.find("(" + fileLimit + " bytes)"));
    EXPECT_NE(std::string::npos, zh.find("（" + fileLimit + " 字节）"));
}

// Every word of the list in capitals or digits is a name the plugin takes for a key.
TEST(Guides, ListOnlyKeyNamesThePluginKnows)
{
    for (const Guide& guide : Guides) {
        SCOPED_TRACE(guide.file);
        const std::vector<std::string> lines = Lines(ReleaseFile(guide.file));
        size_t                         at = 0;
        while (at < lines.size() && Trim(lines[at]) != guide.keyNamesHeading)
            ++at;
        ASSERT_LT(at, lines.size()) << "no line \"" << guide.keyNamesHeading << "\"";
        // The list: the next lines that are not blank, up to the next blank one.
        ++at;
        while (at < lines.size() && Trim(lines[at]).empty())
            ++at;
        uint32_t names = 0;
        for (; at < lines.size() && !Trim(lines[at]).empty(); ++at)
            for (const std::string& word : Words(lines[at])) {
                bool lowercase = false;
                for (char c : word)
                    lowercase = lowercase || (c >= 'a' && c <= 'z');
                if (lowercase)
                    continue;
                const int32_t code = KeyCodeOfName(word.data(), static_cast<uint32_t>(word.size()));
                EXPECT_TRUE(code >= 1 && code <= 254) << word << " is listed as a key name";
                ++names;
            }
        EXPECT_GT(names, 0u) << "no key names under \"" << guide.keyNamesHeading << "\"";
    }
}

} // namespace
