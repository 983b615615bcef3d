// Children on Linux: forked, each in a process group of its own, dying with this process.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/system/system.h"

bool StartChildProcess(const char* work, size_t index, void (*run)(int fd, void* context), void* context,
                       ChildProcess* child)
{
    (void)work, (void)index;
    int fds[2];
    // Not inherited by the wine process a child starts for a DLL, which would keep the pipe
    // open, and its reader waiting, as long as it or the processes wine started run on.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int why = errno;
        close(fds[0]);
        close(fds[1]);
        errno = why;
        return false;
    }
    if (pid == 0) {
        // A group of its own: a terminal's Ctrl-C reaches it once, passed on by this program.
        // It dies with this program, SIGKILL included, whatever its plugin does.
        setpgid(0, 0);
        close(fds[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(1);
        run(fds[1], context);
        _exit(1);
    }
    close(fds[1]);
    child->process = pid;
    child->report = fds[0];
    return true;
}

bool ChildWork(std::string*, size_t*, int*)
{
    return false; // a forked child runs its work at once
}

std::vector<size_t> AwaitReports(const std::vector<int>& reports, int waitMs)
{
    std::vector<pollfd> fds;
    for (const int report : reports)
        fds.push_back({report, POLLIN, 0});
    std::vector<size_t> ready;
    if (poll(fds.data(), fds.size(), waitMs) <= 0)
        return ready;
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            ready.push_back(i);
    return ready;
}

long ReadReport(int report, std::string* into)
{
    char          buffer[4096];
    const ssize_t count = read(report, buffer, sizeof buffer);
    if (count > 0)
        into->append(buffer, static_cast<size_t>(count));
    return count < 0 && errno == EINTR ? -1 : count < 0 ? 0 : count;
}

void CloseReport(int report)
{
    close(report);
}

ChildEnd WaitForChild(ChildProcess* child)
{
    int status = 0;
    while (waitpid(static_cast<pid_t>(child->process), &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

void KillChild(const ChildProcess& child)
{
    kill(static_cast<pid_t>(child.process), SIGKILL);
}

void StopChild(const ChildProcess& child, int request)
{
    kill(static_cast<pid_t>(child.process), request);
}

std::string EndedBySignal(int signal)
{
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

int RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t     pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char    buffer[4096];
    ssize_t count;
    while (spawned == 0 && ((count = read(fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)))
        if (count > 0)
            output->append(buffer, static_cast<size_t>(count));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
