#include "log/log.h"

#include "log/language.h"
#include "log/messages.h"
#include "platform.h"
#include "platform/plugin_files.h"

constexpr const char* LogName = "autoheli.log";
constexpr const char* OldLogName = "autoheli.old.log";

// One load's log: zero at load, so that the first script start after it makes a new file.
static bool     LogStarted = false;
static bool     LogMade = false;     // a file of this load's log was made
static bool     LogWritable = false; // the file is open, and no write has failed since
static bool     BeginningFile = false; // its first lines are being written
static uint32_t LogBytes = 0;        // in the file, its byte-order mark included
static uint32_t LogFileNumber = 0;   // of this load's files, from 1
static uint32_t ScriptStartTime = 0; // tick count at the latest script start
static void (*RestateLog)() = nullptr;
int32_t         LoggedScreenWidth = 0, LoggedScreenHeight = 0;
Language        PlayerLanguage = LanguageZh;

// The local time of the load's first script start, "2026-06-01 12:00:00", which every file of
// the log begins with.
static char StartedAt[19];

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

// Windows' own clock: a report can then be matched with what the player remembers. Formatted
// here in a few bytes: the start's frame holds two lines already, and a larger one would need
// the stack probe that no C runtime provides.
static void NoteStartTime()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    uint32_t   at = 0;
    const auto put = [&at](uint32_t value, uint32_t digits, char then) {
        for (uint32_t digit = digits; digit > 0; --digit, value /= 10)
            StartedAt[at + digit - 1] = static_cast<char>('0' + value % 10);
        at += digits;
        if (then != '\0')
            StartedAt[at++] = then;
    };
    put(now.wYear, 4, '-');
    put(now.wMonth, 2, '-');
    put(now.wDay, 2, ' ');
    put(now.wHour, 2, ':');
    put(now.wMinute, 2, ':');
    put(now.wSecond, 2, '\0');
}

// A new file of the log, begun as every one is: the version and the plugin's path, the start's
// time, why this file follows another (MessageCount for the load's first), and then what the
// settings restate. Its lines are written as they come, without the checks of WriteLogLine.
static void BeginLogFile(Message why)
{
    LogWritable = OpenPluginLog(LogName, true);
    LogBytes = 0;
    if (!LogWritable)
        return;
    LogMade = true;
    BeginningFile = true;
    Text line;
    line.length = 0;
    char           path[TextCapacity];
    const uint32_t pathBytes = PluginFilePath(path, sizeof path);
    if (pathBytes == 0)
        AppendMessage(&line, PlayerLanguage, MessageHeaderNoPath, {PieceWords(AUTOHELI_VERSION)});
    else
        AppendMessage(&line, PlayerLanguage, MessageHeader,
                      {PieceWords(AUTOHELI_VERSION), PieceBytes(path, pathBytes)});
    WriteBytes(line.bytes, line.length, true);
    line.length = 0;
    AppendMessage(&line, PlayerLanguage, MessageStarted, {PieceBytes(StartedAt, sizeof StartedAt)});
    WriteLogLine(line);
    if (why != MessageCount) {
        line.length = 0;
        AppendMessage(&line, PlayerLanguage, why, {PieceNumber(LogFileNumber)});
        WriteLogLine(line);
        if (RestateLog)
            RestateLog();
    }
    BeginningFile = false;
}

void StartLog(void (*restate)())
{
    ScriptStartTime = GetTickCount();
    RestateLog = restate;
    if (LogStarted) {
        // The log may have been closed at a detach in between, or deleted: this load's log goes
        // on, in a file made again if need be.
        LogWritable = OpenPluginLog(LogName, false);
        if (!LogWritable)
            BeginLogFile(LogMade ? MessageLogRecreated : MessageCount);
        Text line;
        line.length = 0;
        AppendMessage(&line, PlayerLanguage, MessageScriptRestarted);
        WriteLogLine(line);
        return;
    }
    LogStarted = true;
    LogFileNumber = 1;
    NoteStartTime();
    // The last load's log survives one more: a player who restarts after a problem still has it.
    RenamePluginLog(LogName, OldLogName);
    BeginLogFile(MessageCount);
}

void WriteLogLine(const Text& line)
{
    if (!LogStarted)
        return;
    if (!BeginningFile) {
        uint64_t size, written;
        if (!PluginFileStamp(LogName, &size, &written)) {
            // Deleted while the game runs, as a player may: a new file, from its first lines.
            BeginLogFile(LogMade ? MessageLogRecreated : MessageCount);
        } else if (LogWritable && LogBytes + line.length + 2 > LogMaxBytes) {
            // Full: the log so far becomes the old one and a new one starts, so that the newest
            // lines are always there. Should the renaming fail, the new log replaces the old.
            RenamePluginLog(LogName, OldLogName);
            ++LogFileNumber;
            BeginLogFile(MessageLogContinued);
        }
    }
    if (LogWritable)
        WriteBytes(line.bytes, line.length, false);
}

void BeginActionLine(Text* line, const char* action)
{
    line->length = 0;
    AppendMessage(line, PlayerLanguage, MessageActionLine,
                  {PieceSeconds(GetTickCount() - ScriptStartTime), PieceWords(action)});
}

void LogHold(bool dead)
{
    Text line;
    BeginActionLine(&line, MessageText(PlayerLanguage, dead ? MessageHoldDead : MessageHoldArrested));
    AppendMessage(&line, PlayerLanguage, MessageHoldWaits);
    WriteLogLine(line);
}

void LogHoldEnded()
{
    Text line;
    BeginActionLine(&line, MessageText(PlayerLanguage, MessageHoldOver));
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
