/*
 * Holds the wording of the log's messages in both languages and builds finished text from it. A
 * message is a row of a table indexed by the Message enum, and a consteval check ties the table to
 * the enum, so that a lookup at run time is plain indexing with no test. The wording carries
 * markers %1 to %9. AppendMessage copies the text between them and hands the piece a marker names
 * to AppendPiece, which picks the appender for its kind. The functions share only constant tables
 * and add to the end of the caller's Text, so one line can be built from several messages in turn.
 */
#include "log/messages.h"

// One message in every language, side by side: a reworded message is edited in one place.
struct MessageRow {
    // Not needed for the lookup, which goes by the row's position; it is there so that
    // EveryRowWhole can compare that position with the enum.
    Message     message; // the row's own, in the enum's order
    // Indexed by Language, so the zh words come first and the en words second. Markers count from
    // 1 and are matched by number, not by place: in MessageFlying the Chinese sentence begins with
    // %4, the helicopter, while the English one ends with it. Both wordings must therefore mean
    // the same piece by the same number, in the order the caller passes them.
    const char* said[LanguageCount];
};

// clang-format off
static constexpr MessageRow Messages[] = {
    // The log itself
    {MessageHeader,          {"autoheli %1，运行位置：%2",
                              "autoheli %1, running from %2"}},
    {MessageHeaderNoPath,    {"autoheli %1，运行位置：无法得知所在的文件夹",
                              "autoheli %1, running from a folder it cannot name"}},
    {MessageStarted,         {"启动时间：%1（本地时间）",
                              "started %1 (local time)"}},
    {MessageLogContinued,    {"这是本次启动的第 %1 份日志。上一份写满了 64 KB，已改名为 autoheli.old.log（旧日志只保留最近的一份）",
                              "this is log %1 of this start: the one before reached 64 KB and was renamed autoheli.old.log "
                              "(only the latest old log is kept)"}},
    {MessageLogRecreated,    {"游戏运行时 autoheli.log 被删除了，所以重新建了这一份",
                              "autoheli.log was deleted while the game ran, so this one was started"}},
    {MessageScriptRestarted, {"钩子库重新启动了脚本，所以重新读取了 autoheli.ini",
                              "the hook library started the script again, so autoheli.ini was read again"}},
    {MessageActionLine,      {"[%1 秒] %2：",
                              "[%1 s] %2: "}},
    {MessageHoldDead,        {"角色死亡",
                              "your character is dead"}},
    {MessageHoldArrested,    {"正在被逮捕",
                              "you are being arrested"}},
    {MessageHoldWaits,       {"菜单暂停响应，状态解除后恢复",
                              "the menu waits until that is over"}},
    {MessageHoldOver,        {"状态解除",
                              "the wait is over"}},
    {MessageHoldAnswers,     {"菜单恢复响应",
                              "the menu answers again"}},
    {MessageScreen,          {"屏幕分辨率：%1x%2",
                              "screen size: %1x%2"}},
    // The settings, as the log lists them at each read
    {MessageIniNone,         {"autoheli.ini：插件旁边没有这个文件，或者无法读取，所以所有设置都用默认值",
                              "autoheli.ini: none beside the plugin (or it cannot be read), so every setting is the default"}},
    {MessageIniRead,         {"autoheli.ini：已读取 %1 字节",
                              "autoheli.ini: read, %1 bytes"}},
    {MessageIniChanged,      {"autoheli.ini 改过了，所以重新读取了一遍",
                              "autoheli.ini has changed, so it was read again"}},
    {MessageKeysInForce,     {"当前生效的按键（菜单键在菜单里也用作返回）：",
                              "keys in force (the menu key also goes back):"}},
    {MessageSettingInForce,  {"  %1 = %2",
                              "  %1 = %2"}},
    {MessageLanguageInForce, {"菜单语言：%1",
                              "menu language: %1"}},
    {MessageFromDefault,     {"（默认）",
                              " (default)"}},
    {MessageFromIniLine,     {"（autoheli.ini 第 %1 行）",
                              " (autoheli.ini line %1)"}},
    {MessageIniLineProblem,  {"autoheli.ini 第 %1 行：%2",
                              "autoheli.ini line %1: %2"}},
    {MessageIniFileProblem,  {"autoheli.ini：%1",
                              "autoheli.ini: %1"}},
    {MessageMoreProblem,     {"autoheli.ini：还有 %1 个问题没有列出",
                              "autoheli.ini: %1 more problem, not listed"}},
    {MessageMoreProblems,    {"autoheli.ini：还有 %1 个问题没有列出",
                              "autoheli.ini: %1 more problems, not listed"}},
    {MessageKeyNumber,       {"键码 %1",
                              "key number %1"}},
    // What is wrong with a line of autoheli.ini
    {MessageStaysOnDefault,  {"，所以 %1 仍用默认的 %2",
                              ", so %1 stays on %2 (its default)"}},
    {MessageLineTooLong,     {"这一行超过 %1 字节，已忽略",
                              "longer than %1 bytes: ignored"}},
    {MessageSettingTooLong,  {"这一行超过 %1 字节",
                              "longer than %1 bytes"}},
    {MessageLineHasControls, {"含有控制字符，已忽略（autoheli.ini 应该是文本文件）",
                              "holds control characters (is autoheli.ini a text file?): ignored"}},
    {MessageNotUtf8,         {"不是 UTF-8 编码的文字，文件可能保存成了 ANSI（GBK）编码，所以其中的中文和全角符号无法识别。"
                              "请另存为 UTF-8（记事本：另存为，编码选 UTF-8）",
                              "not UTF-8 text: the file may be saved in a code page such as ANSI (GBK), so its full-width "
                              "forms cannot be read. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)"}},
    {MessageSectionMalformed, {"%1 不是完整的节标题，已忽略。节标题写作 [keys]",
                               "%1 is not a section line (a section is written [keys]): ignored"}},
    {MessageSectionUnknown,  {"autoheli 不认识节 %1，所以它下面的设置都已忽略。autoheli 只读 [keys] 和 [menu]",
                              "section %1 is unknown (autoheli reads [keys] and [menu]): the settings under it are "
                              "ignored"}},
    {MessageNotInKeys,       {"%1 写在节 %2 里，已忽略。它应该写在 [keys] 里",
                              "%1 is in section %2, not in [keys]: ignored"}},
    {MessageNotInMenu,       {"%1 写在节 %2 里，已忽略。它应该写在 [menu] 里",
                              "%1 is in section %2, not in [menu]: ignored"}},
    {MessageNoEquals,        {"%1 不是设置，已忽略。设置写作名称、“=”和键，例如 select = ENTER",
                              "%1 is not a setting (a setting is a name, \"=\" and a key, as in select = ENTER): ignored"}},
    {MessageNoName,          {"“=”前面没有设置名称，已忽略",
                              "no setting name before \"=\": ignored"}},
    {MessageUnknownName,     {"%1 不是 autoheli 认识的设置，已忽略。设置有 menu、up、down、select、back 和 language",
                              "%1 is not a setting autoheli knows (menu, up, down, select, back; language): ignored"}},
    {MessageNoKey,           {"“=”后面没有键",
                              "no key after \"=\""}},
    {MessageNoLanguage,      {"“=”后面没有语言",
                              "no language after \"=\""}},
    {MessageUnknownKey,      {"%1 不是 autoheli 认识的键名",
                              "%1 is not a key name autoheli knows"}},
    {MessageKeyOutOfRange,   {"%1 不是有效的键码（键码从 1 到 254）",
                              "%1 is not a key number (they go from 1 to 254)"}},
    {MessageMouseButton,     {"%1 是鼠标按键的键码，而 autoheli 只接收键盘按键",
                              "%1 is the number of a mouse button, and autoheli receives keyboard keys only"}},
    {MessageNoteWithoutSemicolon, {"%1 不是键名",
                                   "%1 is not a key name"}},
    {MessageNoteHint,        {"。要在设置后面写注释，请在注释前加半角分号（;），例如 up = UP ; 上移",
                              ". A note after a setting starts with ;, as in up = UP ; move up"}},
    {MessageTooManyKeys,     {"%1 只能设一个键，这里设了 %2 个",
                              "%1 takes one key, not %2"}},
    {MessageTooManyBackKeys, {"%1 只能设一个或两个键，这里设了 %2 个",
                              "%1 takes one or two keys, not %2"}},
    {MessageSameKeyTwice,    {"back 把 %1 写了两次",
                              "back names %1 twice"}},
    {MessageUnknownLanguage, {"%1 不是 autoheli 支持的语言（zh、en）",
                              "%1 is not a language autoheli speaks (zh, en)"}},
    {MessageSetTwice,        {"%1 设置了不止一次（另见第 %2 行）",
                              "%1 is set on more than one line (also on line %2)"}},
    {MessageKeyOfOtherDefault, {"%1 是 %2 的默认键",
                                "%1 is the default key of %2"}},
    {MessageKeyOfOtherLine,  {"%1 已经是 %2 的键（第 %3 行）",
                              "%1 is already the key of %2 (line %3)"}},
    {MessageKeyOfBackDefault, {"%1 是 %2 的默认键之一",
                               "%1 is one of the default keys of %2"}},
    {MessageKeyOfBackLine,   {"%1 已经是 %2 的键之一（第 %3 行）",
                              "%1 is already a key of %2 (line %3)"}},
    {MessageBeforeAnySection, {"这个设置写在了所有节标题（[keys] 或 [menu]）之前，不过照样读取",
                               "a setting before any section line ([keys] or [menu]): read all the same"}},
    {MessageFileTooLong,     {"autoheli 只读取前 %1 字节，所以这一行和之后的内容都已忽略",
                              "autoheli reads the first %1 bytes only, so this line and all after it are ignored"}},
    {MessageUtf16,           {"文件保存成了 UTF-16 而不是 UTF-8，或者根本不是文本，所以所有设置都用默认值。"
                              "请另存为 UTF-8（记事本：另存为，编码选 UTF-8）",
                              "it is saved as UTF-16, not as UTF-8, or it is not text at all, so every setting stays on "
                              "its default. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)"}},
    // What became of a line of the helicopter menu
    {MessageNoMarker,        {"没有地图标记，所以没有叫来直升机。请先在地图上设置标记再试",
                              "no map marker, so no helicopter came: set a marker on the map first"}},
    {MessageNoHelicopter,    {"游戏没有生成直升机（可能还在加载模型），请再试一次",
                              "the game created no helicopter (it may still be loading the model): try again"}},
    {MessageNoPilot,         {"游戏生成了直升机 %1，但没有生成驾驶员（可能还在加载机组的模型），所以它不会起飞。请再试一次",
                              "the game created helicopter %1 but no pilot (it may still be loading the crew's model), "
                              "so it will not fly: try again"}},
    {MessageFlying,          {"直升机 %4 正飞往标记 (%1, %2)，飞行高度 %3",
                              "flying to the marker at (%1, %2), at height %3, in helicopter %4"}},
    {MessageWithParachute,   {"，你带着降落伞",
                              ", with a parachute for you"}},
    {MessageRappelNoVehicle, {"你不在任何载具里，无处索降",
                              "you are not in a vehicle, so there is nothing to rappel from"}},
    {MessageRappel,          {"已让你从载具 %1 索降（你所在或最后乘坐的载具；如果你在步行，什么也不会发生）",
                              "you were told to rappel from vehicle %1 (the one you are in, or were in last; on foot, "
                              "nothing happens)"}},
    {MessageRearEmpty,       {"，另一个后座没有人",
                              "; the other rear seat is empty"}},
    {MessageRearToo,         {"，另一个后座上的角色 %1 也一样",
                              ", and so was character %1 in the other rear seat"}},
    {MessageFlingNoVehicle,  {"你不在任何载具里，没有可甩飞的载具",
                              "you are not in a vehicle, so there is nothing to fling"}},
    {MessageFlung,           {"已把载具 %1（你所在或最后乘坐的载具）连同车上所有人移到 (%2, %3, %4)",
                              "moved vehicle %1 (the one you are in, or were in last) with everyone in it to (%2, %3, "
                              "%4)"}},
    {MessageNoDriver,        {"，它没有驾驶员",
                              "; it has no driver"}},
    {MessageDriverStopped,   {"，并清除了驾驶员（角色 %1）当前的全部任务",
                              "; its driver, character %1, lost every order"}},
};
// clang-format on

