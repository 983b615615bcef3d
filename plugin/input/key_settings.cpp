// Index:
//   [SECTION] Roles
//   [SECTION] One line
//   [SECTION] Messages
//   [SECTION] The file
#include "input/key_settings.h"

#include "input/ini_text.h"
#include "input/key_names.h"
#include "log/messages.h"

// [SECTION] Roles

// The key roles, then the one setting that is no key.
constexpr uint32_t           LanguageSetting = MenuKeyRoleCount;
constexpr uint32_t           SettingCount = MenuKeyRoleCount + 1;
static constexpr const char* RoleNames[SettingCount] = {"menu", "up", "down", "select", "back", "language"};

const char* MenuKeyRoleName(MenuKeyRole role)
{
    return RoleNames[role];
}

static uint32_t* KeysOfRole(MenuKeys* keys, MenuKeyRole role)
{
    switch (role) {
    case MenuKeyRoleMenu: return &keys->menu;
    case MenuKeyRoleUp: return &keys->up;
    case MenuKeyRoleDown: return &keys->down;
    case MenuKeyRoleSelect: return &keys->select;
    default: return keys->back;
    }
}

const uint32_t* KeysOfRole(const MenuKeys& keys, MenuKeyRole role)
{
    switch (role) {
    case MenuKeyRoleMenu: return &keys.menu;
    case MenuKeyRoleUp: return &keys.up;
    case MenuKeyRoleDown: return &keys.down;
    case MenuKeyRoleSelect: return &keys.select;
    default: return keys.back;
    }
}

uint32_t MenuKeyCount(const MenuKeys& keys, MenuKeyRole role)
{
    return role == MenuKeyRoleBack && keys.back[1] != 0 ? 2 : 1;
}

void AppendKeys(Text* text, const MenuKeys& keys, MenuKeyRole role, Language language)
{
    const uint32_t* codes = KeysOfRole(keys, role);
    for (uint32_t i = 0; i < MenuKeyCount(keys, role); ++i) {
        if (i > 0)
            AppendText(text, ", ");
        AppendKeyName(text, codes[i], language);
    }
}

// [SECTION] One line

enum LineKind {
    IgnoredLine, // blank or a comment
    SectionLine, // a known section's
    SettingLine, // a known setting, with or without a problem
    BadLine,
};

enum LineProblem {
    NoProblem,
    LineTooLong,
    LineHasControls,
    SectionMalformed,
    SectionUnknown,
    InOtherSection, // an unknown one, or the other known one
    NoEquals,
    NoName,
    UnknownName,
    // The setting's role is known: it stays on its default.
    SettingTooLong, // unless another line sets it
    NoKey,
    UnknownKey,
    KeyOutOfRange,
    MouseButton,
    NoteWithoutSemicolon,
    TooManyKeys,
    SameKeyTwice,
    UnknownLanguage,
};

enum Section { BeforeAnySection, KeysSection, MenuSection, OtherSection };

// The section's name is kept for the messages of the settings under it that belong elsewhere:
// a copy, since each line is read into the same place. Enough of it for a quote to show that
// it goes on.
constexpr uint32_t SectionNameKept = 40;
struct SectionState {
    Section  section = BeforeAnySection;
    char     name[SectionNameKept] = {};
    uint32_t nameCount = 0;
};

struct ParsedLine {
    LineKind    kind = IgnoredLine;
    LineProblem problem = NoProblem;
    uint32_t    role = MenuKeyRoleMenu; // or LanguageSetting
    uint32_t    keys[2] = {0, 0};       // the language's number for a language
    uint32_t    keyCount = 0;           // the keys given, even beyond what the role takes
    Span        quote = {nullptr, 0};
    Span        section = {nullptr, 0};
    bool        beforeAnySection = false;
};

