// Files and folders on Windows, and watching folders by looking at them. Paths are UTF-8: the
// program's manifest makes UTF-8 its code page, so the narrow functions take them as they are.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <sys/stat.h>
#include <windows.h>

#include "sim/system/system.h"

// [SECTION] Files

// errno for the reasons the commands word, from the system's error.
static bool Failed()
{
    // GetLastError comes first, since another system call could overwrite the reason. The result
    // is false in each case, so callers can end with "|| Failed()": a success skips it, and a
    // failure sets errno and gives false in one expression.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
    return false;
}

// Forward slashes, as the commands join paths: one spelling for both systems in what they show.
static std::string Forward(std::string path)
{
    for (char& c : path)
        c = c == '\\' ? '/' : c;
    return path;
}

const char* PathSeparators()
{
    return "/\\";
}

// Making refuses a path that exists, through _O_EXCL, while the remaining purpose empties it.
// _open sets errno itself, so Failed has no part here.
int OpenFile(const char* path, OpenFor purpose)
{
    const int flags = purpose == OpenFor::Reading  ? _O_RDONLY
                      : purpose == OpenFor::Making ? _O_WRONLY | _O_CREAT | _O_EXCL
                                                   : _O_WRONLY | _O_CREAT | _O_TRUNC;
    // Binary mode keeps line ends as written, and _O_NOINHERIT keeps the descriptor out of child
    // processes.
    return _open(path, flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

const char* PluginModuleName()
{
    return "autoheli.asi";
}

std::string FileNameOf(const std::string& path)
{
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "a/b\c.asi" gives "c.asi", and a path ending in a separator gives "".
    return path.substr(path.find_last_of(PathSeparators()) + 1);
}

// A name that is already there counts as success, so a caller can make each folder of a path in
// turn without looking first.
bool MakeOneFolder(const char* path)
{
    return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS || Failed();
}

// Tries names until CreateDirectoryA makes one. Making the folder is itself the test that the name
// was free, so two processes cannot both get the same one. On failure *path may hold the last name
// tried.
bool MakeTemporaryFolder(const std::string& prefix, std::string* path)
{
    char        folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH)
        return Failed();
    const std::string base = Forward(std::string(folder, length));
    static unsigned   made = 0;
    for (int tries = 0; tries < 100; ++tries) {
        // The counter moves each try on by 104729, even within one clock tick. With process 10,
        // tick count 5000 and a first try, 79190 + 5000 + 104729 gives 188919; the next try in
        // that tick gives 293648. Unsigned overflow merely wraps.
        const unsigned name = GetCurrentProcessId() * 7919u + GetTickCount() + ++made * 104729u;
        *path = base + (base.back() == '/' ? "" : "/") + prefix + std::to_string(name % 1000000);
        if (CreateDirectoryA(path->c_str(), nullptr))
            return true;
        // Only a taken name is worth another try; a missing parent or denied access would fail the
        // same way each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return Failed();
    }
    // Reached when all 100 names were taken, so errno becomes EEXIST.
    return Failed();
}

bool RenameOver(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) || Failed();
}

// Removes an empty folder only; one with entries is left as it is, with errno ENOTEMPTY.
bool RemoveFolder(const std::string& path)
{
    return RemoveDirectoryA(path.c_str()) || Failed();
}

bool CanRead(const std::string& path)
{
    // Sharing reads, writes and deletes lets this open succeed beside programs that hold the file
    // open for those. A folder cannot be opened with these flags, so it counts as unreadable.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failed();
    CloseHandle(file);
    return true;
}

// Gives "" for a path that does not exist as well as for one too long for the buffer, and leaves
// errno alone.
std::string FullPath(const std::string& path)
{
    char        full[4096];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // When the buffer is too small the call returns the size it needs, not a failure, hence the
    // check against sizeof full.
    if (length == 0 || length >= sizeof full || GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES)
        return "";
    return Forward(std::string(full, length));
}

