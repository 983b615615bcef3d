/*
 * Walks a folder tree into sorted lists, and makes a path one folder at a time. The walk appends
 * to the caller's vectors without clearing them, and passes silently over a folder it cannot open
 * or an entry it cannot stat. Making folders stops at the first failure and puts the reason in
 * error.
 */
#include "sim/basics/folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "sim/basics/utf8.h"
#include "sim/system/system.h"

void ListFolderTree(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // The names are gathered and the handle closed before the recursion, so one directory is open
    // at a time however deep the tree.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
        struct stat       info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            folders->push_back(path);
            ListFolderTree(path, files, folders);
        } else if (S_ISREG(info.st_mode)) {
            files->push_back(path);
        }
    }
}

bool MakeFolders(const std::string& path, std::string* error)
{
    // Searching from 1 passes over a leading slash: /a/b gives /a, then the whole path at npos.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && !MakeOneFolder(part.c_str())) {
            *error = "cannot make the folder " + Printable(part, 200) + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = Printable(path, 200) + " is not a folder";
        return false;
    }
    return true;
}
