// Index:
//   [SECTION] The build
//   [SECTION] Changes
//   [SECTION] Watching
#include "sim/commands/watch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "sim/basics/folders.h"
#include "sim/basics/utf8.h"
#include "sim/commands/run.h"
#include "sim/commands/test_child.h"
#include "sim/commands/test_command.h"
#include "sim/session/session.h"
#include "sim/system/system.h"

using WallClock = std::chrono::steady_clock;

// [SECTION] The build

static std::string Folder(const std::string& path)
{
    // "a/b.so" gives "a", "b.so" gives "." and "/b.so" gives "/". The root needs its own case
    // because the substring before a slash at 0 would be empty. Both "/" and "." give themselves
    // again, so a loop that climbs with this must test for its end.
    const size_t slash = path.find_last_of(PathSeparators());
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A path under the current folder as relative to it, as the user would type it.
static std::string Shown(const std::string& path)
{
    const std::string here = CurrentFolder();
    // With no current folder the prefix would be a bare "/", which would strip the leading slash
    // from every absolute path.
    if (here.empty())
        return Printable(path, 200);
    // The slash belongs to the prefix so that, from /w, the path /w2/x stays whole while
    // /w/build/x becomes build/x.
    const std::string prefix = here + "/";
    return Printable(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path, 200);
}

static bool IsFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FindBuildOf(const std::string& module, std::string* buildFolder, std::string* sourceFolder, std::string* error)
{
    const std::string resolved = FullPath(module);
    if (resolved.empty()) {
        *error = Printable(module, 200) + ": " + std::strerror(errno);
        return false;
    }
    // Climbs one folder at a time from the resolved path: for /w/build/plugin/x.so it tries
    // /w/build/plugin, then /w/build. The nearest cache decides, and one without the source
    // folder's line ends the search with an error instead of a further climb.
    for (std::string folder = Folder(resolved);; folder = Folder(folder)) {
        if (IsFile(folder + "/CMakeCache.txt")) {
            std::ifstream     cache(folder + "/CMakeCache.txt");
            std::string       line;
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            while (std::getline(cache, line))
                if (line.rfind(key, 0) == 0) {
                    *buildFolder = folder;
                    *sourceFolder = line.substr(key.size());
                    // The two results are written only here, so on failure the caller's folders
                    // keep their values.
                    return true;
                }
            *error = folder + "/CMakeCache.txt names no source folder";
            return false;
        }
        // Tested after the folder itself has been tried, so the root is searched too. A name
        // without any separator, such as a bare drive, must also stop here: Folder would turn it
        // into "." and then return "." for ever.
        if (folder == "/" || folder.find_first_of(PathSeparators()) == std::string::npos)
            break;
    }
    *error = Printable(module, 200) + " was not built by cmake (no CMakeCache.txt in a folder above it); name the "
                                      "build folder with --build";
    return false;
}

// Whether the module lies in the build folder: a copy elsewhere, as dist/ holds the DLLs, is
// not what a rebuild there changes.
static bool MadeIn(const std::string& module, const std::string& buildFolder)
{
    // Both paths are made full first, so a relative plugin path can be compared with an absolute
    // build folder. A path that cannot be resolved counts as not made there.
    const std::string file = FullPath(module), folder = FullPath(buildFolder);
    return !file.empty() && !folder.empty() && file.rfind(folder + "/", 0) == 0;
}

// The module alone: its target, named as its file is, with cmake's own output when it fails.
static bool BuildModule(const std::string& buildFolder, const std::string& module, std::string* output)
{
    const std::string file = FileNameOf(module);
    // Cuts at the first dot, so autoheli.asi gives the target autoheli; a name without a dot is
    // taken whole. The build works only while the cmake target has the same name as its file.
    const std::string target = file.substr(0, file.find('.'));
    return RunProgram({"cmake", "--build", buildFolder, "--target", target}, output) == 0;
}

// [SECTION] Changes

std::vector<std::string> ChangedLines(const std::string& before, const std::string& after)
{
    // Time and memory grow with the product of the two line counts, which suits texts of a
    // summary's size.
    const std::vector<std::string> a = SplitLines(before), b = SplitLines(after);
    // The longest common subsequence, from the ends: common[i][j] for a[i..] and b[j..].
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    // The extra row and column of zeros stand for an exhausted text. Filling from the ends means
    // that the entries at i + 1 and j + 1 are ready when they are read; the decrement inside the
    // condition lets the unsigned index stop after 0.
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> changes;
    size_t                   i = 0, j = 0;
    // Walks forward, dropping the line whose loss keeps the longer common rest. A tie takes the
    // removal first, so a replaced line shows its old form above its new one: a, b, c against a,
    // x, c gives "- b", then "+ x".
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
            changes.push_back("- " + a[i++]);
        } else {
            changes.push_back("+ " + b[j++]);
        }
    }
    return changes;
}

