// The terminal on Linux: termios for raw mode, poll and read for what it sends.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "sim/system/system.h"

// wcwidth reads the calling thread's locale, which the program leaves as the C library starts
// it ("C", where every character past ASCII is unknown). A UTF-8 locale of our own is put in
// place around the call instead: setlocale would change how the whole program formats
// numbers. C.UTF-8 is built into the C library; were it missing, every character counts one.
int CharacterColumns(uint32_t code)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0)); // kept to the end
    if (!utf8)
        return 1;
    const locale_t before = uselocale(utf8);
    const int      width = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return width < 0 ? 1 : width;
}

bool IsTerminal(int fd)
{
    return isatty(fd) != 0;
}

static termios                    SavedTerminal; // as the user had it, for LeaveRawMode
static volatile std::sig_atomic_t RawModeOn = 0;
constexpr char                    LeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

bool EnterRawMode()
{
    if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
        return false;
    termios raw = SavedTerminal;
    // Ctrl-C stays a signal, which reaches play even while the plugin runs and never yields;
    // the terminal's other signal keys, which would stop or dump the program, are off.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_lflag |= ISIG;
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        return false;
    // The alternate screen keeps the user's scrollback as it was; the cursor would only flicker.
    std::fputs("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    RawModeOn = 1;
    return true;
}

void LeaveRawMode()
{
    RawModeOn = 0;
    std::fputs(LeaveScreen, stdout);
    std::fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);
}

void LeaveRawModeAtOnce()
{
    if (!RawModeOn)
        return;
    RawModeOn = 0;
    const ssize_t wrote = write(STDOUT_FILENO, LeaveScreen, sizeof LeaveScreen - 1);
    (void)wrote; // the terminal's mode comes back whether or not the screen's does
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
}

void TerminalSize(int* columns, int* rows)
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
    }
}

TerminalRead ReadTerminal(int waitMs, std::string* bytes)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0)
        return TerminalRead::Nothing;
    char          buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        bytes->append(buffer, static_cast<size_t>(count));
        return TerminalRead::Bytes;
    }
    return count == 0 || (errno != EAGAIN && errno != EINTR) ? TerminalRead::Gone : TerminalRead::Nothing;
}
