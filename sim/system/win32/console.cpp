// The console on Windows: virtual-terminal sequences out, and the keys read as the characters
// and escape sequences a terminal sends, so that play reads both systems alike.
#include <cstdio>
#include <windows.h>

#include "sim/system/system.h"

static DWORD         SavedInput = 0, SavedOutput = 0; // the console's modes as the user had them
static UINT          SavedOutputPage = 0;
static volatile LONG RawModeOn = 0;
constexpr char       LeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The columns a terminal gives a character, as the Linux C library's wcwidth counts them for
// what the simulator shows: East Asian wide and full-width characters two, combining marks none.
int CharacterColumns(uint32_t code)
{
    static const uint32_t wide[][2] = {{0x1100, 0x115F},   {0x2E80, 0x303E},  {0x3041, 0x33FF}, {0x3400, 0x4DBF},
                                       {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},  {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
                                       {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},  {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
                                       {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    if ((code >= 0x0300 && code <= 0x036F) || code == 0x200B)
        return 0;
    for (const auto& range : wide)
        if (code >= range[0] && code <= range[1])
            return 2;
    return 1;
}

bool IsTerminal(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), &mode) != 0;
}

bool EnterRawMode()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(input, &SavedInput) || !GetConsoleMode(output, &SavedOutput))
        return false;
    // Ctrl+C stays a control event, which reaches play even while the plugin runs and never
    // yields; keys come one by one, unechoed, arrows and the keypad as escape sequences.
    const DWORD raw = (SavedInput & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                                        ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE)) |
                      ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS;
    if (!SetConsoleMode(input, raw) ||
        !SetConsoleMode(output, SavedOutput | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        SetConsoleMode(input, SavedInput);
        return false;
    }
    SavedOutputPage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::fputs("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    InterlockedExchange(&RawModeOn, 1);
    return true;
}

static void RestoreModes()
{
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), SavedInput);
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), SavedOutput);
    if (SavedOutputPage)
        SetConsoleOutputCP(SavedOutputPage);
}

void LeaveRawMode()
{
    InterlockedExchange(&RawModeOn, 0);
    std::fputs(LeaveScreen, stdout);
    std::fflush(stdout);
    RestoreModes();
}

void LeaveRawModeAtOnce()
{
    if (InterlockedExchange(&RawModeOn, 0) == 0)
        return;
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), LeaveScreen, sizeof LeaveScreen - 1, &wrote, nullptr);
    RestoreModes();
}

void TerminalSize(int* columns, int* rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        *columns = info.srWindow.Right - info.srWindow.Left + 1;
        *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
}

// A character of a key's press, as UTF-8.
static void AppendCharacter(wchar_t character, std::string* bytes)
{
    char      utf8[8];
    const int length = WideCharToMultiByte(CP_UTF8, 0, &character, 1, utf8, sizeof utf8, nullptr, nullptr);
    bytes->append(utf8, length > 0 ? static_cast<size_t>(length) : 0);
}

TerminalRead ReadTerminal(int waitMs, std::string* bytes)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD  waited = WaitForSingleObject(input, waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs));
    if (waited == WAIT_FAILED)
        return TerminalRead::Gone;
    if (waited != WAIT_OBJECT_0)
        return TerminalRead::Nothing;
    INPUT_RECORD records[64];
    DWORD        count = 0;
    if (!ReadConsoleInputW(input, records, 64, &count))
        return TerminalRead::Gone;
    const size_t before = bytes->size();
    for (DWORD i = 0; i < count; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0)
            for (WORD repeat = 0; repeat < (key.wRepeatCount ? key.wRepeatCount : 1); ++repeat)
                AppendCharacter(key.uChar.UnicodeChar, bytes);
    }
    return bytes->size() > before ? TerminalRead::Bytes : TerminalRead::Nothing;
}
