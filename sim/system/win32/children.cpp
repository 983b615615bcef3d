// Children on Windows: this program started again with the same arguments, told its work in
// AUTOHELI_SIM_CHILD ("WORK INDEX HANDLE", the handle its report goes to), its standard input
// the pipe its parent's stops come through. All of them are in one job object that kills its
// processes when its last handle closes: when this program ends, however it ends, killed
// included, no child outlives it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <thread>

#include "sim/system/system.h"
#include "sim/system/win32/win32.h"

constexpr const char* ChildVariable = "AUTOHELI_SIM_CHILD";
// A killed child's exit status: SIGKILL's, as on Linux.
constexpr UINT KilledStatus = 128 + 9;

static HANDLE Job()
{
    static HANDLE job = nullptr;
    if (job)
        return job;
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

static HANDLE Inheritable(HANDLE handle)
{
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// The child's process, suspended until it is in the job.
static bool Spawn(const std::string& work, HANDLE reportEnd, HANDLE stopEnd, PROCESS_INFORMATION* process)
{
    const std::string told = work + " " + std::to_string(reinterpret_cast<uintptr_t>(reportEnd));
    SetEnvironmentVariableA(ChildVariable, told.c_str());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = stopEnd;
    start.hStdOutput = Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    start.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
    std::wstring commandLine = GetCommandLineW();
    const BOOL   made = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                       CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &start, process);
    SetEnvironmentVariableA(ChildVariable, nullptr);
    CloseHandle(start.hStdOutput);
    CloseHandle(start.hStdError);
    if (!made)
        return false;
    AssignProcessToJobObject(Job(), process->hProcess);
    ResumeThread(process->hThread);
    CloseHandle(process->hThread);
    return true;
}

bool StartChildProcess(const char* work, size_t index, void (*run)(int fd, void* context), void* context,
                       ChildProcess* child)
{
    (void)run, (void)context; // the child reaches its work from its own start
    std::fflush(stdout);
    std::fflush(stderr);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE              reportRead = nullptr, reportWrite = nullptr, stopRead = nullptr, stopWrite = nullptr;
    if (!CreatePipe(&reportRead, &reportWrite, &inherited, 0))
        return false;
    if (!CreatePipe(&stopRead, &stopWrite, &inherited, 0)) {
        CloseHandle(reportRead);
        CloseHandle(reportWrite);
        return false;
    }
    // This program's ends stay its own.
    SetHandleInformation(reportRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(stopWrite, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION process{};
    const bool started = Spawn(std::string(work) + " " + std::to_string(index), reportWrite, stopRead, &process);
    CloseHandle(reportWrite);
    CloseHandle(stopRead);
    if (!started) {
        CloseHandle(reportRead);
        CloseHandle(stopWrite);
        errno = EAGAIN;
        return false;
    }
    child->process = reinterpret_cast<intptr_t>(process.hProcess);
    child->report = _open_osfhandle(reinterpret_cast<intptr_t>(reportRead), _O_RDONLY | _O_BINARY);
    child->stopPipe = reinterpret_cast<intptr_t>(stopWrite);
    return true;
}

// The parent's stops, a byte each, until the pipe ends (the parent went, and the job ends this
// process too).
static void ReadStops()
{
    const HANDLE  input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned char request = 0;
    DWORD         count = 0;
    while (ReadFile(input, &request, 1, &count, nullptr) && count == 1)
        Win32RequestStop(request);
}

bool ChildWork(std::string* work, size_t* index, int* reportFd)
{
    char        told[256];
    const DWORD length = GetEnvironmentVariableA(ChildVariable, told, sizeof told);
    if (length == 0 || length >= sizeof told)
        return false;
    SetEnvironmentVariableA(ChildVariable, nullptr); // for no process of its own
    char               name[64];
    unsigned long long which = 0, handle = 0;
    if (std::sscanf(told, "%63s %llu %llu", name, &which, &handle) != 3)
        return false;
    Win32StopsComeFromParent();
    *work = name;
    *index = static_cast<size_t>(which);
    *reportFd = _open_osfhandle(static_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::thread(ReadStops).detach();
    return *reportFd >= 0;
}

static HANDLE HandleOf(int report)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(report));
}

// Pipes cannot be waited on: each is looked at, and again after a short sleep.
std::vector<size_t> AwaitReports(const std::vector<int>& reports, int waitMs)
{
    const DWORD         start = GetTickCount();
    std::vector<size_t> ready;
    for (;;) {
        for (size_t i = 0; i < reports.size(); ++i) {
            DWORD available = 0;
            if (!PeekNamedPipe(HandleOf(reports[i]), nullptr, 0, nullptr, &available, nullptr) || available > 0)
                ready.push_back(i);
        }
        const DWORD waited = GetTickCount() - start;
        if (!ready.empty() || (waitMs >= 0 && waited >= static_cast<DWORD>(waitMs)))
            return ready;
        Sleep(5);
    }
}

long ReadReport(int report, std::string* into)
{
    char  buffer[4096];
    DWORD count = 0;
    if (!ReadFile(HandleOf(report), buffer, sizeof buffer, &count, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    into->append(buffer, count);
    return count > 0 ? static_cast<long>(count) : -1;
}

void CloseReport(int report)
{
    _close(report);
}

ChildEnd WaitForChild(ChildProcess* child)
{
    const HANDLE process = reinterpret_cast<HANDLE>(child->process);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    CloseHandle(reinterpret_cast<HANDLE>(child->stopPipe));
    ChildEnd end;
    // An exception that no one caught ends a process with its code, as a signal ends one on Linux.
    end.exited = code < 0xC0000000u;
    end.status = end.exited ? static_cast<int>(code) : -1;
    end.signal = end.exited ? 0 : static_cast<int>(code);
    return end;
}

void KillChild(const ChildProcess& child)
{
    TerminateProcess(reinterpret_cast<HANDLE>(child.process), KilledStatus);
}

void StopChild(const ChildProcess& child, int request)
{
    const unsigned char byte = static_cast<unsigned char>(request);
    DWORD               wrote = 0;
    WriteFile(reinterpret_cast<HANDLE>(child.stopPipe), &byte, 1, &wrote, nullptr);
}

std::string EndedBySignal(int signal)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(signal));
    return std::string("exception ") + code;
}

// A command line as the C runtime splits it again: each argument quoted, its quotes and the
// backslashes before them escaped.
static std::string Quoted(const std::string& argument)
{
    std::string quoted = "\"";
    size_t      backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

int RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE              read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0))
        return -1;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::string commandLine;
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? "" : " ") + Quoted(argument);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write;
    start.hStdError = write;
    PROCESS_INFORMATION process{};
    const BOOL          made =
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    CloseHandle(write);
    if (!made) {
        CloseHandle(read);
        return -1;
    }
    char  buffer[4096];
    DWORD count = 0;
    while (ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0)
        output->append(buffer, count);
    CloseHandle(read);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}
