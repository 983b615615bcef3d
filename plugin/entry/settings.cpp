#include "entry/settings.h"

#include "input/key_settings.h"
#include "input/keyboard.h"
#include "log/log.h"
#include "platform/plugin_files.h"

// The file as read, and one byte more, whose arrival tells a longer file. Static: the script
// fiber's stack is the hook library's, of a size we do not know.
static char SettingsBytes[KeySettingsMaxBytes + 1];

// The file's stamp when it was last read: whether it was there, its size and last-write time.
struct SettingsStamp {
    bool     present;
    uint64_t size;
    uint64_t written;
};
static SettingsStamp ReadStamp = {false, 0, 0};

static SettingsStamp StampNow()
{
    SettingsStamp stamp = {false, 0, 0};
    stamp.present = PluginFileStamp("autoheli.ini", &stamp.size, &stamp.written);
    return stamp;
}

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
    AppendText(&line, "autoheli.ini");
    if (fileLine != 0) {
        AppendText(&line, " line ");
        AppendNumber(&line, fileLine);
    }
    AppendText(&line, ": ");
    AppendBytes(&line, message.bytes, message.length);
    WriteLogLine(line);
}

// Where a setting in force comes from: its line of the file, 0 for its default.
static void AppendWhence(Text* line, uint32_t fileLine)
{
    if (fileLine == 0) {
        AppendText(line, " (default)");
        return;
    }
    AppendText(line, " (autoheli.ini line ");
    AppendNumber(line, fileLine);
    AppendText(line, ")");
}

static void LogSettingsInForce(const KeySettings& settings)
{
    Text line;
    line.length = 0;
    AppendText(&line, "keys in force (the menu key also goes back):");
    WriteLogLine(line);
    for (uint32_t role = 0; role < MenuKeyRoleCount; ++role) {
        line.length = 0;
        AppendText(&line, "  ");
        AppendText(&line, MenuKeyRoleName(static_cast<MenuKeyRole>(role)));
        AppendText(&line, " = ");
        AppendKeys(&line, settings.keys, static_cast<MenuKeyRole>(role));
        AppendWhence(&line, settings.line[role]);
        WriteLogLine(line);
    }
    line.length = 0;
    AppendText(&line, "menu language: ");
    AppendText(&line, LanguageNames[settings.language]);
    AppendWhence(&line, settings.languageLine);
    WriteLogLine(line);
}

static void ReadKeySettingsFile()
{
    const int32_t  read = ReadPluginFile("autoheli.ini", SettingsBytes, sizeof SettingsBytes);
    const bool     cutShort = read > static_cast<int32_t>(KeySettingsMaxBytes);
    const uint32_t size = read < 0 ? 0 : cutShort ? KeySettingsMaxBytes : static_cast<uint32_t>(read);
    const uint32_t narrowed = NarrowFullWidthForms(SettingsBytes, size);
    KeySettings    settings;
    ReadKeySettings(SettingsBytes, narrowed, cutShort, &settings, nullptr, nullptr);
    MenuKeysInForce = settings.keys;
    PlayerLanguage = settings.language;

    Text line;
    line.length = 0;
    if (read < 0) {
        AppendText(&line, "autoheli.ini: none beside the plugin (or it cannot be read), so every key is the default");
    } else {
        AppendText(&line, "autoheli.ini: read, ");
        AppendNumber(&line, size);
        AppendText(&line, " bytes");
    }
    WriteLogLine(line);
    LogSettingsInForce(settings);
    if (read < 0)
        return;
    // Read again to tell of each problem in the order of the lines, after the keys in force.
    ProblemCount count = {0, 0};
    ReadKeySettings(SettingsBytes, narrowed, cutShort, &settings, LogProblem, &count);
    if (count.unlogged > 0) {
        line.length = 0;
        AppendText(&line, "autoheli.ini: ");
        AppendNumber(&line, count.unlogged);
        AppendText(&line, count.unlogged == 1 ? " more problem, not listed" : " more problems, not listed");
        WriteLogLine(line);
    }
}

void LoadKeySettings()
{
    ReadStamp = StampNow(); // before the read: a change made during it is seen at the next look
    ReadKeySettingsFile();
}

void ReloadKeySettingsIfChanged()
{
    const SettingsStamp now = StampNow();
    if (now.present == ReadStamp.present && now.size == ReadStamp.size && now.written == ReadStamp.written)
        return;
    ReadStamp = now;
    Text line;
    line.length = 0;
    AppendText(&line, "autoheli.ini changed since it was read: read again");
    WriteLogLine(line);
    ReadKeySettingsFile();
}