// [SECTION] Watching

// The watch's own state: the folders watched, and the session's file among them.
struct Watcher {
    // Null when watching could not start, which WatchSession tests before it uses the rest.
    FolderWatch* folders = nullptr;
    // Compared as plain text with the paths of reported files, so both are cut from the session's
    // path by the same Folder and FileNameOf that ReadChanges uses.
    std::string  sessionFolder, sessionName;
};

static bool WatchFolder(Watcher* watcher, const std::string& folder)
{
    return WatchFolder(watcher->folders, folder);
}

// Every folder under the sources, for the editors that save into a new file.
static bool WatchTree(Watcher* watcher, const std::string& folder)
{
    if (!WatchFolder(watcher, folder))
        return false;
    // The root is watched above and the folders below it are added one by one; the first that
    // cannot be watched ends the attempt, and WatchSession refuses to start.
    std::vector<std::string> files, folders;
    ListFolderTree(folder, &files, &folders);
    for (const std::string& path : folders)
        if (!WatchFolder(watcher, path))
            return false;
    return true;
}

// A file a save touches: sources and build files, not an editor's swap or backup file.
static bool IsSourceName(const std::string& name)
{
    static const char* const endings[] = {".cpp", ".h", ".def", ".txt", ".cmake", ".in", ".rc"};
    // The empty name must be tested first, since the first and last characters are read next. A
    // leading dot rules out names such as .x.cpp.swp, a closing tilde x.cpp~.
    if (name.empty() || name[0] == '.' || name.back() == '~')
        return false;
    for (const char* ending : endings)
        if (name.size() > std::strlen(ending) &&
            name.compare(name.size() - std::strlen(ending), std::string::npos, ending) == 0)
            return true;
    return false;
}

// None covers both a wait that brought nothing and one whose changes do not matter here.
enum class Change { None, Sources, Session };

// Waits up to waitMs for changes; what changed, and the first path that did.
static Change ReadChanges(Watcher* watcher, int waitMs, std::string* path)
{
    std::vector<std::string> files, folders;
    WaitForChanges(watcher->folders, waitMs, &files, &folders);
    Change change = Change::None;
    // Folders that turn up later are added to the watch, so that files saved in them are seen too.
    // Those directly in the session's folder are left out, as only one file there matters.
    for (const std::string& folder : folders)
        if (Folder(folder) != watcher->sessionFolder)
            WatchFolder(watcher, folder);
    for (const std::string& file : files) {
        const std::string name = FileNameOf(file);
        // In the session's folder only the session file counts: a .txt or .cpp beside it does not
        // start a build.
        if (Folder(file) == watcher->sessionFolder) {
            if (name == watcher->sessionName && change == Change::None) {
                change = Change::Session;
                *path = file;
            }
        } else if (IsSourceName(name)) {
            if (change != Change::Sources)
                *path = file;
            change = Change::Sources;
        }
    }
    return change;
}

