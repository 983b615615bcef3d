#include "log/log.h"

#include "platform.h"
#include "platform/plugin_files.h"

constexpr const char* LogName = "autoheli.log";
// The last line of a full log; room for it is always kept.
constexpr const char FullLine[] = "the log is full (64 KB): nothing more is written until the plugin is loaded again";

// One load's log: zero at load, so that the first script start after it makes a new file.
static bool     LogStarted = false;
static bool     LogWritable = false; // the new file could be made, and no write has failed since
static bool     LogFull = false;
static uint32_t LogBytes = 0;        // in the file, its byte-order mark included
static uint32_t ScriptStartTime = 0; // tick count at the latest script start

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
    LogWritable = WritePluginFile(LogName, LineBytes, size, !fresh);
    LogBytes = (fresh ? 0 : LogBytes) + (LogWritable ? size : 0);
}

void StartLog()
{
    ScriptStartTime = GetTickCount();
    Text line;
    line.length = 0;
    if (LogStarted) {
        AppendText(&line, "the hook library started the script again: autoheli.ini is read afresh");
        WriteLogLine(line);
        return;
    }
    LogStarted = true;
    LogFull = false;
    AppendText(&line, "autoheli " AUTOHELI_VERSION ", running from ");
    char           path[TextCapacity];
    const uint32_t pathBytes = PluginFilePath(path, sizeof path);
    if (pathBytes == 0)
        AppendText(&line, "a folder whose name it cannot tell");
    AppendBytes(&line, path, pathBytes);
    WriteBytes(line.bytes, line.length, true);
}

void WriteLogLine(const Text& line)
{
    if (!LogWritable || LogFull)
        return;
    if (LogBytes + line.length + 2 + (sizeof FullLine - 1) + 2 > LogMaxBytes) {
        LogFull = true;
        WriteBytes(FullLine, sizeof FullLine - 1, false);
        return;
    }
    WriteBytes(line.bytes, line.length, false);
}

void BeginActionLine(Text* line, const char* action)
{
    line->length = 0;
    AppendText(line, "[");
    AppendSeconds(line, GetTickCount() - ScriptStartTime);
    AppendText(line, "] ");
    AppendText(line, action);
    AppendText(line, ": ");
}
