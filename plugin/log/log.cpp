#include "log/log.h"

#include "log/language.h"
#include "log/messages.h"
#include "platform.h"
#include "platform/plugin_files.h"

constexpr const char* LogName = "autoheli.log";
constexpr const char* OldLogName = "autoheli.old.log";

// One load's log: zero at load, so that the first script start after it makes a new file.
static bool     LogStarted = false;
static bool     LogWritable = false; // the new file could be made, and no write has failed since
static uint32_t LogBytes = 0;        // in the file, its byte-order mark included
static uint32_t ScriptStartTime = 0; // tick count at the latest script start
int32_t         LoggedScreenWidth = 0, LoggedScreenHeight = 0;
Language        PlayerLanguage = LanguageZh;

// Each line with Windows line ends and the file with a UTF-8 byte-order mark: Notepads before
// Windows 10's updates of 2018 and 2019 show a text without them as one line, in the local code
// page, and the log is read there.
static char LineBytes[3 + TextCapacity + 2];

static void WriteBytes(const char* bytes, uint32_t count, bool fresh)
{
    uint32_t size = 0;
    if (fresh)
        LineBytes[size++] = '\xEF', LineBytes[size++] = '\xBB', LineBytes[size++] = '\xBF';
    for (uint32_t i = 0; i < count; ++i)
        LineBytes[size++] = bytes[i];
    LineBytes[size++] = '\r', LineBytes[size++] = '\n';
    LogWritable = AppendPluginLog(LineBytes, size);
    LogBytes = (fresh ? 0 : LogBytes) + (LogWritable ? size : 0);
}

// Windows' own clock: a report can then be matched with what the player remembers. The line
// is "2026-06-01 12:00:00", formatted here in a few bytes: the start's frame holds two lines
// already, and a larger one would need the stack probe that no C runtime provides.
static void LogStartTime()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char       when[19];
    uint32_t   at = 0;
    const auto put = [&when, &at](uint32_t value, uint32_t digits, char then) {
        for (uint32_t digit = digits; digit > 0; --digit, value /= 10)
            when[at + digit - 1] = static_cast<char>('0' + value % 10);
        at += digits;
        if (then != '\0')
            when[at++] = then;
    };
    put(now.wYear, 4, '-');
    put(now.wMonth, 2, '-');
    put(now.wDay, 2, ' ');
    put(now.wHour, 2, ':');
    put(now.wMinute, 2, ':');
    put(now.wSecond, 2, '\0');
    Text line;
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageStarted, {PieceBytes(when, at)});
    WriteLogLine(line);
}

void StartLog()
{
    ScriptStartTime = GetTickCount();
    Text line;
    line.length = 0;
    if (LogStarted) {
        // The log may have been closed at a detach in between: this load's log goes on.
        LogWritable = LogWritable && OpenPluginLog(LogName, false);
        AppendMessage(&line, PlayerLanguage, MessageScriptRestarted);
        WriteLogLine(line);
        return;
    }
    LogStarted = true;
    LogWritable = OpenPluginLog(LogName, true);
    if (!LogWritable)
        return;
    char           path[TextCapacity];
    const uint32_t pathBytes = PluginFilePath(path, sizeof path);
    if (pathBytes == 0)
        AppendMessage(&line, PlayerLanguage, MessageHeaderNoPath, {PieceWords(AUTOHELI_VERSION)});
    else
        AppendMessage(&line, PlayerLanguage, MessageHeader,
                      {PieceWords(AUTOHELI_VERSION), PieceBytes(path, pathBytes)});
    WriteBytes(line.bytes, line.length, true);
    LogStartTime();
}

void WriteLogLine(const Text& line)
{
    if (!LogWritable)
        return;
    if (LogBytes + line.length + 2 > LogMaxBytes) {
        // Full: the log so far becomes the old one and a new one starts, so that the newest
        // lines are always there. Should the renaming fail, the new log replaces the old.
        RenamePluginLog(LogName, OldLogName);
        LogWritable = OpenPluginLog(LogName, true);
        if (!LogWritable)
            return;
        Text continued;
        continued.length = 0;
        AppendMessage(&continued, PlayerLanguage, MessageLogContinued);
        WriteBytes(continued.bytes, continued.length, true);
    }
    WriteBytes(line.bytes, line.length, false);
}

void BeginActionLine(Text* line, Message action)
{
    line->length = 0;
    const char* said = MessageTables[PlayerLanguage][action];
    AppendMessage(line, PlayerLanguage, MessageActionLine,
                  {PieceSeconds(GetTickCount() - ScriptStartTime), PieceWords(said)});
}

void LogHold(bool dead)
{
    Text line;
    BeginActionLine(&line, dead ? MessageHoldDead : MessageHoldArrested);
    AppendMessage(&line, PlayerLanguage, MessageHoldWaits);
    WriteLogLine(line);
}

void LogHoldEnded()
{
    Text line;
    BeginActionLine(&line, MessageHoldOver);
    AppendMessage(&line, PlayerLanguage, MessageHoldAnswers);
    WriteLogLine(line);
}

void LogScreenResolution(int32_t width, int32_t height)
{
    LoggedScreenWidth = width, LoggedScreenHeight = height;
    Text line;
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageScreen, {PieceNumber(width), PieceNumber(height)});
    WriteLogLine(line);
}
