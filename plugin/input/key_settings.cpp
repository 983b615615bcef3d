// Index:
//   [SECTION] Roles
//   [SECTION] One line
//   [SECTION] Messages
//   [SECTION] The file
#include "input/key_settings.h"

#include "input/key_names.h"

// [SECTION] Roles

static constexpr const char* RoleNames[MenuKeyRoleCount] = {"menu", "up", "down", "select", "back"};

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

struct Span {
    const char* bytes;
    uint32_t    count;
};

static bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

static Span Trim(Span span)
{
    while (span.count > 0 && IsSpace(span.bytes[0]))
        ++span.bytes, --span.count;
    while (span.count > 0 && IsSpace(span.bytes[span.count - 1]))
        --span.count;
    return span;
}

static Span Before(Span span, uint32_t at)
{
    return {span.bytes, at};
}

static Span After(Span span, uint32_t at)
{
    return {span.bytes + at + 1, span.count - at - 1};
}

// Where the first of the characters is in the span, or its length.
static uint32_t Find(Span span, const char* characters)
{
    for (uint32_t at = 0; at < span.count; ++at)
        for (const char* c = characters; *c != '\0'; ++c)
            if (span.bytes[at] == *c)
                return at;
    return span.count;
}

enum LineKind {
    IgnoredLine, // blank or a comment
    KeysSectionLine,
    SettingLine, // a known setting, with or without a problem
    BadLine,
};

enum LineProblem {
    NoProblem,
    LineTooLong,
    LineHasControls,
    SectionMalformed,
    SectionUnknown,
    InUnknownSection,
    NoEquals,
    NoName,
    UnknownName,
    // The setting's role is known: it stays on its default.
    NoKey,
    UnknownKey,
    KeyOutOfRange,
    TooManyKeys,
    SameKeyTwice,
};

enum Section { BeforeAnySection, KeysSection, OtherSection };

struct SectionState {
    Section section = BeforeAnySection;
    Span    name = {nullptr, 0}; // of an OtherSection, for its settings' messages
};

struct ParsedLine {
    LineKind    kind = IgnoredLine;
    LineProblem problem = NoProblem;
    MenuKeyRole role = MenuKeyRoleMenu;
    uint32_t    keys[2] = {0, 0};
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
    if (SameLetters(name.bytes, name.count, "keys")) {
        state->section = KeysSection;
        parsed.kind = KeysSectionLine;
        return parsed;
    }
    state->section = OtherSection, state->name = name;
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
        parsed.problem = InUnknownSection, parsed.section = state->name;
        return parsed;
    }
    uint32_t role = 0;
    while (role < MenuKeyRoleCount && !SameLetters(name.bytes, name.count, RoleNames[role]))
        ++role;
    if (role == MenuKeyRoleCount) {
        parsed.problem = UnknownName;
        return parsed;
    }
    parsed.kind = SettingLine;
    parsed.role = static_cast<MenuKeyRole>(role);
    parsed.beforeAnySection = state->section == BeforeAnySection;
    ParseKeys(Trim(After(content, equals)), &parsed);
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

static void AppendStaysOnDefault(Text* text, MenuKeyRole role)
{
    AppendText(text, ": ");
    AppendText(text, RoleNames[role]);
    AppendText(text, " stays on ");
    AppendKeys(text, DefaultMenuKeys, role);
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
        AppendText(text, " is unknown (autoheli reads [keys]): the settings under it are ignored");
        return;
    case InUnknownSection:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is in section ");
        AppendQuoted(text, parsed.section.bytes, parsed.section.count);
        AppendText(text, ", not in [keys]: ignored");
        return;
    case NoEquals:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no setting (a setting is a name, \"=\" and a key, as in select = ENTER): ignored");
        return;
    case NoName: AppendText(text, "no setting name before \"=\": ignored"); return;
    case UnknownName:
        AppendQuoted(text, parsed.quote.bytes, parsed.quote.count);
        AppendText(text, " is no setting autoheli knows (menu, up, down, select, back): ignored");
        return;
    case NoKey: AppendText(text, "no key after \"=\""); break;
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
    case NoProblem: return;
    }
    AppendStaysOnDefault(text, parsed.role);
}

static void AppendDuplicate(Text* text, MenuKeyRole role, uint32_t otherLine)
{
    AppendText(text, RoleNames[role]);
    AppendText(text, " is set on more than one line (also on line ");
    AppendNumber(text, otherLine);
    AppendText(text, ")");
    AppendStaysOnDefault(text, role);
}

static void AppendClash(Text* text, MenuKeyRole role, const RoleOutcome& outcome)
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