std::string CurrentFolder()
{
    char        here[4096];
    const DWORD length = GetCurrentDirectoryA(sizeof here, here);
    std::string folder = length == 0 || length >= sizeof here ? "" : Forward(std::string(here, length));
    // A drive's root, "C:/", is three characters and keeps its slash: "C:" alone would mean the
    // current folder on that drive.
    if (folder.size() > 3 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A file time counts 100 ns from 1601: from 1970, as on Linux, its nanoseconds fit 64 bits.
constexpr int64_t TicksFrom1601To1970 = 116444736000000000;

// Ten million ticks make a second: 116444736010000000 is 10000000 past 1970 and gives 1000000000
// ns.
static int64_t Nanoseconds(const FILETIME& time)
{
    const auto ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - TicksFrom1601To1970) * 100;
}

bool WriteTime(const std::string& path, int64_t* nanoseconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return Failed();
    *nanoseconds = Nanoseconds(data.ftLastWriteTime);
    return true;
}

bool SetWriteTime(const std::string& path, int64_t nanoseconds)
{
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failed();
    // The inverse of Nanoseconds, cut to whole 100 ns ticks: 1000000150 is stored as 10000001
    // ticks past 1970 and reads back as 1000000100.
    const auto ticks = static_cast<uint64_t>(nanoseconds / 100 + TicksFrom1601To1970);
    FILETIME   time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The two nulls leave the creation and last-access times as they are.
    const bool set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return set || Failed();
}

const char* NullDevice()
{
    return "NUL";
}

// Either slash matches the other, so one pattern serves both spellings of a path. Letters are
// compared exactly, case included.
static bool SameCharacter(char a, char b)
{
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
}

// A set's end, past its ']', and whether c is in it; the set starts after its '['.
static const char* InSet(const char* set, char c, bool* in)
{
    const bool negated = *set == '!' || *set == '^';
    set += negated ? 1 : 0;
    bool found = false;
    // A ']' in first place is a member of the set, not its end, so "[]a]" holds ']' and 'a'.
    for (bool first = true; *set && (first || *set != ']'); first = false, ++set) {
        // A '-' just before the closing ']' is no range but a plain character. For "a-c" the step
        // of 2, with the loop's own, passes all three characters.
        if (set[1] == '-' && set[2] && set[2] != ']') {
            found = found || (c >= set[0] && c <= set[2]);
            set += 2;
        } else {
            found = found || SameCharacter(*set, c);
        }
    }
    *in = found != negated;
    // Null means the set was never closed; Matches then takes the '[' as a plain character.
    return *set == ']' ? set + 1 : nullptr;
}

// Matches the whole text, not a part of it. '*' and '?' take separators too, so "a*.asi" matches
// "a/b/c.asi".
static bool Matches(const char* pattern, const char* text)
{
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '*') {
            // Tries the rest of the pattern at each position, the text's end included, so '*' may
            // stand for nothing. Both ways out return, so the loop never falls through to the code
            // below.
            for (const char* rest = text;; ++rest) {
                if (Matches(pattern + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*text)
            return false;
        if (*pattern == '[') {
            bool        in = false;
            const char* end = InSet(pattern + 1, *text, &in);
            if (end) {
                if (!in)
                    return false;
                // Left on the ']' because the loop's own step moves past it, and past the one
                // character of text the set matched.
                pattern = end - 1;
                continue;
            }
        }
        if (*pattern != '?' && !SameCharacter(*pattern, *text))
            return false;
    }
    return !*text;
}

bool PathMatches(const std::string& pattern, const std::string& path)
{
    return Matches(pattern.c_str(), path.c_str());
}

// [SECTION] Watching files

// Each folder's entries as last seen: a change is an entry that came, went, or was written.
constexpr int64_t AFolder = INT64_MIN; // in place of a write time
struct FolderWatch {
    std::map<std::string, std::map<std::string, int64_t>> folders; // folder: name: write time, or AFolder
};

// Lists one folder's direct entries, without going into subfolders. A folder that cannot be listed
// gives an empty map, so LookOnce sees its files as gone.
static std::map<std::string, int64_t> Entries(const std::string& folder)
{
    std::map<std::string, int64_t> entries;
    WIN32_FIND_DATAA               found;
    const HANDLE                   find = FindFirstFileA((folder + "/*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            entries[name] =
                found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? AFolder : Nanoseconds(found.ftLastWriteTime);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return entries;
}

FolderWatch* StartWatching()
{
    return new FolderWatch;
}

// The entries present now become the baseline, so only later changes are reported. Watching the
// same folder again replaces its baseline, and changes not yet reported are lost.
bool WatchFolder(FolderWatch* watch, const std::string& folder)
{
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Failed();
    watch->folders[folder] = Entries(folder);
    return true;
}

// Looked at four times a second: a save shows within a quarter of a second, and an idle
// watch costs nothing to speak of.
constexpr DWORD LookEveryMs = 250;

// Appends what differs from the last look, then keeps the new look as the baseline, so a change is
// reported once. New folders are only named, not watched: a caller that wants their contents calls
// WatchFolder for them.
static bool LookOnce(FolderWatch* watch, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    for (auto& [folder, seen] : watch->folders) {
        std::map<std::string, int64_t> now = Entries(folder);
        for (const auto& [name, time] : now) {
            const auto before = seen.find(name);
            // Times are compared for difference, not order, so a file restored with an older write
            // time is still a change.
            if (before == seen.end() || before->second != time)
                (time == AFolder && before == seen.end() ? folders : files)->push_back(folder + "/" + name);
        }
        // Files that went are listed among the changed files; a folder that went is passed over.
        for (const auto& [name, time] : seen)
            if (time != AFolder && !now.count(name))
                files->push_back(folder + "/" + name);
        seen = std::move(now);
    }
    return !files->empty() || !folders->empty();
}

// A negative waitMs waits until something changes, and 0 looks once. The result is true on a
// timeout too, so the caller tells by the lists. They should come in empty: anything already in
// them ends the wait at the first look.
bool WaitForChanges(FolderWatch* watch, int waitMs, std::vector<std::string>* files, std::vector<std::string>* folders)
{
    const DWORD start = GetTickCount();
    while (!LookOnce(watch, files, folders)) {
        // Unsigned subtraction stays right when the tick count wraps to 0.
        const DWORD waited = GetTickCount() - start;
        if (waitMs >= 0 && waited >= static_cast<DWORD>(waitMs))
            break;
        // The last sleep is cut to the time left: with 600 ms and no change, looks fall at about
        // 0, 250, 500 and 600 ms.
        Sleep(waitMs < 0 ? LookEveryMs : std::min<DWORD>(LookEveryMs, static_cast<DWORD>(waitMs) - waited));
    }
    return true;
}

void StopWatching(FolderWatch* watch)
{
    delete watch;
}
