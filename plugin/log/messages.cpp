#include "log/messages.h"

// clang-format off
static constexpr const char* ZhMessages[MessageCount] = {
    /* LogContinued      */ "日志已满 64 KB：之前的内容在 autoheli.old.log 里",
    /* ScriptRestarted   */ "钩子库重新启动了脚本：已重新读取 autoheli.ini",
    /* Header            */ "autoheli %1，运行位置：%2",
    /* HeaderNoPath      */ "autoheli %1，运行位置：无法得知所在的文件夹",
    /* Started           */ "启动时间：%1（本地时间）",
    /* ActionLine        */ "[%1 秒] %2：",
    /* HoldDead          */ "角色死亡",
    /* HoldArrested      */ "正在被逮捕",
    /* HoldWaits         */ "菜单暂停响应，直到这种状态结束",
    /* HoldOver          */ "等待结束",
    /* HoldAnswers       */ "菜单恢复响应",
    /* Screen            */ "菜单所在屏幕的分辨率：%1x%2",
    /* IniNone           */ "autoheli.ini：插件旁边没有这个文件（或无法读取），所有设置都用默认值",
    /* IniRead           */ "autoheli.ini：已读取 %1 字节",
    /* IniChanged        */ "autoheli.ini 在上次读取后有改动：已重新读取",
    /* KeysInForce       */ "当前生效的按键（菜单键在菜单里也用作返回）：",
    /* SettingInForce    */ "  %1 = %2",
    /* LanguageInForce   */ "菜单语言：%1",
    /* FromDefault       */ "（默认）",
    /* FromIniLine       */ "（autoheli.ini 第 %1 行）",
    /* IniLineProblem    */ "autoheli.ini 第 %1 行：%2",
    /* IniFileProblem    */ "autoheli.ini：%1",
    /* MoreProblem       */ "autoheli.ini：还有 %1 个问题没有列出",
    /* MoreProblems      */ "autoheli.ini：还有 %1 个问题没有列出",
    /* KeyNumber         */ "键码 %1",
    /* StaysOnDefault    */ "：%1 仍用默认的 %2",
    /* LineTooLong       */ "超过 %1 字节：已忽略",
    /* LineHasControls   */ "含有控制字符（autoheli.ini 是文本文件吗？）：已忽略",
    /* SectionMalformed  */ "%1 不是完整的节标题（节标题写作 [keys]）：已忽略",
    /* SectionUnknown    */ "不认识节 %1（autoheli 只读 [keys] 和 [menu]）：它下面的设置都已忽略",
    /* NotInKeys         */ "%1 写在节 %2 里，应写在 [keys] 里：已忽略",
    /* NotInMenu         */ "%1 写在节 %2 里，应写在 [menu] 里：已忽略",
    /* NoEquals          */ "%1 不是设置（设置写作名称、“=”和键，例如 select = ENTER）：已忽略",
    /* NoName            */ "“=”前面没有设置名称：已忽略",
    /* UnknownName       */ "%1 不是 autoheli 认识的设置（menu、up、down、select、back；language）：已忽略",
    /* NoKey             */ "“=”后面没有键",
    /* NoLanguage        */ "“=”后面没有语言",
    /* UnknownKey        */ "%1 不是 autoheli 认识的键名",
    /* KeyOutOfRange     */ "%1 不是有效的键码（键码从 1 到 254）",
    /* TooManyKeys       */ "%1 只能设一个键，这里设了 %2 个",
    /* TooManyBackKeys   */ "%1 只能设一个或两个键，这里设了 %2 个",
    /* SameKeyTwice      */ "back 把 %1 写了两次",
    /* UnknownLanguage   */ "%1 不是 autoheli 支持的语言（zh、en）",
    /* SetTwice          */ "%1 设置了不止一次（另见第 %2 行）",
    /* KeyOfOther        */ "%1 已经是 %2 的键",
    /* KeyOfBack         */ "%1 已经是 %2 的键之一",
    /* OthersDefault     */ "（默认）",
    /* OthersLine        */ "（第 %1 行）",
    /* BeforeAnySection  */ "设置写在了所有节标题（[keys] 或 [menu]）之前：照样读取",
    /* FileTooLong       */ "autoheli.ini 超过 %1 字节：这一行和之后的内容都已忽略",
    /* Utf16             */ ("文件保存成了 UTF-16 而不是 UTF-8，或者根本不是文本：所有设置都用默认值。请另存为 UTF-8"
                             "（记事本：另存为，编码选 UTF-8）"),
    /* PoliceAction      */ "警用直升机飞到标记",
    /* ManniuAction      */ "蛮牛直升机飞到标记",
    /* TroopAction       */ "运兵直升机飞到标记",
    /* RappelAction      */ "索降",
    /* FlingAction       */ "甩飞载具",
    /* NoMarker          */ "没有地图标记，所以没有叫来直升机。请先在地图上设置标记再试",
    /* NoHelicopter      */ "游戏没有生成直升机（可能还在加载模型）：请再试一次",
    /* NoPilot           */ "游戏生成了直升机 %1，但没有生成驾驶员（可能还在加载机组的模型），所以它不会起飞：请再试一次",
    /* Flying            */ "直升机 %4 正飞往标记 (%1, %2)，飞行高度 %3",
    /* WithParachute     */ "，你带着降落伞",
    /* RappelNoVehicle   */ "你不在任何载具里：无处索降",
    /* Rappel            */ "已让你从载具 %1 索降（你所在的或最后乘坐的载具；你若在步行，什么也不会发生）",
    /* RearEmpty         */ "；另一个后座没有人",
    /* RearToo           */ "，另一个后座上的角色 %1 也一样",
    /* FlingNoVehicle    */ "你不在任何载具里：什么也没有移动",
    /* Flung             */ "已把载具 %1（你所在的或最后乘坐的载具）连同车上所有人移到 (%2, %3, %4)",
    /* NoDriver          */ "；它没有驾驶员",
    /* DriverStopped     */ "；已清除它的驾驶员（角色 %1）当前的全部任务",
};