// Where the line at the start of span ends: its line feed, its carriage return and line feed,
// or a carriage return alone, as old editors end lines; span.count when it does not end.
static uint32_t LineEnd(Span span, uint32_t* endLength)
{
    const uint32_t end = Find(span, "\r\n");
    *endLength = end + 1 < span.count && span.bytes[end] == '\r' && span.bytes[end + 1] == '\n' ? 2 : 1;
    return end;
}

// The lines of the text, each without its line end, with their numbers from 1.
struct LineCursor {
    Span     rest;
    uint32_t number = 0;
};

static bool NextLine(LineCursor* cursor, Span* line)
{
    if (cursor->rest.bytes == nullptr)
        return false;
    uint32_t       endLength = 1;
    const uint32_t end = LineEnd(cursor->rest, &endLength);
    *line = Before(cursor->rest, end);
    cursor->rest = end < cursor->rest.count ? After(cursor->rest, end + endLength - 1) : Span{nullptr, 0};
    ++cursor->number;
    return true;
}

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

// UTF-16 by its byte-order mark, or by NULs in every other byte of its start, as ASCII text
// saved as UTF-16 has them. A stray NUL elsewhere is a control character of its line.
static bool LooksLikeUtf16(const char* bytes, uint32_t size)
{
    const auto byte = [bytes](uint32_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    const uint32_t start = size < 64 ? size & ~1u : 64;
    bool           oddNul = start > 0, evenNul = start > 0;
    for (uint32_t at = 0; at < start; at += 2)
        evenNul = evenNul && byte(at) == 0, oddNul = oddNul && byte(at + 1) == 0;
    return oddNul || evenNul;
}

uint32_t NarrowFullWidthForms(char* bytes, uint32_t size)
{
    if (LooksLikeUtf16(bytes, size))
        return size;
    const auto byte = [bytes](uint32_t at) { return static_cast<unsigned char>(bytes[at]); };
    uint32_t   to = 0;
    for (uint32_t at = 0; at < size;) {
        // U+FF01 to U+FF5E: EF BC 81 to EF BC BF, and EF BD 80 to EF BD 9E.
        const bool fullWidth = at + 2 < size && byte(at) == 0xEF &&
                               ((byte(at + 1) == 0xBC && byte(at + 2) >= 0x81 && byte(at + 2) <= 0xBF) ||
                                (byte(at + 1) == 0xBD && byte(at + 2) >= 0x80 && byte(at + 2) <= 0x9E));
        // U+3000, the ideographic space, which the same input methods type for a space.
        const bool wideSpace = at + 2 < size && byte(at) == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80;
        if (fullWidth) {
            const uint32_t code = 0xF000u | (byte(at + 1) & 0x3Fu) << 6 | (byte(at + 2) & 0x3Fu);
            bytes[to++] = static_cast<char>(code - 0xFEE0u);
            at += 3;
        } else if (wideSpace) {
            bytes[to++] = ' ';
            at += 3;
        } else {
            bytes[to++] = bytes[at++];
        }
    }
    return to;
}

// The whole lines to read: after a UTF-8 byte-order mark, and in a file cut short up to its
// last line feed, since the start of a line that goes on unread says nothing sure. *cutLine is
// that line's number, or 0.
static Span LinesToRead(const char* bytes, uint32_t size, bool cutShort, uint32_t* cutLine)
{
    Span file = {bytes, size};
    if (size >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF')
        file = {bytes + 3, size - 3};
    *cutLine = 0;
    if (!cutShort)
        return file;
    uint32_t lineEnds = 0, end = 0;
    for (Span rest = file; rest.count > 0;) {
        uint32_t       endLength = 1;
        const uint32_t at = LineEnd(rest, &endLength);
        if (at == rest.count)
            break;
        ++lineEnds;
        end += at + endLength;
        rest = {rest.bytes + at + endLength, rest.count - at - endLength};
    }
    *cutLine = lineEnds + 1;
    return end == 0 ? Span{nullptr, 0} : Span{file.bytes, end};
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
            AppendText(&text, "a setting before any [keys] line: read as a key all the same");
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
    if (LooksLikeUtf16(bytes, size)) {
        if (report) {
            Text text;
            text.length = 0;
            AppendText(&text, "it is saved as UTF-16, not as UTF-8, or it is no text at all: every key stays on its "
                              "default. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)");
            report(context, 0, text);
        }
        return;
    }
    uint32_t    cutLine = 0;
    const Span  file = LinesToRead(bytes, size, cutShort, &cutLine);
    RoleOutcome outcomes[MenuKeyRoleCount];
    GatherSettings(file, outcomes);
    ApplySettings(outcomes, settings);
    RefuseClashes(settings, outcomes);
    if (report)
        ReportLines(file, outcomes, cutLine, report, context);
}
