// simhost on Linux: the process's files, as the host and the tests ask after them.
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "simhost/os.h"

int PlatformOpenHandles()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds))
            count += entry->d_name[0] != '.';
        closedir(fds);
        --count; // the directory stream itself
    }
    return count;
}

std::string PlatformProgramFolder()
{
    char          executable[4096];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return "";
    const std::string path(executable, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

bool PlatformIsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