static constexpr const char* EnMessages[MessageCount] = {
    /* LogContinued      */ "the log was full (64 KB): its earlier lines are in autoheli.old.log",
    /* ScriptRestarted   */ "the hook library started the script again: autoheli.ini is read afresh",
    /* Header            */ "autoheli %1, running from %2",
    /* HeaderNoPath      */ "autoheli %1, running from a folder whose name it cannot tell",
    /* Started           */ "started %1 (local time)",
    /* ActionLine        */ "[%1 s] %2: ",
    /* HoldDead          */ "your character is dead",
    /* HoldArrested      */ "you are being arrested",
    /* HoldWaits         */ "the menu waits until that is over",
    /* HoldOver          */ "the wait is over",
    /* HoldAnswers       */ "the menu answers again",
    /* Screen            */ "the menu draws on a screen of %1x%2",
    /* IniNone           */ "autoheli.ini: none beside the plugin (or it cannot be read), so every key is the default",
    /* IniRead           */ "autoheli.ini: read, %1 bytes",
    /* IniChanged        */ "autoheli.ini changed since it was read: read again",
    /* KeysInForce       */ "keys in force (the menu key also goes back):",
    /* SettingInForce    */ "  %1 = %2",
    /* LanguageInForce   */ "menu language: %1",
    /* FromDefault       */ " (default)",
    /* FromIniLine       */ " (autoheli.ini line %1)",
    /* IniLineProblem    */ "autoheli.ini line %1: %2",
    /* IniFileProblem    */ "autoheli.ini: %1",
    /* MoreProblem       */ "autoheli.ini: %1 more problem, not listed",
    /* MoreProblems      */ "autoheli.ini: %1 more problems, not listed",
    /* KeyNumber         */ "key number %1",
    /* StaysOnDefault    */ ": %1 stays on %2 (its default)",
    /* LineTooLong       */ "longer than %1 bytes: ignored",
    /* LineHasControls   */ "holds control characters (is autoheli.ini a text file?): ignored",
    /* SectionMalformed  */ "%1 is no section line (a section is written [keys]): ignored",
    /* SectionUnknown    */ "section %1 is unknown (autoheli reads [keys] and [menu]): the settings under it are ignored",
    /* NotInKeys         */ "%1 is in section %2, not in [keys]: ignored",
    /* NotInMenu         */ "%1 is in section %2, not in [menu]: ignored",
    /* NoEquals          */ "%1 is no setting (a setting is a name, \"=\" and a key, as in select = ENTER): ignored",
    /* NoName            */ "no setting name before \"=\": ignored",
    /* UnknownName       */ "%1 is no setting autoheli knows (menu, up, down, select, back; language): ignored",
    /* NoKey             */ "no key after \"=\"",
    /* NoLanguage        */ "no language after \"=\"",
    /* UnknownKey        */ "%1 is no key name autoheli knows",
    /* KeyOutOfRange     */ "%1 is no key number (they go from 1 to 254)",
    /* TooManyKeys       */ "%1 takes one key, not %2",
    /* TooManyBackKeys   */ "%1 takes one or two keys, not %2",
    /* SameKeyTwice      */ "back names %1 twice",
    /* UnknownLanguage   */ "%1 is no language autoheli speaks (zh, en)",
    /* SetTwice          */ "%1 is set on more than one line (also on line %2)",
    /* KeyOfOther        */ "%1 is already the key of %2",
    /* KeyOfBack         */ "%1 is already a key of %2",
    /* OthersDefault     */ " (its default)",
    /* OthersLine        */ " (line %1)",
    /* BeforeAnySection  */ "a setting before any section line ([keys] or [menu]): read all the same",
    /* FileTooLong       */ "autoheli.ini is longer than %1 bytes: this line and all after it are ignored",
    /* Utf16             */ ("it is saved as UTF-16, not as UTF-8, or it is no text at all: every setting stays on its "
                             "default. Save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)"),
    /* PoliceAction      */ "police helicopter to the marker",
    /* ManniuAction      */ "蛮牛 helicopter to the marker",
    /* TroopAction       */ "troop transport to the marker",
    /* RappelAction      */ "rappel down",
    /* FlingAction       */ "fling the vehicle",
    /* NoMarker          */ "no map marker: nothing to do",
    /* NoHelicopter      */ "the host created no helicopter (it may still be loading the model): try again",
    /* NoPilot           */ ("the host created helicopter %1 but no pilot (it may still be loading the crew's model), so "
                             "it will not fly: try again"),
    /* Flying            */ "flying to the marker at (%1, %2), at height %3, in helicopter %4",
    /* WithParachute     */ ", with a parachute for you",
    /* RappelNoVehicle   */ "you are in no vehicle: nothing to rappel from",
    /* Rappel            */ ("you were told to rappel from vehicle %1 (the one you are in, or were in last; on foot, "
                             "nothing happens)"),
    /* RearEmpty         */ "; the other rear seat is empty",
    /* RearToo           */ ", and so was character %1 in the other rear seat",
    /* FlingNoVehicle    */ "you are in no vehicle: nothing moved",
    /* Flung             */ "moved vehicle %1 (the one you are in, or were in last) with everyone in it to (%2, %3, %4)",
    /* NoDriver          */ "; it has no driver",
    /* DriverStopped     */ "; its driver, character %1, lost every order",
};
// clang-format on

