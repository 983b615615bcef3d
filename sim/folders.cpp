/*
 * Lists the regular files and folders below a folder, depth first and sorted by name within each
 * folder, so a folder comes just before its contents; it appends to the caller's lists.
 */
#include "sim/folders.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

void ListFolderTree(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    // Leaving out names with a leading dot also drops "." and "..", which would lead the recursion
    // back.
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
