// autoheli.ini read on its own: the parser takes the file's bytes and gives the keys in force
// and the log's messages, so every kind of file is a row here. That the plugin reads the file
// beside it and the keys then drive the menu is held in tests/input/settings_file_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/key_settings.h"

namespace {

struct Message {
    uint32_t    line;
    std::string text;
    bool        operator==(const Message& other) const { return line == other.line && text == other.text; }
};

void PrintTo(const Message& message, std::ostream* out)
{
    *out << "line " << message.line << ": " << message.text;
}

void Collect(void* context, uint32_t line, const Text& message)
{
    static_cast<std::vector<Message>*>(context)->push_back({line, std::string(message.bytes, message.length)});
}

// The keys in force as the log writes them: "F10 | NUMPAD8 | NUMPAD2 | NUMPAD5 | NUMPAD0, BACKSPACE",
// each followed by its line in the file, 0 for its default.
std::string InForce(const KeySettings& settings)
{
    std::string keys;
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
        Text text;
        text.length = 0;
        AppendKeys(&text, settings.keys, static_cast<MenuKeyRole>(role), LanguageEn);
        keys += (role ? " | " : "") + std::string(text.bytes, text.length) + " @" + std::to_string(settings.line[role]);
    }
    return keys;
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

// A text of ASCII and Chinese in UTF-16, as Notepad saves "Unicode", without a byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    std::string utf16;
    for (size_t at = 0; at < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        uint32_t   code = c;
        if (c >= 0xE0) // three bytes: every character of these files
            code = (c & 0x0Fu) << 12 | (utf8[at + 1] & 0x3Fu) << 6 | (utf8[at + 2] & 0x3Fu), at += 3;
        else
            ++at;
        const char high = static_cast<char>(code >> 8), low = static_cast<char>(code & 0xFF);
        utf16 += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return utf16;
}

const std::string Defaults = "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0";

struct Case {
    const char*          name;
    std::string          file;
    std::string          keys;
    std::vector<Message> messages;
    bool                 cutShort = false;
    bool                 chinese = false; // the messages as the default language says them
};

// A row's messages are in English, as a [menu] section after its lines chooses, unless the
// row is Chinese: where the file cannot reach its end, the default language says them.
void Check(const Case& c)
{
    SCOPED_TRACE(c.name);
    const std::string    file = c.chinese ? c.file : c.file + "\n[menu]\nlanguage = en\n";
    KeySettings          settings;
    std::vector<Message> messages;
    ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), c.cutShort, &settings, Collect, &messages);
    EXPECT_EQ(c.keys, InForce(settings));
    EXPECT_EQ(c.messages, messages);
    EXPECT_EQ(c.chinese ? LanguageZh : LanguageEn, settings.language);
    // Without a report the settings are the same: the plugin reads once for them, once to log.
    KeySettings quiet;
    ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), c.cutShort, &quiet, nullptr, nullptr);
    EXPECT_EQ(InForce(settings), InForce(quiet));
    EXPECT_EQ(settings.language, quiet.language);
}