// A table with a message left out would say nothing where the log needs a line.
static consteval bool EverySaid(const char* const (&table)[MessageCount])
{
    for (const char* text : table)
        if (text == nullptr || text[0] == '\0')
            return false;
    return true;
}
static_assert(EverySaid(ZhMessages) && EverySaid(EnMessages), "a language's table leaves a message out");

const char* const* const MessageTables[LanguageCount] = {ZhMessages, EnMessages};

static void AppendPiece(Text* text, const MessagePiece& piece)
{
    switch (piece.kind) {
    case MessagePiece::Words: AppendText(text, piece.bytes); return;
    case MessagePiece::Bytes: AppendBytes(text, piece.bytes, piece.count); return;
    case MessagePiece::Quoted: AppendQuoted(text, piece.bytes, piece.count); return;
    case MessagePiece::Number: AppendNumber(text, piece.number); return;
    case MessagePiece::Decimal: AppendDecimal(text, piece.decimal); return;
    case MessagePiece::Seconds: AppendSeconds(text, static_cast<uint32_t>(piece.number)); return;
    }
}

void AppendMessage(Text* text, Language language, Message message, std::initializer_list<MessagePiece> pieces)
{
    const char* from = MessageTables[language][message];
    const char* at = from;
    for (; *at != '\0'; ++at) {
        if (at[0] != '%' || at[1] < '1' || at[1] > '9')
            continue;
        AppendBytes(text, from, static_cast<uint32_t>(at - from));
        const uint32_t index = static_cast<uint32_t>(at[1] - '1');
        if (index < pieces.size())
            AppendPiece(text, pieces.begin()[index]);
        from = ++at + 1;
    }
    AppendBytes(text, from, static_cast<uint32_t>(at - from));
}