// Each row in its place, and no row without a language's words: a message added to the enum
// alone, or to one language, does not compile.
static consteval bool EveryRowWhole()
{
    // The array takes its size from its rows, so a forgotten row makes it shorter instead of
    // leaving a gap. This test comes first because the loop below runs to MessageCount: with fewer
    // rows it would read past the end, and with more it would leave the extra ones unchecked.
    if (sizeof Messages / sizeof Messages[0] != MessageCount)
        return false;
    // From here on the index is both the row's place and the enum value it must carry.
    for (uint32_t i = 0; i < MessageCount; ++i) {
        // Two rows that changed places would pass the count above, yet MessageText would then give
        // the words of one for the other.
        if (Messages[i].message != i)
            return false;
        // A row with fewer strings than languages still compiles as an initialiser, the rest being
        // null pointers, and these are caught here. A language added to the enum before
        // LanguageCount thus fails on the rows until they have its words. The null test must stand
        // before the look at the first character.
        for (const char* said : Messages[i].said)
            if (said == nullptr || said[0] == '\0')
                return false;
    }
    return true;
}
// Evaluated while compiling, so the check costs nothing at run time, and MessageText and
// AppendMessage can rely on a pointer to a text that is not empty.
static_assert(EveryRowWhole(), "a message is out of its place or lacks a language");