static bool HasControls(Span span)
{
    for (uint32_t i = 0; i < span.count; ++i) {
        const unsigned char c = static_cast<unsigned char>(span.bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
            return true;
    }
    return false;
}

static ParsedLine ParseSection(Span content, SectionState* state)
{
    ParsedLine     parsed;
    const uint32_t close = Find(content, "]");
    const Span     rest = close < content.count ? Trim(After(content, close)) : Span{nullptr, 0};
    if (close == content.count || (rest.count > 0 && rest.bytes[0] != ';' && rest.bytes[0] != '#')) {
        parsed.kind = BadLine, parsed.problem = SectionMalformed, parsed.quote = content;
        return parsed;
    }
    const Span name = Trim({content.bytes + 1, close - 1});
    state->nameCount = name.count < SectionNameKept ? name.count : SectionNameKept;
    for (uint32_t i = 0; i < state->nameCount; ++i)
        state->name[i] = name.bytes[i];
    if (SameLetters(name.bytes, name.count, "keys") || SameLetters(name.bytes, name.count, "menu")) {
        state->section = SameLetters(name.bytes, name.count, "keys") ? KeysSection : MenuSection;
        parsed.kind = SectionLine;
        return parsed;
    }
    state->section = OtherSection;
    parsed.kind = BadLine, parsed.problem = SectionUnknown, parsed.quote = name;
    return parsed;
}

// The mouse's buttons have virtual-key codes too, but the keyboard callback never receives them.
static bool IsMouseButton(int32_t code)
{
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6;
}

static bool IsKeyName(Span token)
{
    return KeyCodeOfName(token.bytes, token.count) != NoKeyName;
}

static void ParseKeys(Span value, ParsedLine* parsed)
{
    const uint32_t allowed = parsed->role == MenuKeyRoleBack ? 2 : 1;
    // Counted first: "select = A B" says more of what is wrong as "two keys" than as "B". A word
    // that is no key after a key is a note written without its ";".
    Span tokens[2] = {};
    Span note = {nullptr, 0};
    for (uint32_t at = 0; at < value.count;) {
        const uint32_t length = Find({value.bytes + at, value.count - at}, ", \t");
        if (length > 0) {
            const Span token = {value.bytes + at, length};
            if (parsed->keyCount < 2)
                tokens[parsed->keyCount] = token;
            if (parsed->keyCount > 0 && note.bytes == nullptr && IsKeyName(tokens[0]) && !IsKeyName(token))
                note = token;
            ++parsed->keyCount;
        }
        at += length + 1;
    }
    if (parsed->keyCount == 0) {
        parsed->problem = NoKey;
        return;
    }
    if (note.bytes != nullptr) {
        parsed->problem = NoteWithoutSemicolon, parsed->quote = note;
        return;
    }
    if (parsed->keyCount > allowed) {
        parsed->problem = TooManyKeys;
        return;
    }
    for (uint32_t i = 0; i < parsed->keyCount; ++i) {
        const int32_t code = KeyCodeOfName(tokens[i].bytes, tokens[i].count);
        if (code == NoKeyName || code < 1 || code > 254 || IsMouseButton(code)) {
            parsed->problem = code == NoKeyName ? UnknownKey : IsMouseButton(code) ? MouseButton : KeyOutOfRange;
            parsed->quote = tokens[i];
            return;
        }
        parsed->keys[i] = static_cast<uint32_t>(code);
    }
    if (parsed->keyCount == 2 && parsed->keys[0] == parsed->keys[1])
        parsed->problem = SameKeyTwice;
}

static void ParseLanguage(Span value, ParsedLine* parsed)
{
    if (value.count == 0) {
        parsed->problem = NoKey;
        return;
    }
    for (uint32_t language = 0; language < LanguageCount; ++language)
        if (SameLetters(value.bytes, value.count, LanguageNames[language])) {
            parsed->keys[0] = language;
            parsed->keyCount = 1;
            return;
        }
    parsed->problem = UnknownLanguage, parsed->quote = value;
}

// Each line is read as narrowed, into this one place: a line refers to it until the next.
static char NarrowedLine[KeySettingsMaxBytes + 1];

static uint32_t RoleNamed(Span name)
{
    uint32_t role = 0;
    while (role < SettingCount && !SameLetters(name.bytes, name.count, RoleNames[role]))
        ++role;
    return role;
}

// The setting a line names before its "=", if it is one; for a line refused before it is read.
static uint32_t SettingOfLine(Span content)
{
    const uint32_t equals = Find(content, "=");
    return equals == content.count ? SettingCount : RoleNamed(Trim(Before(content, equals)));
}

static ParsedLine ParseLine(Span line, SectionState* state)
{
    ParsedLine     parsed;
    const uint32_t narrowedCount = line.count < sizeof NarrowedLine ? line.count : sizeof NarrowedLine;
    Span           content = Trim({NarrowedLine, NarrowLine({line.bytes, narrowedCount}, NarrowedLine)});
    if (content.count == 0 || content.bytes[0] == ';' || content.bytes[0] == '#')
        return parsed;
    parsed.kind = BadLine;
    if (line.count > 0 && line.bytes[line.count - 1] == '\r')
        --line.count;
    // As the file holds it: a player counts the bytes their editor saved.
    if (line.count > KeySettingLineMaxBytes) {
        const uint32_t role = SettingOfLine(Trim(Before(content, Find(content, ";#"))));
        parsed.problem = role == SettingCount ? LineTooLong : SettingTooLong;
        parsed.role = role == SettingCount ? parsed.role : role;
        return parsed;
    }
    if (HasControls(line)) {
        parsed.problem = LineHasControls;
        return parsed;
    }
    if (content.bytes[0] == '[')
        return ParseSection(content, state);

    content = Trim(Before(content, Find(content, ";#")));
    const uint32_t equals = Find(content, "=");
    if (equals == content.count) {
        parsed.problem = NoEquals, parsed.quote = content;
        return parsed;
    }
    const Span name = Trim(Before(content, equals));
    if (name.count == 0) {
        parsed.problem = NoName;
        return parsed;
    }
    parsed.quote = name;
    const uint32_t role = RoleNamed(name);
    if (role == SettingCount) {
        parsed.problem = UnknownName;
        return parsed;
    }
    parsed.role = role;
    const Section home = role == LanguageSetting ? MenuSection : KeysSection;
    if (state->section != BeforeAnySection && state->section != home) {
        parsed.problem = InOtherSection, parsed.section = {state->name, state->nameCount};
        return parsed;
    }
    parsed.kind = SettingLine;
    parsed.beforeAnySection = state->section == BeforeAnySection;
    const Span value = Trim(After(content, equals));
    if (role == LanguageSetting)
        ParseLanguage(value, &parsed);
    else
        ParseKeys(value, &parsed);
    return parsed;
}

// [SECTION] Messages

// What the file says of each role once all its lines are read.
struct RoleOutcome {
    uint32_t lines = 0; // lines that set the role
    uint32_t firstLine = 0, secondLine = 0;
    uint32_t keys[2] = {0, 0};
    uint32_t keyCount = 0;
    uint32_t line = 0;        // the one usable line, if it is the only line
    bool     refused = false; // its keys clash with another role's
    uint32_t clashKey = 0;    // why: the key,
    uint32_t clashRole = 0;   //   the role that has it,
    uint32_t clashLine = 0;   //   and that role's line, 0 for its default
};

static void AppendStaysOnDefault(Text* text, Language language, uint32_t role)
{
    Text given;
    given.length = 0;
    if (role == LanguageSetting)
        AppendText(&given, LanguageNames[LanguageZh]);
    else
        AppendKeys(&given, DefaultMenuKeys, static_cast<MenuKeyRole>(role), language);
    AppendMessage(text, language, MessageStaysOnDefault, {PieceWords(RoleNames[role]), PieceBytes(given)});
}

// The message of each problem of a line that is no usable setting; from SettingTooLong on, of
// a setting that stays on its default.
static constexpr Message ProblemMessages[] = {
    MessageCount,          MessageLineTooLong,      MessageLineHasControls,      MessageSectionMalformed,
    MessageSectionUnknown, MessageNotInKeys,        MessageNoEquals,             MessageNoName,
    MessageUnknownName,    MessageSettingTooLong,   MessageNoKey,                MessageUnknownKey,
    MessageKeyOutOfRange,  MessageMouseButton,      MessageNoteWithoutSemicolon, MessageTooManyKeys,
    MessageSameKeyTwice,   MessageUnknownLanguage,
};
static_assert(sizeof ProblemMessages / sizeof ProblemMessages[0] == UnknownLanguage + 1, "one message a problem");

static void AppendProblem(Text* text, Language language, const ParsedLine& parsed)
{
    Message message = ProblemMessages[parsed.problem];
    if (parsed.problem == InOtherSection && parsed.role == LanguageSetting)
        message = MessageNotInMenu;
    else if (parsed.problem == NoKey && parsed.role == LanguageSetting)
        message = MessageNoLanguage;
    else if (parsed.problem == TooManyKeys && parsed.role == MenuKeyRoleBack)
        message = MessageTooManyBackKeys;
    const MessagePiece quote = PieceQuoted(parsed.quote.bytes, parsed.quote.count);
    Text               key;
    switch (parsed.problem) {
    case NoProblem: return;
    case LineTooLong:
    case SettingTooLong: AppendMessage(text, language, message, {PieceNumber(KeySettingLineMaxBytes)}); break;
    case InOtherSection:
        AppendMessage(text, language, message, {quote, PieceQuoted(parsed.section.bytes, parsed.section.count)});
        return;
    case TooManyKeys:
        AppendMessage(text, language, message, {PieceWords(RoleNames[parsed.role]), PieceNumber(parsed.keyCount)});
        break;
    case SameKeyTwice:
        key.length = 0;
        AppendKeyName(&key, parsed.keys[0], language);
        AppendMessage(text, language, message, {PieceBytes(key)});
        break;
    default: AppendMessage(text, language, message, {quote}); break;
    }
    if (parsed.problem >= SettingTooLong)
        AppendStaysOnDefault(text, language, parsed.role);
    if (parsed.problem == NoteWithoutSemicolon)
        AppendMessage(text, language, MessageNoteHint);
}

static void AppendDuplicate(Text* text, Language language, uint32_t role, uint32_t otherLine)
{
    AppendMessage(text, language, MessageSetTwice, {PieceWords(RoleNames[role]), PieceNumber(otherLine)});
    AppendStaysOnDefault(text, language, role);
}

static void AppendClash(Text* text, Language language, uint32_t role, const RoleOutcome& outcome)
{
    Text key;
    key.length = 0;
    AppendKeyName(&key, outcome.clashKey, language);
    const bool    back = outcome.clashRole == MenuKeyRoleBack;
    const Message message = outcome.clashLine == 0 ? (back ? MessageKeyOfBackDefault : MessageKeyOfOtherDefault)
                                                   : (back ? MessageKeyOfBackLine : MessageKeyOfOtherLine);
    AppendMessage(text, language, message,
                  {PieceBytes(key), PieceWords(RoleNames[outcome.clashRole]), PieceNumber(outcome.clashLine)});
    AppendStaysOnDefault(text, language, role);
}

// [SECTION] The file

static bool KeysShared(const MenuKeys& keys, MenuKeyRole a, MenuKeyRole b, uint32_t* key)
{
    for (uint32_t i = 0; i < MenuKeyCount(keys, a); ++i)
        for (uint32_t j = 0; j < MenuKeyCount(keys, b); ++j)
            if (KeysOfRole(keys, a)[i] == KeysOfRole(keys, b)[j]) {
                *key = KeysOfRole(keys, a)[i];
                return true;
            }
    return false;
}

// Refuses settings until the keys in force are distinct: of two settings that share a key the
// later line, of a setting and another role's default the setting. The latest line goes
// first, so that what a line refuses never depends on lines below it.
static void RefuseClashes(KeySettings* settings, RoleOutcome* outcomes)
{
    for (;;) {
        uint32_t refuse = MenuKeyRoleCount, other = 0, key = 0;
        for (uint32_t a = 0; a < MenuKeyRoleCount; ++a)
            for (uint32_t b = 0; b < MenuKeyRoleCount; ++b) {
                uint32_t       shared = 0;
                const uint32_t lineA = settings->line[a], lineB = settings->line[b];
                if (a == b || lineA == 0 || lineA < lineB ||
                    !KeysShared(settings->keys, static_cast<MenuKeyRole>(a), static_cast<MenuKeyRole>(b), &shared))
                    continue;
                if (refuse == MenuKeyRoleCount || lineA > settings->line[refuse])
                    refuse = a, other = b, key = shared;
            }
        if (refuse == MenuKeyRoleCount)
            return;
        const MenuKeyRole role = static_cast<MenuKeyRole>(refuse);
        RoleOutcome&      outcome = outcomes[refuse];
        outcome.refused = true;
        outcome.clashKey = key;
        outcome.clashRole = other;
        outcome.clashLine = settings->line[other];
        uint32_t* keys = KeysOfRole(&settings->keys, role);
        keys[0] = KeysOfRole(DefaultMenuKeys, role)[0];
        if (role == MenuKeyRoleBack)
            keys[1] = DefaultMenuKeys.back[1];
        settings->line[refuse] = 0;
    }
}

// What the lines give each role, and which lines give it.
static void GatherSettings(Span file, RoleOutcome* outcomes)
{
    SectionState section;
    LineCursor   cursor = {file};
    Span         line;
    while (NextLine(&cursor, &line)) {
        const ParsedLine parsed = ParseLine(line, &section);
        if (parsed.kind != SettingLine)
            continue;
        RoleOutcome& outcome = outcomes[parsed.role];
        if (++outcome.lines == 1)
            outcome.firstLine = cursor.number;
        else if (outcome.lines == 2)
            outcome.secondLine = cursor.number;
        if (parsed.problem != NoProblem)
            continue;
        outcome.keys[0] = parsed.keys[0];
        outcome.keys[1] = parsed.keys[1];
        outcome.keyCount = parsed.keyCount;
        outcome.line = cursor.number;
    }
}

// A role set on one line, and usable there, takes that line's keys.
static void ApplySettings(const RoleOutcome* outcomes, KeySettings* settings)
{
    const RoleOutcome& language = outcomes[LanguageSetting];
    if (language.lines == 1 && language.line != 0) {
        settings->language = static_cast<Language>(language.keys[0]);
        settings->languageLine = language.line;
    }
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
        const RoleOutcome& outcome = outcomes[role];
        if (outcome.lines != 1 || outcome.line == 0)
            continue;
        uint32_t* keys = KeysOfRole(&settings->keys, static_cast<MenuKeyRole>(role));
        keys[0] = outcome.keys[0];
        if (role == MenuKeyRoleBack)
            keys[1] = outcome.keyCount == 2 ? outcome.keys[1] : 0;
        settings->line[role] = outcome.line;
    }
}

