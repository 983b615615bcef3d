// The wine process (see wine_process.h). One at a time: the bridge runs one DLL. A program
// that keeps processes warm for its workers holds one per slot, and the selected one is the
// bridge's.
//
// Index:
//   [SECTION] State
//   [SECTION] Finding wine and the wine half
//   [SECTION] Starting
//   [SECTION] Reading and writing
//   [SECTION] Ending
//   [SECTION] Warm processes, one per slot
#include "winebridge/wine_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "simhost/simhost.h"
#include "wine_environment.h" // made by the build from tools/wine-environment
#include "winebridge/winebridge.h"

extern char** environ;

// [SECTION] State

// Its standard error goes to an unlinked temporary file, read when something goes wrong: a
// pipe would be held open by the wine server, which outlives the process.
struct WineProcess {
    pid_t wine = 0;
    int   toWine = -1, fromWine = -1, errors = -1;
    int   status = 0; // as waitpid gave it, once the process has ended; -1 when not known
    pid_t parent = 0; // the process that started it, which alone can wait for it
};
static WineProcess              Process;  // the selected slot's, which every call is about
static std::vector<WineProcess> Slots(1); // the others', as they were when another was selected
static size_t                   Selected = 0;

// [SECTION] Finding wine and the wine half

static bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WineCommand()
{
    const char* chosen = std::getenv("AUTOHELI_WINE");
    return chosen && *chosen ? chosen : "wine";
}

std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return IsFile(name) && access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    for (std::string folders = path ? path : ""; !folders.empty();) {
        const size_t      colon = folders.find(':');
        const std::string folder = folders.substr(0, colon);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (IsFile(candidate) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        folders = colon == std::string::npos ? "" : folders.substr(colon + 1);
    }
    return "";
}

// Beside the running program first, as the simulator finds its plugin module; else this build's.
std::string FindWineHalf()
{
    const std::string beside = SimBesideProgram("wine-bridge/autoheli-wine-bridge.exe");
    if (!beside.empty())
        return beside;
    const std::string built = AUTOHELI_WINE_HALF_DIR "/autoheli-wine-bridge.exe";
    return IsFile(built) ? built : "";
}

// [SECTION] Starting

static std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// The prefix every wine process of the project uses: AUTOHELI_WINEPREFIX, else one per user in
// the temporary folder.
static std::string WinePrefix()
{
    const char* prefix = std::getenv("AUTOHELI_WINEPREFIX");
    return prefix && *prefix ? prefix : TemporaryFolder() + "/autoheli-wine-" + std::to_string(getuid());
}

// Wine makes the prefix at its first start, and marks it made with .update-timestamp; a made
// one that lacks any of these fails every start with a line of wine's that names none of them.
constexpr const char* PrefixNeeds[] = {"drive_c/windows/system32/kernel32.dll", "drive_c/windows/system32/ntdll.dll",
                                       "dosdevices/c:"};

static bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Once per prefix and program: a missing prefix is made by this start, a damaged one is moved
// aside to be made anew, and each is said on standard error, since that start takes seconds.
// False, with what to do, for a prefix that wine cannot use at all.
static bool CheckPrefix(std::string* error)
{
    static std::string checked;
    const std::string  prefix = WinePrefix();
    if (prefix == checked)
        return true;
    struct stat info;
    const bool  found = stat(prefix.c_str(), &info) == 0;
    if (!found && errno != ENOENT) {
        *error = "the wine prefix " + prefix + ": " + std::strerror(errno);
        return false;
    }
    if (!found) {
        std::fprintf(stderr, "wine bridge: making the wine prefix %s (once: this start takes a few seconds)\n",
                     prefix.c_str());
        // Wine makes the prefix's own folder, not those above it, as a CI cache's may be.
        for (size_t slash = prefix.find('/', 1); slash != std::string::npos; slash = prefix.find('/', slash + 1))
            if (mkdir(prefix.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
                *error = "the wine prefix " + prefix + ": cannot make " + prefix.substr(0, slash) + ": " +
                         std::strerror(errno);
                return false;
            }
    } else if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        *error = "the wine prefix " + prefix + (S_ISDIR(info.st_mode) ? " belongs to another user" : " is no folder") +
                 ": remove it, or name another one with AUTOHELI_WINEPREFIX";
        return false;
    } else if (Exists(prefix + "/.update-timestamp")) {
        for (const char* needed : PrefixNeeds) {
            if (Exists(prefix + "/" + needed))
                continue;
            std::string aside = prefix + ".damaged";
            for (int n = 2; Exists(aside); ++n)
                aside = prefix + ".damaged-" + std::to_string(n);
            if (rename(prefix.c_str(), aside.c_str()) != 0) {
                *error = "the wine prefix " + prefix + " is damaged (" + needed + " is missing) and cannot be moved " +
                         "aside: " + std::strerror(errno) + "; remove it";
                return false;
            }
            std::fprintf(stderr,
                         "wine bridge: the wine prefix %s was damaged (%s is missing): moved to %s, and made anew "
                         "(this start takes a few seconds)\n",
                         prefix.c_str(), needed, aside.c_str());
            break;
        }
    }
    checked = prefix;
    return true;
}

// This environment with the project's wine settings (tools/wine-environment), so that the test
// suites and the simulator share a prefix and wine runs headless and quiet.
static std::vector<std::string> WineEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool              replaced = name == "WINEPREFIX";
        for (const char* unset : WineUnset)
            replaced = replaced || name == unset;
        for (const char* setting : WineSettings)
            replaced = replaced || std::strncmp(setting, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            environment.push_back(variable);
    }
    environment.push_back("WINEPREFIX=" + WinePrefix());
    environment.insert(environment.end(), std::begin(WineSettings), std::end(WineSettings));
    return environment;
}

// Its standard input and output are pipes to this process; its standard error a file.
static bool OpenPipes(int toWine[2], int fromWine[2], std::string* error)
{
    if (pipe2(toWine, O_CLOEXEC) != 0)
        return *error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    if (pipe2(fromWine, O_CLOEXEC) != 0) {
        close(toWine[0]), close(toWine[1]);
        return *error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    }
    std::string errorsPath = TemporaryFolder() + "/autoheli-wine-errors-XXXXXX";
    Process.errors = mkostemp(errorsPath.data(), O_CLOEXEC);
    if (Process.errors >= 0)
        unlink(errorsPath.c_str());
    return true;
}

// In the child, between fork and exec: only calls that are safe there. Its errno goes back
// through the pipe whose write end exec closes.
[[noreturn]] static void BecomeWine(const char* wine, char* const arguments[], char* const environment[], int input,
                                    int output, pid_t parent, int report)
{
    // It dies with this process, however this process ends, SIGKILL included: the signal is
    // kept across exec, and wine runs the Windows program in this very process. A group of
    // its own: a terminal's signals are for the simulator, which then ends it in order.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent || setpgid(0, 0) != 0 ||
        dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        (Process.errors >= 0 && dup2(Process.errors, STDERR_FILENO) < 0)) {
        const int failure = errno;
        (void)!write(report, &failure, sizeof failure);
        _exit(127);
    }
    execve(wine, arguments, environment);
    const int failure = errno;
    (void)!write(report, &failure, sizeof failure);
    _exit(127);
}

static int Spawn(const std::string& wine, const std::string& program, int input, int output)
{
    const std::vector<std::string> environment = WineEnvironment();
    std::vector<char*>             environmentPointers;
    for (const std::string& variable : environment)
        environmentPointers.push_back(const_cast<char*>(variable.c_str()));
    environmentPointers.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(wine.c_str()), const_cast<char*>(program.c_str()), nullptr};
    int         report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t parent = getpid();
    Process.wine = fork();
    if (Process.wine == 0)
        BecomeWine(wine.c_str(), arguments, environmentPointers.data(), input, output, parent, report[1]);
    close(report[1]);
    int     failure = Process.wine < 0 ? errno : 0;
    ssize_t got = -1;
    while (Process.wine > 0 && (got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got == sizeof failure)
        waitpid(Process.wine, nullptr, 0); // it could not become wine, and has ended
    close(report[0]);
    return failure;
}

