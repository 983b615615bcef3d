// Files and folders on Linux, and watching folders with inotify.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/system/system.h"

// [SECTION] Files

const char* PathSeparators()
{
    return "/";
}

int OpenFile(const char* path, OpenFor purpose)
{
    // O_EXCL makes Making fail with EEXIST when the path is taken, while Replacing empties what is
    // there.
    const int flags = purpose == OpenFor::Reading  ? O_RDONLY
                      : purpose == OpenFor::Making ? O_WRONLY | O_CREAT | O_EXCL
                                                   : O_WRONLY | O_CREAT | O_TRUNC;
    return open(path, flags | O_CLOEXEC, 0644);
}

const char* PluginModuleName()
{
    return "autoheli.so";
}

std::string FileNameOf(const std::string& path)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // the name: "a/b.so" gives "b.so", "b.so" itself.
    return path.substr(path.find_last_of(PathSeparators()) + 1);
}

bool MakeOneFolder(const char* path)
{
    // Only the last folder is made; a missing parent gives false with ENOENT.
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

bool MakeTemporaryFolder(const std::string& prefix, std::string* path)
{
    // An empty TMPDIR counts as unset.
    const char* temporary = std::getenv("TMPDIR");
    *path = std::string(temporary && *temporary ? temporary : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp writes the name it chose over the six X's, in the caller's string itself.
    return mkdtemp(path->data()) != nullptr;
}

bool RenameOver(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFolder(const std::string& path)
{
    return rmdir(path.c_str()) == 0;
}

bool CanRead(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

std::string FullPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath needs the path to exist, so a missing file gives the empty string.
    return realpath(path.c_str(), resolved) ? resolved : "";
}

std::string CurrentFolder()
{
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? here : "";
}

bool WriteTime(const std::string& path, int64_t* nanoseconds)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    *nanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool SetWriteTime(const std::string& path, int64_t nanoseconds)
{
    // The first entry is the access time, left as it is; the second splits the count, so
    // 1500000000 becomes 1 s and 500000000 ns.
    timespec times[2] = {{0, UTIME_OMIT}, {nanoseconds / 1000000000, nanoseconds % 1000000000}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

const char* NullDevice()
{
    return "/dev/null";
}

bool PathMatches(const std::string& pattern, const std::string& path)
{
    return fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
}

// [SECTION] Watching files

struct FolderWatch {
    int                                      fd = -1;
    // An event names only its descriptor and the entry within the folder, so this list is needed
    // to rebuild the path.
    std::vector<std::pair<int, std::string>> folders; // watch descriptor, folder
};

FolderWatch* StartWatching()
{
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FolderWatch* watch = new FolderWatch;
    watch->fd = fd;
    return watch;
}

bool WatchFolder(FolderWatch* watch, const std::string& folder)
{
    // The watch does not reach into subfolders; each needs a call of its own. IN_CLOSE_WRITE
    // reports a file once its writer closes it, IN_MOVED_TO one renamed into place.
    const int wd = inotify_add_watch(watch->fd, folder.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    if (wd < 0)
        return false;
    watch->folders.emplace_back(wd, folder);
    return true;
}

bool WaitForChanges(FolderWatch* watch, int waitMs, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    pollfd input{watch->fd, POLLIN, 0};
    // A timeout and an interrupted wait both count as no change, not as a broken watch.
    if (poll(&input, 1, waitMs) <= 0)
        return true;
    alignas(inotify_event) char buffer[8192];
    const ssize_t               count = read(watch->fd, buffer, sizeof buffer);
    if (count < 0)
        return errno == EINTR || errno == EAGAIN;
    for (ssize_t at = 0; at < count;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events vary in length, as len covers the padded name. Stepping on before the check below
        // keeps a skipped event from being read forever.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Without a name the event concerns the watched folder itself or the queue, so there is no
        // path to report.
        if (!event->len)
            continue;
        // Only a folder created here goes to folders; one deleted or moved is listed in files.
        for (const auto& [wd, folder] : watch->folders)
            if (wd == event->wd)
                ((event->mask & IN_ISDIR) && (event->mask & IN_CREATE) ? folders : files)
                    ->push_back(folder + "/" + event->name);
    }
    return true;
}

void StopWatching(FolderWatch* watch)
{
    if (!watch)
        return;
    // Closing the descriptor also ends every watch added to it.
    close(watch->fd);
    delete watch;
}