// Every line that is not used, in the order of the lines; and the first that is not UTF-8, as
// a file saved in a code page has, once for the file.
static void ReportLines(Span file, const RoleOutcome* outcomes, uint32_t cutLine, Language language,
                        KeySettingsReport report, void* context)
{
    SectionState section;
    LineCursor   cursor = {file};
    Span         line;
    Text         text;
    bool         toldOfSettingsBeforeSection = false, toldOfEncoding = false;
    const auto   tell = [&](Message message) {
        text.length = 0;
        AppendMessage(&text, language, message);
        report(context, cursor.number, text);
    };
    while (NextLine(&cursor, &line)) {
        if (!toldOfEncoding && !WholeUtf8Text(line.bytes, line.count)) {
            toldOfEncoding = true;
            tell(MessageNotUtf8);
        }
        ParsedLine         parsed = ParseLine(line, &section);
        const RoleOutcome& outcome = outcomes[parsed.role];
        if (parsed.kind == SettingLine && parsed.beforeAnySection && !toldOfSettingsBeforeSection) {
            toldOfSettingsBeforeSection = true;
            tell(MessageBeforeAnySection);
        }
        // A line too long to be read leaves its setting on its default only if no other sets it.
        if (parsed.problem == SettingTooLong && outcome.lines > 0)
            parsed.problem = LineTooLong;
        text.length = 0;
        if (parsed.kind == BadLine || (parsed.kind == SettingLine && parsed.problem != NoProblem))
            AppendProblem(&text, language, parsed);
        else if (parsed.kind == SettingLine && outcome.lines > 1)
            AppendDuplicate(&text, language, parsed.role,
                            cursor.number == outcome.firstLine ? outcome.secondLine : outcome.firstLine);
        else if (parsed.kind == SettingLine && outcome.refused)
            AppendClash(&text, language, parsed.role, outcome);
        if (text.length > 0)
            report(context, cursor.number, text);
    }
    if (cutLine != 0) {
        text.length = 0;
        AppendMessage(&text, language, MessageFileTooLong, {PieceNumber(KeySettingsMaxBytes)});
        report(context, cutLine, text);
    }
}

void ReadKeySettings(const char* bytes, uint32_t size, bool cutShort, KeySettings* settings, KeySettingsReport report,
                     void* context)
{
    settings->keys = DefaultMenuKeys;
    for (uint32_t& line : settings->line)
        line = 0;
    settings->language = LanguageZh;
    settings->languageLine = 0;
    if (LooksLikeUtf16(bytes, size)) {
        if (report) {
            Text text;
            text.length = 0;
            AppendMessage(&text, settings->language, MessageUtf16);
            report(context, 0, text);
        }
        return;
    }
    uint32_t    cutLine = 0;
    const Span  file = LinesToRead(bytes, size, cutShort, &cutLine);
    RoleOutcome outcomes[SettingCount];
    GatherSettings(file, outcomes);
    ApplySettings(outcomes, settings);
    RefuseClashes(settings, outcomes);
    if (report)
        ReportLines(file, outcomes, cutLine, settings->language, report, context);
}