static double SecondsSince(WallClock::time_point start)
{
    // Taken from a steady clock, so setting the system time does not distort the durations shown.
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

struct WatchState {
    // Borrowed, not owned: the options must outlive the watch.
    const WatchOptions* options;
    std::string         summary; // of the last run, to show what changed
    // Tells a first run from one whose summary was empty, so that the first is not compared with
    // nothing.
    bool                ran = false;
};

static RunOptions RunOptionsOf(const WatchOptions& options)
{
    // Used for the parent's runs and for the restarted child alike, so both work with the same
    // plugin, output folder and font.
    RunOptions run;
    run.plugin = options.plugin;
    run.outputFolder = options.outputFolder;
    run.font = options.font;
    return run;
}

// The session run again in a child, the changes since the run before and the failures shown.
static void RunAgain(WatchState* state, const Session& session)
{
    const RunOptions     run = RunOptionsOf(*state->options);
    const SessionVerdict verdict = RunInChildProcess(session, run);
    // Read after the child's run has returned its verdict. A summary that cannot be opened reads
    // as empty text, so the lines of the run before are then listed as removed.
    std::ifstream        file(run.outputFolder + "/summary.txt", std::ios::binary);
    std::ostringstream   text;
    text << file.rdbuf();
    if (state->ran) {
        const std::vector<std::string> changes = ChangedLines(state->summary, text.str());
        std::printf("%s", changes.empty() ? "  the summary is as it was\n" : "  the summary changed:\n");
        for (const std::string& line : changes)
            std::printf("    %s\n", line.c_str());
    }
    // Replaced only after the comparison, so each run is held against the one just before it.
    state->summary = text.str();
    state->ran = true;
    std::printf("  %s\n", VerdictLine(verdict).c_str());
    // The first detail is left out, as the verdict line above has already given the reason.
    for (size_t i = 1; i < verdict.details.size(); ++i)
        std::printf("    %s\n", verdict.details[i].c_str());
    std::fflush(stdout);
}

// A save brings a burst of events (a temporary file, a rename, a second file): the build waits
// until the sources have been quiet this long.
constexpr int QuietMs = 50;

static void WatchLoop(Watcher* watcher, WatchState* state, const std::string& buildFolder, Session* session)
{
    for (;;) {
        std::string path;
        Change      change = ReadChanges(watcher, -1, &path);
        // An event that does not matter, such as an editor's swap file, leads back to waiting.
        if (change == Change::None)
            continue;
        // Taken at the first change, so the time reported after the save includes the quiet wait,
        // the build and the run.
        const WallClock::time_point saved = WallClock::now();
        bool                        sources = change == Change::Sources, sessionChanged = change == Change::Session;
        // Each further change starts the quiet wait anew. Saves at 0, 30 and 60 ms lead to one
        // round that starts at about 110 ms, not to three.
        for (Change more; (more = ReadChanges(watcher, QuietMs, &path)) != Change::None;) {
            sources = sources || more == Change::Sources;
            sessionChanged = sessionChanged || more == Change::Session;
        }
        std::printf("%s changed\n", Shown(path).c_str());
        if (sessionChanged) {
            std::vector<std::string> errors;
            // Loaded into a separate object, so that a session with errors leaves the last good
            // one in place for later runs.
            const Session            again = LoadSession(state->options->sessionPath, &errors);
            for (const std::string& error : errors)
                std::printf("  %s\n", error.c_str());
            std::fflush(stdout);
            if (!errors.empty())
                continue;
            *session = again;
        }
        // A change to the session alone skips the build and runs the module as it stands.
        if (sources) {
            std::string output;
            // A failed build ends the round before the run, so the stored summary still belongs to
            // the last module that ran.
            if (!BuildModule(buildFolder, state->options->plugin, &output)) {
                std::printf("  the build failed:\n%s", output.c_str());
                std::fflush(stdout);
                continue;
            }
            std::printf("  rebuilt in %.1f s\n", SecondsSince(saved));
        }
        const WallClock::time_point run = WallClock::now();
        RunAgain(state, *session);
        std::printf("  ran in %.1f s: new pictures %.1f s after the save\n", SecondsSince(run), SecondsSince(saved));
        std::fflush(stdout);
    }
}

int WatchSession(const WatchOptions& options)
{
    std::string work;
    size_t      index = 0;
    int         reportFd = -1;
    // Must come before the checks and the watching: a process started again for one run has only
    // that run to do.
    if (ChildWork(&work, &index, &reportFd)) { // started again for a run (Windows)
        std::vector<std::string> errors;
        RunInChild(LoadSession(options.sessionPath, &errors), RunOptionsOf(options), reportFd);
    }
    std::string buildFolder = options.buildFolder, sourceFolder, error;
    if (buildFolder.empty() && !FindBuildOf(options.plugin, &buildFolder, &sourceFolder, &error)) {
        std::fprintf(stderr, "autoheli-sim watch: %s\n", error.c_str());
        return StatusRefused;
    }
    // Reached with an empty source folder when the build folder was given by the user. Passing the
    // cache file itself makes the search succeed in its first folder: build/CMakeCache.txt leads
    // straight to build, now as a full path, and to the sources it names.
    if (sourceFolder.empty() && !FindBuildOf(buildFolder + "/CMakeCache.txt", &buildFolder, &sourceFolder, &error)) {
        std::fprintf(stderr, "autoheli-sim watch: %s\n", error.c_str());
        return StatusRefused;
    }
    if (!MadeIn(options.plugin, buildFolder)) {
        std::fprintf(stderr,
                     "autoheli-sim watch: %s is not in the build folder %s, so a rebuild would not change it: name "
                     "the file that build makes (for dist/msvc/autoheli.asi, build/msvc/plugin/autoheli.asi)\n",
                     Shown(options.plugin).c_str(), Shown(buildFolder).c_str());
        return StatusRefused;
    }
    std::vector<std::string> errors;
    Session                  session = LoadSession(options.sessionPath, &errors);
    // All the session's errors are printed before refusing, so they can be mended in one go.
    for (const std::string& message : errors)
        std::fprintf(stderr, "%s\n", message.c_str());
    if (!errors.empty())
        return StatusRefused;

    Watcher watcher;
    watcher.folders = StartWatching();
    watcher.sessionFolder = Folder(options.sessionPath);
    watcher.sessionName = FileNameOf(options.sessionPath);
    // Only the plugin folder under the sources is watched, with everything below it; the session's
    // folder is watched without its subfolders.
    const std::string sources = sourceFolder + "/plugin";
    // The null test comes first, since the calls after it use the watch.
    if (!watcher.folders || !WatchTree(&watcher, sources) || !WatchFolder(&watcher, watcher.sessionFolder)) {
        std::fprintf(stderr, "autoheli-sim watch: cannot watch %s: %s\n", Printable(sources, 200).c_str(),
                     std::strerror(errno));
        return StatusRefused;
    }
    std::printf("autoheli-sim watch: %s on %s, rebuilt in %s when %s/ changes; Ctrl-C ends\n",
                Shown(options.sessionPath).c_str(), Shown(options.plugin).c_str(), Shown(buildFolder).c_str(),
                Shown(sources).c_str());
    WatchState state{&options, "", false};
    // A DLL runs in one wine process, warm from one run to the next; it ends with this program.
    KeepWineWarmFor(options.plugin);
    // The first run needs no change to start it. It prints no comparison, but its summary is what
    // the run after the first save is compared with.
    RunAgain(&state, session);
    std::printf("Pictures, trace and summary: %s\n", Printable(options.outputFolder, 200).c_str());
    std::fflush(stdout);
    WatchLoop(&watcher, &state, buildFolder, &session);
    return StatusDone;
}