TEST(KeySettings, GoodFiles)
{
    const Case cases[] = {
        {"empty", "", Defaults, {}},
        {"only comments and blanks", "; autoheli\r\n\r\n   # nothing set\n\t\n", Defaults, {}},
        {"lines ended by CR alone, as old editors end them",
         "[keys]\rup = W\r\rselect = E\r",
         "F10 @0 | W @2 | NUMPAD2 @0 | E @4 | NUMPAD0, BACKSPACE @0",
         {}},
        {"line ends of every kind in one file",
         "[keys]\r\nup = W\rdown = S\nselect = E",
         "F10 @0 | W @2 | S @3 | E @4 | NUMPAD0, BACKSPACE @0",
         {}},
        // 36 Chinese characters fill a 72-column line: 108 bytes of note after the setting.
        {"a setting with a Chinese note after it",
         "[keys]\nback = NUMPAD0, BACKSPACE ; " + Repeated("返", 36) + "\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @2",
         {}},
        {"a comment of any length",
         "; " + Repeated("很长的说明", 100) + "\n[keys]\nup = W\n",
         "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {}},
        {"the defaults written out",
         "[keys]\nmenu = F10\nup = NUMPAD8\ndown = NUMPAD2\nselect = NUMPAD5\nback = NUMPAD0, BACKSPACE\n",
         "F10 @2 | NUMPAD8 @3 | NUMPAD2 @4 | NUMPAD5 @5 | NUMPAD0, BACKSPACE @6",
         {}},
        {"a laptop's keys, as Notepad saves them: byte-order mark, CRLF, no last line end, any case",
         "\xEF\xBB\xBF; no keypad\r\n[Keys]\r\nMENU = f9\r\nup=Up\r\n  down\t=\tDOWN  \r\nselect = return ; the big "
         "key\r\nback = backspace",
         "F9 @3 | UP @4 | DOWN @5 | ENTER @6 | BACKSPACE @7",
         {}},
        {"back's two keys apart by a comma, spaces or both",
         "[keys]\nback = DELETE,END\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | DELETE, END @2",
         {}},
        {"back's two keys apart by spaces",
         "[keys]\nback = DELETE    END\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | DELETE, END @2",
         {}},
        {"names and their other spellings",
         "[keys]\nmenu = num7\nup = Numpad9\ndown = ESC\nselect = SPACE\n",
         "NUMPAD7 @2 | NUMPAD9 @3 | ESCAPE @4 | SPACE @5 | NUMPAD0, BACKSPACE @0",
         {}},
        {"virtual-key numbers, decimal and hex; one digit is a digit's key",
         "[keys]\nmenu = 0x7A\nup = 38\ndown = 0X28\nselect = 5\nback = 08\n",
         "F11 @2 | UP @3 | DOWN @4 | 5 @5 | BACKSPACE @6",
         {}},
        {"a number without a name",
         "[keys]\nmenu = 186\n",
         "key number 186 @2 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {}},
        {"keys swapped between two settings",
         "[keys]\nup = NUMPAD2\ndown = NUMPAD8\n",
         "F10 @0 | NUMPAD2 @2 | NUMPAD8 @3 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {}},
        {"a default given up makes room",
         "[keys]\nselect = NUMPAD0\nback = BACKSPACE\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD0 @2 | BACKSPACE @3",
         {}},
        {"a setting line of exactly 200 bytes",
         "[keys]\nup = W" + std::string(194, ' ') + "\n",
         "F10 @0 | W @2 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {}},
        {"a long comment line",
         "; " + std::string(300, '-') + "\n[keys]\nup = W\n",
         "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {}},
        {"settings before any section are read, once said",
         "menu = F11\nup = W\n[keys]\nselect = E\n",
         "F11 @1 | W @2 | NUMPAD2 @0 | E @4 | NUMPAD0, BACKSPACE @0",
         {{1, "a setting before any section line ([keys] or [menu]): read all the same"}}},
        {"[keys] again after another section",
         "[mouse]\n[keys] ; again\nup = W\n",
         "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{1, "section \"mouse\" is unknown (autoheli reads [keys] and [menu]): the settings under it are ignored"}}},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(KeySettings, EachBadSettingLeavesItsActionOnItsDefault)
{
    const Case cases[] = {
        {"unknown key name",
         "[keys]\nselect = ENTR\nup = W\n",
         "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{2, "\"ENTR\" is not a key name autoheli knows, so select stays on NUMPAD5 (its default)"}}},
        {"numbers out of range",
         "[keys]\nup = 0\ndown = 00\nselect = 255\nmenu = 0x100\nback = 99999999999\n",
         "F10 @0 | 0 @2 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{3, "\"00\" is not a key number (they go from 1 to 254), so down stays on NUMPAD2 (its default)"},
          {4, "\"255\" is not a key number (they go from 1 to 254), so select stays on NUMPAD5 (its default)"},
          {5, "\"0x100\" is not a key number (they go from 1 to 254), so menu stays on F10 (its default)"},
          {6, "\"99999999999\" is not a key number (they go from 1 to 254), so back stays on NUMPAD0, BACKSPACE (its "
              "default)"}}},
        {"no key",
         "[keys]\nselect =\nback = ,\n",
         Defaults,
         {{2, "no key after \"=\", so select stays on NUMPAD5 (its default)"},
          {3, "no key after \"=\", so back stays on NUMPAD0, BACKSPACE (its default)"}}},
        {"too many keys",
         "[keys]\nselect = A B\nback = A, B, C\n",
         Defaults,
         {{2, "select takes one key, not 2, so select stays on NUMPAD5 (its default)"},
          {3, "back takes one or two keys, not 3, so back stays on NUMPAD0, BACKSPACE (its default)"}}},
        // The mouse's buttons have key numbers, but no keyboard sends them; Ctrl+Break's (3) does.
        {"a mouse button's number",
         "[keys]\nselect = 0x01\nup = 02\ndown = 0x03\n",
         "F10 @0 | NUMPAD8 @0 | key number 3 @4 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{2, "\"0x01\" is the number of a mouse button, and autoheli receives keyboard keys only, so select stays "
              "on NUMPAD5 (its default)"},
          {3, "\"02\" is the number of a mouse button, and autoheli receives keyboard keys only, so up stays on "
              "NUMPAD8 (its default)"}}},
        {"the same key twice for back",
         "[keys]\nback = END, end\n",
         Defaults,
         {{2, "back names END twice, so back stays on NUMPAD0, BACKSPACE (its default)"}}},
        {"the same setting twice: both lines named, even when they agree",
         "[keys]\nselect = E\nup = W\nselect = E\n",
         "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{2, "select is set on more than one line (also on line 4), so select stays on NUMPAD5 (its default)"},
          {4, "select is set on more than one line (also on line 2), so select stays on NUMPAD5 (its default)"}}},
        {"the same setting three times, one of them bad",
         "[keys]\nup = W\nup = FOO\nup = I\n",
         Defaults,
         {{2, "up is set on more than one line (also on line 3), so up stays on NUMPAD8 (its default)"},
          {3, "\"FOO\" is not a key name autoheli knows, so up stays on NUMPAD8 (its default)"},
          {4, "up is set on more than one line (also on line 2), so up stays on NUMPAD8 (its default)"}}},
        {"a key of two settings: the later line is refused",
         "[keys]\nup = W\nselect = W\n",
         "F10 @0 | W @2 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{3, "W is already the key of up (line 2), so select stays on NUMPAD5 (its default)"}}},
        {"a setting that takes another action's default is refused",
         "[keys]\nselect = NUMPAD0\nmenu = BACKSPACE\n",
         Defaults,
         {{2, "NUMPAD0 is one of the default keys of back, so select stays on NUMPAD5 (its default)"},
          {3, "BACKSPACE is one of the default keys of back, so menu stays on F10 (its default)"}}},
        {"a refusal that brings back a default refuses again",
         "[keys]\ndown = NUMPAD8\nup = NUMPAD8\n",
         Defaults,
         {{2, "NUMPAD8 is the default key of up, so down stays on NUMPAD2 (its default)"},
          {3, "NUMPAD8 is already the key of down (line 2), so up stays on NUMPAD8 (its default)"}}},
        {"back's second key taken by a later setting",
         "[keys]\nback = DELETE, END\nselect = END\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | NUMPAD5 @0 | DELETE, END @2",
         {{3, "END is already a key of back (line 2), so select stays on NUMPAD5 (its default)"}}},
    };
    for (const Case& c : cases)
        Check(c);
}

