// Index:
//   [SECTION] Roles
//   [SECTION] One line
//   [SECTION] Messages
//   [SECTION] The file
#include "input/key_settings.h"

#include "input/ini_text.h"
#include "input/key_names.h"

// [SECTION] Roles

// The key roles, then the one setting that is no key.
constexpr uint32_t LanguageSetting = MenuKeyRoleCount;
constexpr uint32_t SettingCount = MenuKeyRoleCount + 1;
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

void AppendKeys(Text* text, const MenuKeys& keys, MenuKeyRole role)
{
    const uint32_t* codes = KeysOfRole(keys, role);
    for (uint32_t i = 0; i < MenuKeyCount(keys, role); ++i) {
        if (i > 0)
            AppendText(text, ", ");
        AppendKeyName(text, codes[i]);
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
    NoKey,
    UnknownKey,
    KeyOutOfRange,
    TooManyKeys,
    SameKeyTwice,
    UnknownLanguage,
};

enum Section { BeforeAnySection, KeysSection, MenuSection, OtherSection };

struct SectionState {
    Section section = BeforeAnySection;
    Span    name = {nullptr, 0}; // for the messages of settings that belong elsewhere
};

struct ParsedLine {
    LineKind    kind = IgnoredLine;
    LineProblem problem = NoProblem;
    uint32_t    role = MenuKeyRoleMenu; // or LanguageSetting
    uint32_t    keys[2] = {0, 0};       // the language's number for a language
    uint32_t    keyCount = 0; // the keys given, even beyond what the role takes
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
    state->name = name;
    if (SameLetters(name.bytes, name.count, "keys") || SameLetters(name.bytes, name.count, "menu")) {
        state->section = SameLetters(name.bytes, name.count, "keys") ? KeysSection : MenuSection;
        parsed.kind = SectionLine;
        return parsed;
    }
    state->section = OtherSection;
    parsed.kind = BadLine, parsed.problem = SectionUnknown, parsed.quote = name;
    return parsed;
}

static void ParseKeys(Span value, ParsedLine* parsed)
{
    const uint32_t allowed = parsed->role == MenuKeyRoleBack ? 2 : 1;
    // Counted first: "select = A B" says more of what is wrong as "two keys" than as "B".
    Span tokens[2] = {};
    for (uint32_t at = 0; at < value.count;) {
        const uint32_t length = Find({value.bytes + at, value.count - at}, ", \t");
        if (length > 0) {
            if (parsed->keyCount < 2)
                tokens[parsed->keyCount] = {value.bytes + at, length};
            ++parsed->keyCount;
        }
        at += length + 1;
    }
    if (parsed->keyCount == 0) {
        parsed->problem = NoKey;
        return;
    }
    if (parsed->keyCount > allowed) {
        parsed->problem = TooManyKeys;
        return;
    }
    for (uint32_t i = 0; i < parsed->keyCount; ++i) {
        const int32_t code = KeyCodeOfName(tokens[i].bytes, tokens[i].count);
        if (code == NoKeyName || code < 1 || code > 254) {
            parsed->problem = code == NoKeyName ? UnknownKey : KeyOutOfRange;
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

static ParsedLine ParseLine(Span line, SectionState* state)
{
    ParsedLine parsed;
    Span       content = Trim(line);
    if (content.count == 0 || content.bytes[0] == ';' || content.bytes[0] == '#')
        return parsed;
    parsed.kind = BadLine;
    if (line.count > 0 && line.bytes[line.count - 1] == '\r')
        --line.count;
    if (line.count > KeySettingLineMaxBytes) {
        parsed.problem = LineTooLong;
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
    if (state->section == OtherSection) {
        parsed.problem = InOtherSection, parsed.section = state->name;
        return parsed;
    }
    uint32_t role = 0;
    while (role < SettingCount && !SameLetters(name.bytes, name.count, RoleNames[role]))
        ++role;
    if (role == SettingCount) {
        parsed.problem = UnknownName;
        return parsed;
    }
    parsed.role = role;
    const Section home = role == LanguageSetting ? MenuSection : KeysSection;
    if (state->section != BeforeAnySection && state->section != home) {
        parsed.problem = InOtherSection, parsed.section = state->name;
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

static void AppendStaysOnDefault(Text* text, uint32_t role)
{
    AppendText(text, ": ");
    AppendText(text, RoleNames[role]);
    AppendText(text, " stays on ");
    if (role == LanguageSetting)
        AppendText(text, LanguageNames[LanguageZh]);
    else
        AppendKeys(text, DefaultMenuKeys, static_cast<MenuKeyRole>(role));
    AppendText(text, " (its default)");
}

static void AppendProblem(Text* text, const ParsedLine& parsed)
{
    switch (parsed.problem) {
    case LineTooLong:
        AppendText(text, "longer than ");
        AppendNumber(text, KeySettingLineMaxBytes);
        AppendText(text, " bytes: ignored");
        return;
    case LineHasControls: AppendText(text, "holds control characters (is autoheli.ini a text file?): ignored"); return;
    case SectionMalformed:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no section line (a section is written [keys]): ignored");
        return;
    case SectionUnknown:
        AppendText(text, "section ");
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is unknown (autoheli reads [keys] and [menu]): the settings under it are ignored");
        return;
    case InOtherSection:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is in section ");
        AppendQuoted(text, parsed.section.bytes, parsed.section.count);
        AppendText(text, parsed.role == LanguageSetting ? ", not in [menu]: ignored" : ", not in [keys]: ignored");
        return;
    case NoEquals:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no setting (a setting is a name, \"=\" and a key, as in select = ENTER): ignored");
        return;
    case NoName: AppendText(text, "no setting name before \"=\": ignored"); return;
    case UnknownName:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no setting autoheli knows (menu, up, down, select, back; language): ignored");
        return;
    case NoKey: AppendText(text, parsed.role == LanguageSetting ? "no language after \"=\"" : "no key after \"=\""); break;
    case UnknownKey:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no key name autoheli knows");
        break;
    case KeyOutOfRange:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no key number (they go from 1 to 254)");
        break;
    case TooManyKeys:
        AppendText(text, RoleNames[parsed.role]);
        AppendText(text, parsed.role == MenuKeyRoleBack ? " takes one or two keys, not " : " takes one key, not ");
        AppendNumber(text, parsed.keyCount);
        break;
    case SameKeyTwice:
        AppendText(text, "back names ");
        AppendKeyName(text, parsed.keys[0]);
        AppendText(text, " twice");
        break;
    case UnknownLanguage:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no language autoheli speaks (zh, en)");
        break;
    case NoProblem: return;
    }
    AppendStaysOnDefault(text, parsed.role);
}

static void AppendDuplicate(Text* text, uint32_t role, uint32_t otherLine)
{
    AppendText(text, RoleNames[role]);
    AppendText(text, " is set on more than one line (also on line ");
    AppendNumber(text, otherLine);
    AppendText(text, ")");
    AppendStaysOnDefault(text, role);
}

static void AppendClash(Text* text, uint32_t role, const RoleOutcome& outcome)
{
    AppendKeyName(text, outcome.clashKey);
    AppendText(text, outcome.clashRole == MenuKeyRoleBack ? " is already a key of " : " is already the key of ");
    AppendText(text, RoleNames[outcome.clashRole]);
    if (outcome.clashLine == 0) {
        AppendText(text, " (its default)");
    } else {
        AppendText(text, " (line ");
        AppendNumber(text, outcome.clashLine);
        AppendText(text, ")");
    }
    AppendStaysOnDefault(text, role);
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

// Every line that is not used, in the order of the lines.
static void ReportLines(Span file, const RoleOutcome* outcomes, uint32_t cutLine, KeySettingsReport report,
                        void* context)
{
    SectionState section;
    LineCursor   cursor = {file};
    Span         line;
    Text         text;
    bool         toldOfSettingsBeforeSection = false;
    while (NextLine(&cursor, &line)) {
        const ParsedLine   parsed = ParseLine(line, &section);
        const RoleOutcome& outcome = outcomes[parsed.role];
        text.length = 0;
        if (parsed.kind == SettingLine && parsed.beforeAnySection && !toldOfSettingsBeforeSection) {
            toldOfSettingsBeforeSection = true;
            AppendText(&text, "a setting before any section line ([keys] or [menu]): read all the same");
            report(context, cursor.number, text);
            text.length = 0;
        }
        if (parsed.kind == BadLine || (parsed.kind == SettingLine && parsed.problem != NoProblem))
            AppendProblem(&text, parsed);
        else if (parsed.kind == SettingLine && outcome.lines > 1)
            AppendDuplicate(&text, parsed.role,
                            cursor.number == outcome.firstLine ? outcome.secondLine : outcome.firstLine);
        else if (parsed.kind == SettingLine && outcome.refused)
            AppendClash(&text, parsed.role, outcome);
        if (text.length > 0)
            report(context, cursor.number, text);
    }
    if (cutLine != 0) {
        text.length = 0;
        AppendText(&text, "autoheli.ini is longer than ");
        AppendNumber(&text, KeySettingsMaxBytes);
        AppendText(&text, " bytes: this line and all after it are ignored");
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
            AppendText(&text, "it is saved as UTF-16, not as UTF-8, or it is no text at all: every setting stays on "
                              "its default. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)");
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
        ReportLines(file, outcomes, cutLine, report, context);
}