bool WineStart(const std::string& wine, const std::string& program, std::string* error)
{
    if (!CheckPrefix(error))
        return false;
    int toWine[2], fromWine[2];
    if (!OpenPipes(toWine, fromWine, error))
        return false;
    const int spawned = Spawn(wine, program, toWine[0], fromWine[1]);
    if (spawned != 0)
        Process.wine = 0;
    close(toWine[0]);
    close(fromWine[1]);
    Process.toWine = toWine[1];
    Process.fromWine = fromWine[0];
    Process.status = 0;
    Process.parent = getpid();
    if (spawned != 0) {
        *error = "cannot start " + wine + ": " + std::strerror(spawned);
        return false;
    }
    return true;
}

bool WineRunning()
{
    return Process.wine != 0;
}

void WineSelect(size_t slot)
{
    Slots[Selected] = Process;
    if (slot >= Slots.size())
        Slots.resize(slot + 1);
    Selected = slot;
    Process = Slots[slot];
}

size_t WineSlots()
{
    return Slots.size();
}

void WineForgetSaid()
{
    if (Process.errors >= 0 && ftruncate(Process.errors, 0) == 0)
        lseek(Process.errors, 0, SEEK_SET); // the process writes at this offset too: it shares the file's
}

// [SECTION] Reading and writing

ssize_t WineRead(char* bytes, size_t size, int waitMs)
{
    pollfd    ready{Process.fromWine, POLLIN, 0};
    const int polled = poll(&ready, 1, waitMs);
    if (polled == 0)
        errno = 0;
    return polled > 0 ? read(Process.fromWine, bytes, size) : -1;
}

int WineWrite(const std::string& bytes)
{
    // Writing to a wine process that has ended raises SIGPIPE, which would end the whole
    // program: it is held back around the write, and taken away if it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    int failure = 0;
    for (size_t done = 0; done < bytes.size() && !failure;) {
        const ssize_t written = write(Process.toWine, bytes.data() + done, bytes.size() - done);
        if (written >= 0)
            done += static_cast<size_t>(written);
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == EPIPE) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return failure;
}

// [SECTION] Ending

// A process that this one did not start, a warm one its parent keeps, cannot be waited for:
// it has ended once it is gone or a zombie.
static bool EndedElsewhere()
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(Process.wine));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return true;
    char         line[512] = "";
    const size_t count = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    const char* state = std::strrchr(line, ')'); // after the command's name, which may hold anything
    return count == 0 || !state || state[1] == '\0' || state[2] == 'Z' || state[2] == 'X';
}

// Whether it has ended, and then how (its status).
static bool Ended()
{
    if (Process.parent != getpid()) {
        Process.status = -1;
        return EndedElsewhere();
    }
    int         status = 0;
    const pid_t reaped = waitpid(Process.wine, &status, WNOHANG);
    Process.status = reaped == Process.wine ? status : 0;
    return reaped == Process.wine || (reaped < 0 && errno != EINTR);
}

