// autoheli-sim: the plugin without the game.
//
//   autoheli-sim run SESSION [--out FOLDER] [--plugin PATH] [--font PATH]
//   autoheli-sim play [--plugin PATH] [--fps N]
//
// Exit status: 0 done; 1 the plugin caused host errors or an output could not be written;
// 2 bad input (usage, session, plugin or font), reported before anything is simulated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/driver.h"
#include "sim/play.h"
#include "sim/run.h"
#include "sim/session.h"

static const char* const Usage = "usage: autoheli-sim run SESSION [--out FOLDER] [--plugin PATH] [--font PATH]\n"
                                 "       autoheli-sim play [--plugin PATH] [--fps N]\n";

static int Fail(const std::string& message)
{
    std::fprintf(stderr, "autoheli-sim: %s\n", message.c_str());
    return 2;
}

// "demo" for sessions/demo.session
static std::string SessionName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.')).empty() ? "session" : name.substr(0, name.find('.'));
}

static int Run(const std::vector<std::string>& args)
{
    RunOptions  options;
    std::string sessionPath;
    options.plugin = DefaultPluginPath();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool         valued = arg == "--out" || arg == "--plugin" || arg == "--font";
        if (valued && i + 1 == args.size())
            return Fail(arg + " needs a value\n" + Usage);
        if (arg == "--out")
            options.outputFolder = args[++i];
        else if (arg == "--plugin")
            options.plugin = args[++i];
        else if (arg == "--font")
            options.font = args[++i];
        else if (arg.rfind("--", 0) == 0 || !sessionPath.empty())
            return Fail("unexpected " + arg + "\n" + Usage);
        else
            sessionPath = arg;
    }
    if (sessionPath.empty())
        return Fail(std::string("run needs a session file\n") + Usage);
    if (options.outputFolder.empty())
        options.outputFolder = "out/" + SessionName(sessionPath);

    std::vector<std::string> errors;
    const Session            session = LoadSession(sessionPath, &errors);
    for (const std::string& error : errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    if (!errors.empty())
        return 2;

    RunResult   result;
    std::string error;
    if (!RunSession(session, options, &result, &error))
        return Fail(error);
    std::printf("%s\n", result.summary.c_str());
    std::printf("Pictures:\n");
    for (const std::string& picture : result.pictures)
        std::printf("  %s\n", picture.c_str());
    std::printf("Trace:    %s\nSummary:  %s\n", result.tracePath.c_str(), result.summaryPath.c_str());
    return result.hostErrors.empty() ? 0 : 1;
}

static int Play(const std::vector<std::string>& args)
{
    PlayOptions options;
    options.plugin = DefaultPluginPath();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--plugin" || arg == "--fps") && i + 1 == args.size())
            return Fail(arg + " needs a value\n" + Usage);
        if (arg == "--plugin") {
            options.plugin = args[++i];
        } else if (arg == "--fps") {
            const std::string value = args[++i];
            const int         fps = std::atoi(value.c_str());
            if (value.find_first_not_of("0123456789") != std::string::npos || fps < 1 || fps > 240)
                return Fail("--fps must be a whole number from 1 to 240, not " + value);
            options.fps = static_cast<uint32_t>(fps);
        } else {
            return Fail("unexpected " + arg + "\n" + Usage);
        }
    }
    std::string error;
    const int   status = PlayInTerminal(options, &error);
    if (status == 2)
        return Fail(error);
    return status;
}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    const std::string              command = argc > 1 ? argv[1] : "";
    if (command == "run")
        return Run(args);
    if (command == "play")
        return Play(args);
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s", Usage);
        return 0;
    }
    std::fprintf(stderr, "%s", Usage);
    return 2;
}