// Gives the raw wording, its markers still in it, so a direct caller should ask for messages that
// have none, as LogHold does with MessageHoldDead. The text is a string literal: it lives as long
// as the plugin is loaded and nobody frees it.
const char* MessageText(Language language, Message message)
{
    // Neither index is tested. MessageCount is no message and would read past the table;
    // BeginLogFile, which uses it to mean that there is no reason to give, compares against it
    // before asking for words.
    return Messages[message].said[language];
}

// A player's text stands in the quotation marks of the sentence around it.
static constexpr const char* QuoteMarks[LanguageCount][2] = {{"“", "”"}, {"\"", "\""}};

// Adds one piece at the end of text. The kind decides which of the piece's members are read, so it
// must agree with the member that was filled. The language matters to quoted pieces alone.
static void AppendPiece(Text* text, Language language, const MessagePiece& piece)
{
    // There is no default case: a kind not listed here would add nothing to the text.
    switch (piece.kind) {
    // No count goes along, so these bytes must end in a zero, as the language names and the action
    // words do.
    case MessagePiece::Words: AppendText(text, piece.bytes); return;
    // The count marks the end, so the bytes need no zero after them; StartedAt in log.cpp, 19
    // characters filling 19 bytes, has none.
    case MessagePiece::Bytes: AppendBytes(text, piece.bytes, piece.count); return;
    case MessagePiece::Quoted:
        // The marks come from the language of the sentence, which is why the rows put none around
        // a marker that may stand for the player's own text.
        AppendQuoted(text, piece.bytes, piece.count, QuoteMarks[language][0], QuoteMarks[language][1]);
        return;
    case MessagePiece::Number: AppendNumber(text, piece.number); return;
    case MessagePiece::Decimal: AppendDecimal(text, piece.decimal); return;
    // The number is a difference of tick counts in milliseconds. The cast gives back its unsigned
    // 32-bit value, so that a script running for more than 2^31 ms, about 24.8 days, does not show
    // a negative time.
    case MessagePiece::Seconds: AppendSeconds(text, static_cast<uint32_t>(piece.number)); return;
    }
}

