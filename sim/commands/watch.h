// Watching the plugin's sources: on every save, the module alone rebuilt, the session run
// again, and what changed said: the summary's lines that differ from the run before, and the
// expectations that failed. The pictures are rewritten in place, so that an image viewer that
// shows them refreshes.
#pragma once

#include <string>
#include <vector>

struct WatchOptions {
    std::string sessionPath;
    std::string plugin;       // a module that cmake builds
    std::string buildFolder;  // found from the plugin's path unless given
    std::string outputFolder; // as run's
    std::string font;
};

// The build folder that made a module (the nearest folder above it with a CMakeCache.txt) and
// the source folder it builds; false with a reason when the module was not built by cmake.
bool FindBuildOf(const std::string& module, std::string* buildFolder, std::string* sourceFolder, std::string* error);

// The lines of before no longer in after, "- " first, and those of after that are new, "+ "
// first, in the order of the texts: a diff of their lines.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after);

// Runs until ended by a signal. StatusRefused when it cannot start (the module was not built
// by cmake, the session is bad, the sources cannot be watched) with the reason on stderr.
int WatchSession(const WatchOptions& options);
