#include "input/settings_file.h"

#include "input/key_settings.h"
#include "input/keyboard.h"
#include "log/log.h"
#include "platform/plugin_files.h"

// The file's stamp when it was last read: whether it was there, its size and last-write time.
struct SettingsStamp {
    bool     present;
    uint64_t size;
    uint64_t written;
};
static SettingsStamp ReadStamp = {false, 0, 0};
static uint32_t      SettingsLookedAt = 0; // tick count of the last look or read
uint32_t             FramesUntilSettingsClock = SettingsClockEveryFrames;

static SettingsStamp StampNow()
{
    SettingsStamp stamp = {false, 0, 0};
    stamp.present = PluginFileStamp("autoheli.ini", &stamp.size, &stamp.written);
    return stamp;
}

// The file as read, and one byte more, which may end the last line read. Static: the script
// fiber's stack is the hook library's, of a size we do not know. Kept after the read, so that
// the log can tell of it once the log has started in the file's language.
static char        SettingsBytes[KeySettingsMaxBytes + 1];
static int32_t     SettingsRead = -1; // bytes the settings take; -1 when the file could not be read
static bool        SettingsCutShort = false; // the file goes on past them
static KeySettings InForce;

// Enough to tell what is wrong; a file of a thousand bad lines would otherwise fill the log.
constexpr uint32_t ProblemsLoggedMax = 40;

struct ProblemCount {
    uint32_t logged;
    uint32_t unlogged;
};

static void LogProblem(void* context, uint32_t fileLine, const Text& message)
{
    ProblemCount* count = static_cast<ProblemCount*>(context);
    if (count->logged == ProblemsLoggedMax) {
        ++count->unlogged;
        return;
    }
    ++count->logged;
    Text line;
    line.length = 0;
    if (fileLine != 0)
        AppendMessage(&line, PlayerLanguage, MessageIniLineProblem, {PieceNumber(fileLine), PieceBytes(message)});
    else
        AppendMessage(&line, PlayerLanguage, MessageIniFileProblem, {PieceBytes(message)});
    WriteLogLine(line);
}

// Where a setting in force comes from: its line of the file, 0 for its default.
static void AppendWhence(Text* line, uint32_t fileLine)
{
    if (fileLine == 0)
        AppendMessage(line, PlayerLanguage, MessageFromDefault);
    else
        AppendMessage(line, PlayerLanguage, MessageFromIniLine, {PieceNumber(fileLine)});
}

void LogSettingsInForce()
{
    Text line;
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageKeysInForce);
    WriteLogLine(line);
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
        Text keys;
        keys.length = 0;
        AppendKeys(&keys, InForce.keys, static_cast<MenuKeyRole>(role), PlayerLanguage);
        line.length = 0;
        AppendMessage(&line, PlayerLanguage, MessageSettingInForce,
                      {PieceWords(MenuKeyRoleName(static_cast<MenuKeyRole>(role))), PieceBytes(keys)});
        AppendWhence(&line, InForce.line[role]);
        WriteLogLine(line);
    }
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageLanguageInForce, {PieceWords(LanguageNames[InForce.language])});
    AppendWhence(&line, InForce.languageLine);
    WriteLogLine(line);
}

// Reads the file and puts its settings in force; logs nothing. fileSize is its stamp's.
static void ReadSettingsFile(uint64_t fileSize)
{
    const int32_t read = ReadPluginFile("autoheli.ini", SettingsBytes, sizeof SettingsBytes);
    SettingsCutShort = false;
    SettingsRead = read < 0 ? -1
                            : static_cast<int32_t>(BytesToRead(SettingsBytes, static_cast<uint32_t>(read), fileSize,
                                                               KeySettingsMaxBytes, &SettingsCutShort));
    const uint32_t size = SettingsRead < 0 ? 0 : static_cast<uint32_t>(SettingsRead);
    ReadKeySettings(SettingsBytes, size, SettingsCutShort, &InForce, nullptr, nullptr);
    PutMenuKeysInForce(InForce.keys);
    PlayerLanguage = InForce.language;
}

// What the last read found, in the language it chose.
void LogKeySettings()
{
    Text line;
    line.length = 0;
    if (SettingsRead < 0) {
        AppendMessage(&line, PlayerLanguage, MessageIniNone);
    } else {
        AppendMessage(&line, PlayerLanguage, MessageIniRead, {PieceNumber(SettingsRead)});
    }
    WriteLogLine(line);
    LogSettingsInForce();
    if (SettingsRead < 0)
        return;
    // Read again to tell of each problem in the order of the lines, after the settings in force.
    ProblemCount count = {0, 0};
    KeySettings  settings;
    ReadKeySettings(SettingsBytes, static_cast<uint32_t>(SettingsRead), SettingsCutShort, &settings, LogProblem,
                    &count);
    if (count.unlogged > 0) {
        line.length = 0;
        AppendMessage(&line, PlayerLanguage, count.unlogged == 1 ? MessageMoreProblem : MessageMoreProblems,
                      {PieceNumber(count.unlogged)});
        WriteLogLine(line);
    }
}

void LoadKeySettings()
{
    SettingsLookedAt = GetTickCount();
    FramesUntilSettingsClock = SettingsClockEveryFrames;
    ReadStamp = StampNow(); // before the read: a change made during it is seen at the next look
    ReadSettingsFile(ReadStamp.size);
}

void LookAtSettingsFileIfDue()
{
    FramesUntilSettingsClock = SettingsClockEveryFrames;
    const uint32_t now = GetTickCount();
    if (now - SettingsLookedAt < SettingsLookEveryMs)
        return;
    SettingsLookedAt = now;
    const SettingsStamp stamp = StampNow();
    if (stamp.present == ReadStamp.present && stamp.size == ReadStamp.size && stamp.written == ReadStamp.written)
        return;
    ReadStamp = stamp;
    ReadSettingsFile(stamp.size);
    Text line;
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageIniChanged);
    WriteLogLine(line);
    LogKeySettings();
}