bool WineReap(int patienceMs)
{
    for (int waited = 0; Process.wine; waited += 10) {
        if (Ended()) {
            Process.wine = 0;
            break;
        }
        if (waited >= patienceMs)
            return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

// Stopped at once, with what it started in its group: a process stopped as wine first starts
// may have started the prefix's making (wineboot) and wine's services, which would otherwise
// run on for minutes.
static void StopGroup()
{
    kill(-Process.wine, SIGKILL);
    kill(Process.wine, SIGKILL);
}

// Its standard error, the end of it if it is long.
std::string WineSaid()
{
    if (Process.errors < 0)
        return "";
    constexpr off_t Most = 4000;
    const off_t     size = lseek(Process.errors, 0, SEEK_END);
    const off_t     from = size > Most ? size - Most : 0;
    std::string     text(static_cast<size_t>(size - from), '\0');
    const ssize_t   count = pread(Process.errors, text.data(), text.size(), from);
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A wine process that starts as the prefix's server shuts down finds no server to talk to:
// it ends at once, silent or with its client library's own error.
bool WineMetItsServerGoing()
{
    const std::string said = WineSaid();
    return said.empty() || said.find("wine client error") != std::string::npos;
}

std::string WineOwnWords()
{
    const std::string said = WineSaid();
    std::string       last;
    for (size_t start = 0; start < said.size();) {
        const size_t      end = std::min(said.find('\n', start), said.size());
        const std::string line = said.substr(start, end - start);
        start = end + 1;
        const size_t unhandled = line.find("Unhandled");
        if (unhandled != std::string::npos)
            return line.substr(unhandled, line.find(", starting debugger") - unhandled);
        if (line.compare(0, 5, "wine:") == 0)
            last = line.substr(5 + (line.size() > 5 && line[5] == ' '));
    }
    return last;
}

SimProcessEnding WineEndingFacts(bool ended, int* code)
{
    const bool stopped = Process.wine && !(ended && WineReap(2000));
    if (stopped) {
        StopGroup();
        WineReap(2000);
    }
    *code = 0;
    if (stopped)
        return SimProcessEnding::Stopped;
    if (Process.status == -1)
        return SimProcessEnding::Unknown;
    if (WIFEXITED(Process.status))
        return *code = WEXITSTATUS(Process.status), SimProcessEnding::Exited;
    if (WIFSIGNALED(Process.status))
        return *code = WTERMSIG(Process.status), SimProcessEnding::Signalled;
    return SimProcessEnding::Unknown;
}

std::string WineEndingStatus(bool ended)
{
    int code = 0;
    switch (WineEndingFacts(ended, &code)) {
    case SimProcessEnding::Stopped: return "; the wine process was stopped";
    case SimProcessEnding::Exited: return " (exit status " + std::to_string(code) + ")";
    case SimProcessEnding::Signalled: return " (signal " + std::to_string(code) + ")";
    case SimProcessEnding::Unknown: return "";
    }
    return "";
}

std::string WineEnding(bool ended)
{
    const std::string words = WineEndingStatus(ended);
    const std::string said = WineSaid();
    return words + (said.empty() ? "; it wrote nothing to standard error" : "; it wrote:\n" + said);
}

void WineStop(int patienceMs)
{
    if (Process.toWine >= 0)
        close(Process.toWine); // the wine half ends when its input does
    if (Process.parent != getpid())
        patienceMs = 0; // its parent holds its input open too
    if (Process.wine && !WineReap(patienceMs)) {
        StopGroup();
        WineReap(2000);
    }
    for (int* fd : {&Process.fromWine, &Process.errors})
        if (*fd >= 0)
            close(*fd);
    Process.toWine = Process.fromWine = Process.errors = -1;
}

// [SECTION] Warm processes, one per slot

void WineBridgeWarmSlot(size_t slot)
{
    WineSelect(slot);
    const std::string wine = FindProgram(WineCommand()), program = FindWineHalf();
    std::string       error;
    // One that cannot start is started again by the session, which then says why.
    if (!WineRunning() && !wine.empty() && !program.empty() && !WineStart(wine, program, &error))
        WineStop(0);
}

void WineBridgeRetireSlot(size_t slot)
{
    WineSelect(slot);
    WineStop(0);
}

// Each ends as its input does, sound as it is, or is stopped after a while.
void WineBridgeRetireAll()
{
    for (size_t slot = WineSlots(); slot-- > 0;) {
        WineSelect(slot);
        WineStop(30000);
    }
}
