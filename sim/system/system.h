// What the simulator needs of the operating system, one port each: system/posix (Linux: fork,
// pipes, signals, termios, inotify) and system/win32 (Windows: the program started again for a
// child, a job object, console control events, the console's virtual-terminal mode, the
// catcher of the plugin's faults in simhost's Windows port). The commands call these and
// nothing of either system, so that they read the same for both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// [SECTION] Stops (stops.cpp)

// The requests to end that a user or a CI job sends, each handed to onStop as a number: on
// Linux the signal (SIGINT, SIGTERM, SIGHUP); on Windows Ctrl+C (2, as SIGINT), Ctrl+Break
// (21), the console's closing, a log-off or a shutdown (1, as SIGHUP), and a parent's stop to a
// child (15, as SIGTERM). The exit status each asks for is 128 + its number. onStop must be
// async-signal-safe.
void          CatchStopRequests(void (*onStop)(int request));
std::string   StopRequestName(int request); // "INT", "TERM", "HUP", "BREAK"
constexpr int StopRequestInterrupt = 2;     // Ctrl-C, on both systems

// [SECTION] Files (files.cpp)

const char* PathSeparators();   // "/", or "/\\" on Windows, which takes either
const char* PluginModuleName(); // the plugin this system runs: autoheli.so, autoheli.asi
// A file descriptor of the file's bytes as they are, kept from the processes this one starts:
// to read, to make a new file, or to write one over; -1 with errno's reason. Async-signal-safe.
enum class OpenFor { Reading, Making, Replacing };
int         OpenFile(const char* path, OpenFor purpose);
std::string FileNameOf(const std::string& path); // after the last separator
bool        MakeOneFolder(const char* path);     // made, or there already; errno says why not. Async-signal-safe.
// A new folder of its own under the system's temporary folder ($TMPDIR or /tmp; %TEMP%), its
// name starting with prefix; false with errno's reason.
bool        MakeTemporaryFolder(const std::string& prefix, std::string* path);
bool        RenameOver(const std::string& from, const std::string& to); // renamed over what is there
bool        RemoveFolder(const std::string& path);                      // an empty one
bool        CanRead(const std::string& path);
std::string FullPath(const std::string& path); // absolute, links resolved; empty for none
std::string CurrentFolder();                   // with no final separator; empty when unknown
// The file's last write in nanoseconds since some fixed point; false when it has none.
bool        WriteTime(const std::string& path, int64_t* nanoseconds);
bool        SetWriteTime(const std::string& path, int64_t nanoseconds);
const char* NullDevice(); // where output goes to be thrown away
// A shell's wildcards over a whole path: * and ? match any characters, / included, [...] one
// of a set. On Windows / and \\ are the same.
bool PathMatches(const std::string& pattern, const std::string& path);

// [SECTION] Children (children.cpp)

// A process of this program's for one piece of work: its report is read from a pipe, line by
// line, and its end waited for. On Linux it is forked and runs the work at once; on Windows
// this program is started again with the same arguments and learns its work from ChildWork(),
// so that the caller must reach the same work there from its own reading of them.
struct ChildProcess {
    intptr_t process = -1;  // a pid, or a process handle
    int      report = -1;   // the read end of the child's report
    intptr_t stopPipe = -1; // Windows: where the parent sends a stop
};
struct ChildEnd {
    bool exited = false; // with status; else it was killed or died of signal
    int  status = 0;
    int  signal = 0; // Linux: the one that ended it
};
// Starts the child for work (a short name, with an index: "session", 3); in a forked child run(fd,
// context) is called and must not return. The child dies with this process, however this
// process ends. False with errno's reason.
bool StartChildProcess(const char* work, size_t index, void (*run)(int fd, void* context), void* context,
                       ChildProcess* child);
// In a child started again for its work: the work's name and index, and the report's descriptor;
// false in a program not started so.
bool ChildWork(std::string* work, size_t* index, int* reportFd);
// Waits up to waitMs for any of the reports to have bytes or to end; the indices of those
// that have, possibly none. Interrupted by a stop request.
std::vector<size_t> AwaitReports(const std::vector<int>& reports, int waitMs);
// What one read of a report gave: bytes appended, 0 at its end, -1 for nothing now.
long        ReadReport(int report, std::string* into);
void        CloseReport(int report);
ChildEnd    WaitForChild(ChildProcess* child); // once its report has ended
void        KillChild(const ChildProcess& child);
void        StopChild(const ChildProcess& child, int request); // passes a stop request on
std::string EndedBySignal(int signal); // "signal 11 (Segmentation fault)", "exception 0xc0000005"

// [SECTION] Running a program (children.cpp)

// A program found on the PATH, run with its arguments (the first its name), its output and
// errors read to the end into output; its exit status, -1 when it could not be run or was
// killed. Used by watch to build.
int RunProgram(const std::vector<std::string>& arguments, std::string* output);

// [SECTION] The console (console.cpp)

bool IsTerminal(int fd);              // standard input 0, output 1
int  CharacterColumns(uint32_t code); // on a terminal: 2 for a wide one, 0 for a combining mark
// Keys one by one, unechoed, Ctrl-C as a stop request; the alternate screen, without a cursor.
// False when standard input is no terminal that takes it.
bool EnterRawMode();
void LeaveRawMode(); // the terminal as it was, the user's screen back
// The same from a signal handler or a fault's report, as the program ends there; nothing when
// the terminal is not in raw mode.
void LeaveRawModeAtOnce();
void TerminalSize(int* columns, int* rows); // left as they are when the terminal does not say
enum class TerminalRead { Nothing, Bytes, Gone };
// Waits up to waitMs for what the terminal sends and appends it to *bytes: the bytes a
// terminal sends for the keys, escape sequences included.
TerminalRead ReadTerminal(int waitMs, std::string* bytes);

// [SECTION] Watching files (files.cpp)

struct FolderWatch; // the folders watched, and what changed in them
FolderWatch* StartWatching();
bool         WatchFolder(FolderWatch* watch, const std::string& folder); // false when it cannot be
// Waits up to waitMs for changes in the watched folders: the paths of the files written,
// made or moved there (folder + "/" + name), and of new folders; false when the watch broke.
bool WaitForChanges(FolderWatch* watch, int waitMs, std::vector<std::string>* files, std::vector<std::string>* folders);
void StopWatching(FolderWatch* watch);

// [SECTION] The program (faults.cpp)

// What the program sets up before anything else: on Windows, UTF-8 and bare line ends on its
// standard output and error, as on Linux, and the catcher of the plugin's faults.
void StartProgram();