// Appends and does not clear: the caller sets length to 0 before the first message of a line, and
// may then add a tail such as MessageFromDefault. The wording is scanned once and what a piece
// adds is not scanned again, so a "%1" typed in autoheli.ini comes out as typed, and a message
// already built can itself be a piece of another.
void AppendMessage(Text* text, Language language, Message message, std::initializer_list<MessagePiece> pieces)
{
    const char* from = MessageText(language, message);
    // from is the start of the wording not yet copied, at the place being looked at; what lies
    // between them is plain text waiting to be written in one go.
    const char* at = from;
    // Going byte by byte is sound in UTF-8: the bytes of a Chinese character are all 0x80 or
    // above, so none can be taken for a percent sign or a digit.
    for (; *at != '\0'; ++at) {
        // A percent sign without a digit from 1 to 9 after it stays in the text as it is. Reading
        // at[1] is within the string, since at[0] is not the end: at worst it is the closing zero.
        // One digit is the whole number, so "%12" means piece 1 followed by a "2".
        if (at[0] != '%' || at[1] < '1' || at[1] > '9')
            continue;
        // Empty when a marker opens the message or follows another directly; the count is then 0.
        AppendBytes(text, from, static_cast<uint32_t>(at - from));
        // Markers count from 1 and pieces from 0: "%1" gives index 0 and "%9" index 8.
        const uint32_t index = static_cast<uint32_t>(at[1] - '1');
        // A marker with no piece to fill it vanishes from the text: MessageScreen given just 1920
        // would read "screen size: 1920x".
        if (index < pieces.size())
            AppendPiece(text, language, pieces.begin()[index]);
        // Leaves at on the digit and from just past it, and the loop's own step then brings at
        // level with from. In "[%1 s] %2: " the first marker is at 1, so from becomes 3; the
        // second is at 7, so the 4 bytes " s] " are copied and from becomes 9.
        from = ++at + 1;
    }
    // The rest after the last marker, ": " in that example, or the whole wording when it has no
    // marker. Without this step a message such as MessageIniChanged would add nothing.
    AppendBytes(text, from, static_cast<uint32_t>(at - from));
}