// [menu] language chooses the menu's texts: zh or en in any case; anything else, or a line in
// the wrong section, leaves zh and says why. The keys around it are read as ever.
TEST(KeySettings, TheLanguageInItsOwnSection)
{
    const struct LanguageCase {
        const char*          name;
        std::string          file;
        std::string          language; // "en @3": in force, and its line
        std::vector<Message> messages;
    } cases[] = {
        // Without a language in force, the messages are in the default one.
        {"none", "[keys]\nup = W\n", "zh @0", {}},
        {"en, after the keys", "[keys]\nup = W\n[menu]\nlanguage = en\n", "en @4", {}},
        {"zh in capitals, with a note", "[MENU]\nLanguage = ZH ; 中文\n", "zh @2", {}},
        {"before any section",
         "language = en\n",
         "en @1",
         {{1, "a setting before any section line ([keys] or [menu]): read all the same"}}},
        {"a language autoheli does not speak",
         "[menu]\nlanguage = english\n",
         "zh @0",
         {{2, "“english” 不是 autoheli 支持的语言（zh、en），所以 language 仍用默认的 zh"}}},
        {"none after the equals sign",
         "[menu]\nlanguage =\n",
         "zh @0",
         {{2, "“=”后面没有语言，所以 language 仍用默认的 zh"}}},
        {"set twice",
         "[menu]\nlanguage = en\nlanguage = zh\n",
         "zh @0",
         {{2, "language 设置了不止一次（另见第 3 行），所以 language 仍用默认的 zh"},
          {3, "language 设置了不止一次（另见第 2 行），所以 language 仍用默认的 zh"}}},
        {"in [keys], and a key in [menu]",
         "[keys]\nlanguage = en\n[menu]\nup = W\n",
         "zh @0",
         {{2, "“language” 写在节 “keys” 里，已忽略。它应该写在 [menu] 里"},
          {4, "“up” 写在节 “menu” 里，已忽略。它应该写在 [keys] 里"}}},
        // Each setting is told where it belongs, whatever the section it is under.
        {"in a misspelt section",
         "[menus]\nlanguage = en\nup = W\n",
         "zh @0",
         {{1, "autoheli 不认识节 “menus”，所以它下面的设置都已忽略。autoheli 只读 [keys] 和 [menu]"},
          {2, "“language” 写在节 “menus” 里，已忽略。它应该写在 [menu] 里"},
          {3, "“up” 写在节 “menus” 里，已忽略。它应该写在 [keys] 里"}}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeySettings          settings;
        std::vector<Message> messages;
        ReadKeySettings(c.file.data(), static_cast<uint32_t>(c.file.size()), false, &settings, Collect, &messages);
        EXPECT_EQ(c.language,
                  std::string(LanguageNames[settings.language]) + " @" + std::to_string(settings.languageLine));
        EXPECT_EQ(c.messages, messages);
    }
}

TEST(KeySettings, LinesThatAreNoSettingAreNamedAndIgnored)
{
    const Case cases[] = {
        {"unknown setting, no name, no \"=\"",
         "[keys]\njump = SPACE\n= F1\nhello\n",
         Defaults,
         {{2, "\"jump\" is not a setting autoheli knows (menu, up, down, select, back; language): ignored"},
          {3, "no setting name before \"=\": ignored"},
          {4, "\"hello\" is not a setting (a setting is a name, \"=\" and a key, as in select = ENTER): ignored"}}},
        {"an unknown section and what is under it",
         "[mouse]\nselect = E\n[keys]\nup = W\n",
         "F10 @0 | W @4 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
         {{1, "section \"mouse\" is unknown (autoheli reads [keys] and [menu]): the settings under it are ignored"},
          {2, "\"select\" is in section \"mouse\", not in [keys]: ignored"}}},
        {"section lines that are not whole",
         "[keys\n[keys] up = W\n",
         Defaults,
         {{1, "\"[keys\" is not a section line (a section is written [keys]): ignored"},
          {2, "\"[keys] up = W\" is not a section line (a section is written [keys]): ignored"}}},
        // Counted as the file holds them: 67 full-width letters are 201 bytes, though 67 once read.
        {"setting lines of 201 bytes: the setting stays on its default, unless another line sets it",
         "[keys]\nup = W" + std::string(195, ' ') + "\nselect = E\nselect = " + Repeated("Ｅ", 64) +
             "\njump = " + std::string(194, 'x') + "\n",
         "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | E @3 | NUMPAD0, BACKSPACE @0",
         {{2, "longer than 200 bytes, so up stays on NUMPAD8 (its default)"},
          {4, "longer than 200 bytes: ignored"},
          {5, "longer than 200 bytes: ignored"}}},
        {"control characters",
         "[keys]\nup = W\x01\nselect\x1b = E\ndown = S\x7f\n",
         Defaults,
         {{2, "holds control characters (is autoheli.ini a text file?): ignored"},
          {3, "holds control characters (is autoheli.ini a text file?): ignored"},
          {4, "holds control characters (is autoheli.ini a text file?): ignored"}}},
        // Once for the file, at its first such line: a file saved in a Chinese code page (GBK).
        {"lines that are not UTF-8, quoted readably",
         "[keys]\nselect = \xE9t\xC3\xA9\n; \xC9\xCF\xD2\xC6\n",
         Defaults,
         {{2, "not UTF-8 text: the file may be saved in a code page such as ANSI (GBK), so its full-width forms "
              "cannot be read. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)"},
          {2, "\"?t\xC3\xA9\" is not a key name autoheli knows, so select stays on NUMPAD5 (its default)"}}},
        // A note after a key, written without its ";" as a Chinese input method or a habit has it.
        {"notes without a semicolon",
         "[keys]\nup = UP （上移）\ndown = DOWN // 下移\nback = NUMPAD0, END back\nselect = A B\n",
         Defaults,
         {{2, "\"(上移)\" is not a key name, so up stays on NUMPAD8 (its default). A note after a setting starts "
              "with ;, as in up = UP ; move up"},
          {3, "\"//\" is not a key name, so down stays on NUMPAD2 (its default). A note after a setting starts "
              "with ;, as in up = UP ; move up"},
          {4, "\"back\" is not a key name, so back stays on NUMPAD0, BACKSPACE (its default). A note after a "
              "setting starts with ;, as in up = UP ; move up"},
          {5, "select takes one key, not 2, so select stays on NUMPAD5 (its default)"}}},
        {"a long quote is cut",
         "[keys]\nselect = " + std::string(40, 'x') + "\n",
         Defaults,
         {{2, "\"" + std::string(32, 'x') +
                  "...\" is not a key name autoheli knows, so select stays on NUMPAD5 (its "
                  "default)"}}},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(KeySettings, FilesThatAreNotPlainUtf8OrTooLong)
{
    const std::string utf16le("\xFF\xFE[\0k\0e\0y\0s\0]\0\n\0", 16);
    const std::string utf16be("\xFE\xFF\0[\0k\0e\0y\0s\0]\0\n", 16);
    const std::string utf16 = "文件保存成了 UTF-16 而不是 UTF-8，或者根本不是文本，所以所有设置都用默认值。请另存为 UTF-8"
                              "（记事本：另存为，编码选 UTF-8）";
    const std::string cut = "autoheli 只读取前 16384 字节，所以这一行和之后的内容都已忽略";
    const Case        cases[] = {
               {"UTF-16, little-endian", utf16le, Defaults, {{0, utf16}}, false, true},
               {"UTF-16, big-endian", utf16be, Defaults, {{0, utf16}}, false, true},
               {"UTF-16 without a byte-order mark",
                std::string("[\0k\0e\0y\0s\0]\0\n\0", 14),
                Defaults,
                {{0, utf16}},
                false,
                true},
               // Its Chinese characters have no NUL, or one at the other place (一 is U+4E00).
               {"UTF-16 without a byte-order mark, starting in Chinese, little-endian",
                Utf16("; 我的按键设置，一\r\n[keys]\r\nmenu = F9\r\n", false),
                Defaults,
                {{0, utf16}},
                false,
                true},
               {"UTF-16 without a byte-order mark, starting in Chinese, big-endian",
                Utf16("; 我的按键设置，一\r\n[keys]\r\nmenu = F9\r\n", true),
                Defaults,
                {{0, utf16}},
                false,
                true},
               // One stray NUL makes its line a line of control characters, not the file UTF-16.
               {"a stray NUL",
                std::string("[keys]\nup = W\n\0\0", 16),
                "F10 @0 | W @2 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
                {{3, "holds control characters (is autoheli.ini a text file?): ignored"}}},
               {"cut short inside its last line",
                "[keys]\nselect = E\nup = NUMPA",
                "F10 @0 | NUMPAD8 @0 | NUMPAD2 @0 | E @2 | NUMPAD0, BACKSPACE @0",
                {{3, cut}},
                true,
                true},
               {"cut short in its first line", "[keys] up = W up = W up = W", Defaults, {{1, cut}}, true, true},
               {"cut short just after a line end",
                "[keys]\nup = W\n",
                "F10 @0 | W @2 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @0",
                {{3, cut}},
                true,
                true},
    };
    for (const Case& c : cases)
        Check(c);
}

// What the settings take of a file read up to a limit, and the line a cut names: only ever one
// the file has. A line feed just past the limit still ends the last line taken.
TEST(KeySettings, ACutNamesOnlyALineTheFileHas)
{
    const std::string cut = "autoheli 只读取前 16384 字节，所以这一行和之后的内容都已忽略";
    const struct {
        const char*          name;
        std::string          file;
        uint32_t             limit;
        uint32_t             taken;
        std::vector<Message> messages;
    } cases[] = {
        {"within the limit", "[keys]\r\n", 16, 8, {}},
        {"exactly the limit", "[keys]\r\n", 8, 8, {}},
        {"the limit between CR and LF, nothing after", "[keys]\r\n", 7, 8, {}},
        {"the limit between CR and LF, a line after", "[keys]\r\nup = W\r\n", 7, 8, {{2, cut}}},
        {"the limit just after a LF", "[keys]\nup = W\n", 7, 7, {{2, cut}}},
        {"the limit inside a line", "[keys]\nup = W\n", 10, 10, {{2, cut}}},
        {"the limit after a CR alone, a line after", "[keys]\rup = W\r", 7, 7, {{2, cut}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As the plugin reads it: the limit and one byte more.
        const uint32_t read = std::min<uint32_t>(static_cast<uint32_t>(c.file.size()), c.limit + 1);
        bool           cutShort = false;
        const uint32_t taken = BytesToRead(c.file.data(), read, c.file.size(), c.limit, &cutShort);
        EXPECT_EQ(c.taken, taken);
        KeySettings          settings;
        std::vector<Message> messages;
        ReadKeySettings(c.file.data(), taken, cutShort, &settings, Collect, &messages);
        EXPECT_EQ(c.messages, messages);
    }
}

} // namespace

// A Chinese input method types full-width forms and its own punctuation: they read as the
// ASCII they stand for, in names, keys, separators, section brackets and comment marks alike;
// other characters are left as they are.
TEST(KeySettings, WhatAChineseInputMethodTypesReadsAsAscii)
{
    struct Row {
        const char* name;
        std::string line;
        std::string narrowed;
    } rows[] = {
        {"a full-width comma", "back = NUMPAD0，BACKSPACE", "back = NUMPAD0,BACKSPACE"},
        {"the enumeration comma", "back = NUMPAD0、BACKSPACE", "back = NUMPAD0,BACKSPACE"},
        {"equals, semicolon and letters", "ｕｐ＝Ｗ；上", "up=W;上"},
        {"the first and the last of the forms", "！～", "!~"},
        {"the ideographic space", "ｕｐ　＝　Ｗ", "up = W"},
        {"a number sign and brackets", "＃ ［ｋｅｙｓ］", "# [keys]"},
        {"lenticular brackets", "【keys】", "[keys]"},
        {"others unchanged: CJK, the ideographic full stop, a form cut short", "中。\xEF\xBC", "中。\xEF\xBC"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string narrowed(row.line.size(), '\0');
        narrowed.resize(NarrowLine({row.line.data(), static_cast<uint32_t>(row.line.size())}, narrowed.data()));
        EXPECT_EQ(row.narrowed, narrowed);
    }

    Check({"a file typed with a Chinese input method",
           "【ｋｅｙｓ】\nｂａｃｋ ＝ ＮＵＭＰＡＤ０、ＢＡＣＫＳＰＡＣＥ\nｕｐ ＝ Ｗ ；上\n［keys］\n",
           "F10 @0 | W @3 | NUMPAD2 @0 | NUMPAD5 @0 | NUMPAD0, BACKSPACE @2",
           {}});
}

// What the log quotes of the file is valid UTF-8, whatever the file holds: each byte of a
// malformed character is a "?", a well-formed one is kept.
TEST(KeySettings, QuotedTextIsValidUtf8)
{
    const struct {
        const char* name;
        std::string key;
        std::string quoted;
    } rows[] = {
        {"Chinese and a character beyond the first plane, kept", "中\xF0\x9F\x98\x80", "中\xF0\x9F\x98\x80"},
        {"a surrogate", "A\xED\xA0\x80", "A???"},
        {"an overlong form of three bytes", "A\xE0\x80\xAF", "A???"},
        {"an overlong form of four bytes", "A\xF0\x8F\xBF\xBF", "A????"},
        {"beyond U+10FFFF", "A\xF4\x90\x80\x80", "A????"},
        {"a lead byte never used", "A\xC0\xAF", "A??"},
        {"a character cut short", "A\xE4\xB8", "A??"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string    file = "[keys]\nup = " + row.key + "\n";
        KeySettings          settings;
        std::vector<Message> messages;
        ReadKeySettings(file.data(), static_cast<uint32_t>(file.size()), false, &settings, Collect, &messages);
        ASSERT_FALSE(messages.empty());
        // In the default language: a quote goes into Chinese as into English, in its marks.
        EXPECT_EQ("“" + row.quoted + "” 不是 autoheli 认识的键名，所以 up 仍用默认的 NUMPAD8", messages.back().text);
        // A malformed character is told of as a file not saved as UTF-8, first.
        EXPECT_EQ(row.quoted == row.key ? 1u : 2u, messages.size());
    }
}
