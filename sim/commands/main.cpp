// autoheli-sim: the plugin without the game. The conventions are those of command-line tools:
// --help prints usage with status 0; a usage error prints the command's usage with status 2;
// every message goes to stderr, prefixed with the program and the command.
//
// Index:
//   [SECTION] Arguments
//   [SECTION] run
//   [SECTION] play
//   [SECTION] compare
//   [SECTION] test
//   [SECTION] watch
//   [SECTION] Commands
//   [SECTION] main
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/commands/compare.h"
#include "sim/commands/play.h"
#include "sim/commands/run.h"
#include "sim/commands/test_command.h"
#include "sim/commands/watch.h"
#include "sim/outputs/summary.h"
#include "sim/session/session.h"
#include "sim/system/system.h"
#include "sim/world/driver.h"
#include "winebridge/winebridge.h"

// [SECTION] Arguments

struct Arguments;

// One row of the Commands table below. main finds the row by name, ParseArguments reads valued and
// flags to tell options apart, and the handler gets the row itself so that it can hand it to
// UsageError. A new command needs a row and a handler there; main itself stays as it is.
struct Command {
    const char* name;
    const char* usage;  // what to type
    const char* help;   // what it does, its options, its exit status
    // The space after the last option matters too: Listed looks for the option with a space on
    // both sides, so a list ending in "--font" without one would make --font an unknown option.
    const char* valued; // the options that take a value, each followed by a space
    const char* flags;  // the options that take none, the same way
    // Called after ParseArguments has succeeded and --help was not given. What it returns becomes
    // the exit status of the program.
    int (*handler)(const Command& command, const Arguments& parsed);
};

// What ParseArguments made of the words after the command's name. A repeated option keeps one
// entry for each time it was given: Option takes the last of them, while Compare and Test collect
// every --plugin and --only. A flag is stored with an empty value.
struct Arguments {
    std::vector<std::string>                         positional;
    std::vector<std::pair<std::string, std::string>> options; // as given, in order
    bool                                             help = false;
};

// Declared ahead because UsageError needs it, while its body loops over Commands, which in turn
// names the handlers that call UsageError.
static std::string Usage();

// A null command means that none was recognised yet, so the usage of all of them is printed
// instead of one. It returns StatusRefused so that a caller can print and leave in a single return
// statement.
static int UsageError(const Command* command, const std::string& message)
{
    // The two formats end differently: a command's usage has no newline of its own, while the text
    // from Usage() already ends in one.
    if (command)
        std::fprintf(stderr, "autoheli-sim %s: %s\nusage: %s\n", command->name, message.c_str(), command->usage);
    else
        std::fprintf(stderr, "autoheli-sim: %s\n%s", message.c_str(), Usage().c_str());
    return StatusRefused;
}

// Finds an option as a whole word in a space-separated list. The space put before the list lets
// its first entry match as well: in " --out --plugin " the search for " --out " succeeds, and the
// one for " --o " fails. An empty list matches no option name.
static bool Listed(const char* options, const std::string& option)
{
    return std::string(" ").append(options).find(" " + option + " ") != std::string::npos;
}

// False with a message for a usage error. An option's value follows it, or its "=" as GNU
// tools take it: --junit=reports/j.xml.
static bool ParseArguments(const Command& command, const std::vector<std::string>& args, Arguments* parsed,
                           std::string* message)
{
    // The order of the tests below matters: the "=" form is settled first, then help, flags and
    // options with a value, and what still starts with a dash after that is unknown. What remains
    // is positional, so options and session files may be mixed in any order.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The "=" is looked for just in words that start with "--", so a file named a=b.session
        // remains a positional argument.
        const size_t       equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        if (equals != std::string::npos) {
            const std::string name = arg.substr(0, equals);
            // With "=" in the word, the option has to be one that takes a value. A known flag gets
            // a message of its own, so --list=1 says that --list takes no value and not that it is
            // unknown.
            if (!Listed(command.valued, name)) {
                *message = Listed(command.flags, name) || name == "--help"
                               ? name + " takes no value"
                               : "unknown option \"" + Printable(name) + "\"";
                return false;
            }
            // Cut at the first "=", so further ones belong to the value: --out=a=b gives "a=b".
            // With --out= the value is empty, and it is stored as given.
            parsed->options.emplace_back(name, arg.substr(equals + 1));
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a wrong option later on the line is still a usage
            // error; main looks at this field once the whole line has been read.
            parsed->help = true;
        } else if (Listed(command.flags, arg)) {
            // The empty value is a placeholder. Flags are asked for with Given, which looks at
            // names alone.
            parsed->options.emplace_back(arg, "");
        } else if (Listed(command.valued, arg)) {
            // Just the end of the line counts as a missing value. The next word is taken whatever
            // it looks like, so "--out --plugin" makes "--plugin" the folder.
            if (i + 1 == args.size()) {
                *message = arg + " needs a value";
                return false;
            }
            // The increment steps over the value, which the loop would otherwise read again as a
            // positional argument or an option.
            parsed->options.emplace_back(arg, args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            *message = "unknown option \"" + Printable(arg) + "\"";
            return false;
        } else {
            // A lone "-" and an empty word end up here too, since the test for unknown options
            // asks for more than one character.
            parsed->positional.push_back(arg);
        }
    }
    return true;
}

// Tells an option that was given with an empty value from one that was not given at all, which
// Option cannot do when its fallback is empty.
static bool Given(const Arguments& parsed, const char* name)
{
    for (const auto& [option, value] : parsed.options)
        if (option == name)
            return true;
    return false;
}

// The last value given for an option, as tools do when one is repeated.
static std::string Option(const Arguments& parsed, const char* name, const std::string& otherwise)
{
    // The loop runs to the end without a break, so each later match replaces the earlier one:
    // --out a --out b gives "b". The fallback stands when there is no match at all; an option
    // given with an empty value replaces it by the empty string.
    std::string value = otherwise;
    for (const auto& [option, given] : parsed.options)
        if (option == name)
            value = given;
    return value;
}

// What is wrong with a command's one positional argument, a session file, or nothing.
static std::string SessionArgumentProblem(const Arguments& parsed)
{
    // Handlers call this before they read positional[0], which exists just when the answer here is
    // empty.
    if (parsed.positional.empty())
        return "needs a session file";
    // The message names the second argument, the first one too many, however many follow it.
    if (parsed.positional.size() > 1)
        return "one session at a time, not also " + Printable(parsed.positional[1]);
    return "";
}

// A session file's steps; false after printing its errors.
static bool ReadSession(const std::string& path, Session* session)
{
    // LoadSession collects its errors, so a file with several bad lines has them all printed at
    // once. *session is assigned even then, and callers must not use it after false.
    std::vector<std::string> errors;
    *session = LoadSession(path, &errors);
    for (const std::string& error : errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    return errors.empty();
}

// The value of a timeout option in milliseconds (otherwise when not given), or false with a
// message for a usage error.
static bool Timeout(const Arguments& parsed, const char* option, uint32_t otherwise, uint32_t* ms, std::string* message)
{
    // An option given with an empty value, as in --timeout=, falls back to the default just like
    // one that is missing.
    const std::string given = Option(parsed, option, "");
    if (given.empty()) {
        *ms = otherwise;
        return true;
    }
    char*        end = nullptr;
    // Fractions of a second are accepted: 2.5 becomes 2500 ms. The 0.5 added in the conversion
    // below rounds to the nearest millisecond, where the cast alone would cut off. The largest
    // value, 3600, becomes 3600000, well within uint32_t.
    const double seconds = std::strtod(given.c_str(), &end);
    // strtod alone would also take signs, leading spaces, exponents, hex, "inf" and "nan", so the
    // text is held to digits and dots as well. The test on *end catches what strtod left unread,
    // such as the second dot of 1.2.3, or a lone dot. Values between 0 and 0.001 are refused
    // because a tiny one would round to 0, which means no limit: 0.0004 would do so.
    if (*end != '\0' || given.find_first_not_of("0123456789.") != std::string::npos || !(seconds >= 0) ||
        seconds > 3600 || (seconds > 0 && seconds < 0.001)) {
        *message = std::string(option) + " must be a number of seconds from 0.001 to 3600, or 0 for none, not " +
                   Printable(given);
        return false;
    }
    *ms = static_cast<uint32_t>(seconds * 1000 + 0.5);
    return true;
}

// The option and its default in one place for run, play, compare and test. As with Timeout, *ms is
// written on success and left alone on a usage error.
static bool FrameTimeout(const Arguments& parsed, uint32_t* ms, std::string* message)
{
    return Timeout(parsed, "--frame-timeout", DefaultFrameTimeoutMs, ms, message);
}

// [SECTION] run

// "out/demo" for sessions/demo.session
static std::string DefaultOutputFolder(const std::string& path)
{
    const std::string file = FileNameOf(path);
    // The name ends at the first dot, not the last: demo.long.session gives "demo", so it shares a
    // folder with demo.session. Without a dot, find gives npos and the whole name is kept.
    const std::string name = file.substr(0, file.find('.'));
    // A file called just ".session" leaves an empty name, which would make the outputs land
    // directly in out/; "session" takes its place.
    return "out/" + (name.empty() ? std::string("session") : name);
}

// Checks the command line first, then reads the session, and runs nothing until both are good. The
// results go to stdout and everything that went wrong to stderr, so the two can be redirected
// apart.
static int Run(const Command& command, const Arguments& parsed)
{
    // Has to come first, since the default output folder below is made from positional[0].
    if (const std::string problem = SessionArgumentProblem(parsed); !problem.empty())
        return UsageError(&command, problem);
    RunOptions options;
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.font = Option(parsed, "--font", DefaultFont());
    options.outputFolder = Option(parsed, "--out", DefaultOutputFolder(parsed.positional[0]));
    options.ini = Option(parsed, "--ini", "");
    std::string message;
    if (!FrameTimeout(parsed, &options.frameTimeoutMs, &message))
        return UsageError(&command, message);
    Session session;
    if (!ReadSession(parsed.positional[0], &session))
        return StatusRefused;

    // Signals are caught from here on, once the input is accepted, so that a stop can end the run
    // with its outputs written up to there. StopSignal() is asked about it further down.
    CatchStopSignals();
    RunResult   result;
    std::string error;
    const int   status = RunSession(session, options, &result, &error);
    if (!error.empty())
        std::fprintf(stderr, "autoheli-sim run: %s\n", error.c_str());
    // The summary stands for a run that has outputs to show: while it is empty, none of the paths
    // is printed, whatever else the result holds.
    if (!result.summary.empty()) {
        std::printf("%s\n", result.summary.c_str());
        if (!result.pictures.empty())
            std::printf("Pictures of the screen, and of the world beside it:\n");
        // The same index reads both lists, so worldViews must hold one entry for each picture, in
        // the same order.
        for (size_t i = 0; i < result.pictures.size(); ++i)
            std::printf("  %s  %s\n", result.pictures[i].c_str(), result.worldViews[i].c_str());
        std::printf("Trace:    %s\nSummary:  %s\n", result.tracePath.c_str(), result.summaryPath.c_str());
        if (!result.logPath.empty())
            std::printf("Log:      %s\n", result.logPath.c_str());
        // stdout is buffered when it goes to a file or a pipe. Flushing it here puts the summary
        // before the messages on stderr below when both end up in one log.
        std::fflush(stdout);
    }
    // This is a note for the user and has no part in the exit status worked out below.
    if (result.noScript)
        std::fprintf(stderr, "autoheli-sim run: %s\n", NoScriptWords);
    // The lines printed here are separate from result.hostErrors, which decides the exit status at
    // the end.
    for (const std::string& line : result.hostErrorLines)
        std::fprintf(stderr, "autoheli-sim run: %s\n", line.c_str());
    for (const std::string& failure : result.expectationFailures)
        std::fprintf(stderr, "%s\n", failure.c_str());
    // An empty report prints nothing, so it needs no test.
    std::fputs(result.report.c_str(), stderr);
    // A signal can also arrive after the last step has finished. The stop is mentioned just when
    // the last event says that the run was cut short; the test for an empty list has to come
    // before back().
    if (StopSignal() != 0 && !result.events.empty() && result.events.back().kind == EventKind::Stopped)
        std::fprintf(stderr, "autoheli-sim run: %s\n", result.events.back().text.c_str());
    // What RunSession itself reports goes first: a run that crashed after a failed expectation
    // ends with StatusCrashed, not StatusFailed. Host errors and failed expectations change the
    // status just of a run that was otherwise done.
    if (status != StatusDone)
        return status;
    return result.hostErrors.empty() && result.expectationFailures.empty() ? StatusDone : StatusFailed;
}

// [SECTION] play

static int Play(const Command& command, const Arguments& parsed)
{
    // play takes no positional argument at all; a session comes in through --from.
    if (!parsed.positional.empty())
        return UsageError(&command, "unexpected " + Printable(parsed.positional[0]));
    PlayOptions options;
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.ini = Option(parsed, "--ini", "");
    const std::string fps = Option(parsed, "--fps", "60");
    // More than four characters become 0, which the range check refuses, so atoi is not handed a
    // number too large for an int. 1000 still fits; 00060 is refused for its length.
    const int         value = fps.size() <= 4 ? std::atoi(fps.c_str()) : 0;
    // The check for digits is needed beside the range: atoi would read "60x" and "+60" as 60.
    if (fps.empty() || fps.find_first_not_of("0123456789") != std::string::npos || value < static_cast<int>(MinFps) ||
        value > static_cast<int>(MaxFps))
        return UsageError(&command, "--fps must be a whole number from " + std::to_string(MinFps) + " to " +
                                        std::to_string(MaxFps) + ", not " + Printable(fps));
    options.fps = static_cast<uint32_t>(value);
    // options.fps holds 60 both when it was typed and when it is the default. This keeps the two
    // apart, so that the frame rate of a --from session gives way just to one that was asked for.
    options.fpsGiven = Given(parsed, "--fps");
    options.recordPath = Option(parsed, "--record", "");
    options.tracePath = Option(parsed, "--trace", "");
    options.snapshotFolder = Option(parsed, "--out", "out/play");
    options.font = Option(parsed, "--font", DefaultFont());
    options.runSteps = Given(parsed, "--steps");
    // Declared outside the if because options.from points to it, and it has to live until
    // PlayInTerminal returns.
    Session from;
    // Asks whether --from was given, not whether its value is empty, so an empty path is tried and
    // reported like any other file. options.from is set after the session was read without errors.
    if (Given(parsed, "--from")) {
        if (!ReadSession(Option(parsed, "--from", ""), &from))
            return StatusRefused;
        options.from = &from;
    } else if (options.runSteps) {
        return UsageError(&command, "--steps runs the steps of the session --from names");
    }
    std::string message;
    if (!FrameTimeout(parsed, &options.frameTimeoutMs, &message))
        return UsageError(&command, message);
    std::string error;
    const int   status = PlayInTerminal(options, &error);
    // error is printed for a refusal alone; the other statuses are passed on without a message
    // from here.
    if (status == StatusRefused)
        std::fprintf(stderr, "autoheli-sim play: %s\n", error.c_str());
    return status;
}

// [SECTION] compare

static int Compare(const Command& command, const Arguments& parsed)
{
    if (const std::string problem = SessionArgumentProblem(parsed); !problem.empty())
        return UsageError(&command, problem);
    // Option would keep just the last --plugin. All are collected here in the order given, so the
    // first is module A and the second module B.
    std::vector<std::string> plugins;
    for (const auto& [option, value] : parsed.options)
        if (option == "--plugin")
            plugins.push_back(value);
    // An empty trace means a comparison of two modules, --trace= included. The two checks below
    // make sure that plugins holds exactly the entries that the chosen call indexes.
    const std::string trace = Option(parsed, "--trace", "");
    if (trace.empty() && plugins.size() != 2)
        return UsageError(&command,
                          "needs two plugin modules, each with --plugin, not " + std::to_string(plugins.size()));
    if (!trace.empty() && plugins.size() != 1)
        return UsageError(&command, "needs one plugin module with --trace, not " + std::to_string(plugins.size()));
    uint32_t    frameTimeoutMs = 0;
    std::string message;
    if (!FrameTimeout(parsed, &frameTimeoutMs, &message))
        return UsageError(&command, message);
    Session session;
    if (!ReadSession(parsed.positional[0], &session))
        return StatusRefused;
    CatchStopSignals();
    std::string       report, error;
    const std::string ini = Option(parsed, "--ini", "");
    // Each plugin is loaded twice, DLLs into one wine process that stays warm between them.
    WineBridgeKeepWarm(true);
    // With a trace, plugins[0] is the only module and the trace takes the place of the first one.
    // A status above 128 is 128 plus the number of the signal that stopped the comparison, 130 for
    // SIGINT, and sends the report to stderr below.
    const int status = trace.empty()
                           ? CompareSession(session, plugins[0], plugins[1], ini, &report, &error, frameTimeoutMs)
                           : CompareWithTrace(session, trace, plugins[0], ini, &report, &error, frameTimeoutMs);
    // No return lies between this and the call that keeps the bridge warm, so the two stay paired
    // whatever the comparison found. Keep it that way when adding an early exit.
    WineBridgeRetireAll();
    if (!error.empty())
        std::fprintf(stderr, "autoheli-sim compare: %s\n", error.c_str());
    // A break, and a stop, are reported where the other commands report theirs.
    std::fputs(report.c_str(), status == StatusCrashed || status == StatusHung || status > 128 ? stderr : stdout);
    return status;
}

// [SECTION] test

static int Test(const Command& command, const Arguments& parsed)
{
    // Unlike the other commands that take a session, test accepts any number of them, and folders
    // too. They are passed on as typed.
    if (parsed.positional.empty())
        return UsageError(&command, "needs session files or folders of them");
    TestOptions options;
    options.inputs = parsed.positional;
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.font = Option(parsed, "--font", DefaultFont());
    // The fallback is the default that TestOptions itself carries, read before the assignment
    // replaces it.
    options.outputFolder = Option(parsed, "--out", options.outputFolder);
    options.junitPath = Option(parsed, "--junit", "");
    options.coveragePath = Option(parsed, "--coverage", "");
    options.list = Given(parsed, "--list");
    options.failFast = Given(parsed, "--fail-fast");
    options.requireCoverage = Given(parsed, "--require-coverage");
    // Without a coverage file there is nothing to require. --coverage= with an empty value counts
    // as missing here.
    if (options.requireCoverage && options.coveragePath.empty())
        return UsageError(&command, "--require-coverage needs --coverage FILE");
    options.toolVersion = AUTOHELI_VERSION;
    // Each --only adds a pattern, so repeating the option widens the choice of sessions where
    // other options would replace the earlier value.
    for (const auto& [option, value] : parsed.options)
        if (option == "--only")
            options.only.push_back(value);
    std::string message;
    // The second check is skipped when the first fails, so message holds the first problem found.
    // The two limits are separate: one is for a single frame or key event, the other for a whole
    // session.
    if (!FrameTimeout(parsed, &options.frameTimeoutMs, &message) ||
        !Timeout(parsed, "--timeout", DefaultSessionTimeoutMs, &options.timeoutMs, &message))
        return UsageError(&command, message);
    // hardware_concurrency() may return 0 when the number is not known; one job is used then.
    const unsigned    cores = std::thread::hardware_concurrency();
    const std::string jobs = Option(parsed, "--jobs", std::to_string(cores > 0 ? cores : 1));
    // The same guard as for --fps: more than three characters become 0 and are refused, which
    // keeps atoi within range. An empty value also reads as 0 and is refused, so 0 needs no case
    // of its own.
    options.jobs = jobs.size() <= 3 ? std::atoi(jobs.c_str()) : 0;
    if (jobs.find_first_not_of("0123456789") != std::string::npos || options.jobs < 1 || options.jobs > 256)
        return UsageError(&command, "--jobs must be a whole number from 1 to 256, not " + Printable(jobs));
    return TestSessions(options);
}

// [SECTION] watch

static int Watch(const Command& command, const Arguments& parsed)
{
    // Has to come before positional[0] is read below, twice.
    if (const std::string problem = SessionArgumentProblem(parsed); !problem.empty())
        return UsageError(&command, problem);
    WatchOptions options;
    // The path is handed on, not a loaded session, because the file is one of those being watched
    // and is read again after a save.
    options.sessionPath = parsed.positional[0];
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.buildFolder = Option(parsed, "--build", "");
    options.font = Option(parsed, "--font", DefaultFont());
    // The same default as for run, so both commands write the pictures of a session to the same
    // folder unless --out says otherwise.
    options.outputFolder = Option(parsed, "--out", DefaultOutputFolder(parsed.positional[0]));
    return WatchSession(options);
}

// [SECTION] Commands

// One option of run, play, compare and test alike.
#define FRAME_TIMEOUT_HELP                                                                                             \
    "  --frame-timeout SECONDS  how long one frame or key event of the plugin may run before it\n"                     \
    "                 counts as hung (default 10; 0 for no limit). A frame that makes 100000 host\n"                   \
    "                 operations without yielding counts as hung too.\n"

// clang-format off
static const Command Commands[] = {
    {"run",
     "autoheli-sim run SESSION [--out FOLDER] [--plugin PATH] [--ini FILE] [--font PATH] [--frame-timeout SECONDS]",
     "Runs a session headless on the virtual clock, with the plugin installed as a player installs\n"
     "it: a copy in a temporary folder of its own, with autoheli.ini beside it when one is given.\n"
     "Writes to FOLDER (out/NAME for NAME.session unless given) a picture of the screen at each\n"
     "snapshot step and a view of the world from above beside it, trace.jsonl with every host\n"
     "operation, summary.txt, and autoheli.log as the plugin wrote it. Removes only the files an\n"
     "earlier run of this tool wrote there.\n"
     "\n"
     "  --out FOLDER   where the outputs go\n"
     "  --plugin PATH  the plugin module (default: autoheli.so beside the program, else the build's)\n"
     "  --ini FILE     the plugin's autoheli.ini (default: the session's ini step, else none)\n"
     "  --font PATH    the font of the pictures (default: WenQuanYi Micro Hei, fonts-wqy-microhei)\n"
     FRAME_TIMEOUT_HELP
     "\n"
     "When the plugin crashes or hangs, the run stops there with a report on stderr: what\n"
     "happened, the frame and time, the session step, the plugin's last host operations and\n"
     "the outputs, which are kept up to that point.\n"
     "\n"
     "Exit status: 0 done; 1 the plugin caused host errors (each named on stderr with its frame,\n"
     "time and session step), an expectation failed (each is on stderr and in summary.txt), or an\n"
     "output could not be written; 2 bad input (usage, session, plugin, ini, font, output folder),\n"
     "reported before any frame runs; 3 the plugin crashed; 4 the plugin hung; 128 + N when\n"
     "SIGINT, SIGTERM or SIGHUP (signal N) stopped it, its outputs written up to there.\n",
     "--out --plugin --ini --font --frame-timeout ",
     "",
     Run},
    {"play",
     "autoheli-sim play [--plugin PATH] [--ini FILE] [--fps N] [--record FILE] [--trace FILE]\n"
     "                  [--from SESSION [--steps]] [--out FOLDER] [--frame-timeout SECONDS]",
     "Runs the plugin live in this terminal: keys drive it, the menu shows as each frame draws\n"
     "it, and a pane lists what happens in the world. The keys are listed at the bottom; they\n"
     "send the plugin the keys in force with the ini. It starts at 60 fps on a 1280x720 screen,\n"
     "the player's character on foot at (0, 0, 70) facing 0 degrees, no map marker, alive and\n"
     "free; the pane says so. When play ends, prints what the plugin's log says.\n"
     "\n"
     "  --plugin PATH   the plugin module (default: autoheli.so beside the program, else the build's)\n"
     "  --ini FILE      the plugin's autoheli.ini (default: none)\n"
     "  --fps N         frames per second, 1 to 1000 (default 60, or the --from session's)\n"
     "  --record FILE   when play ends, write a session of every key and world change at the frame\n"
     "                  it came in; autoheli-sim run FILE replays it frame for frame\n"
     "  --trace FILE    write every host operation there, as run writes trace.jsonl\n"
     "  --from SESSION  start from the world the session's steps set up: its frame rate, screen,\n"
     "                  player, marker, dead and arrested, without running a frame\n"
     "  --steps         with --from: run all of the session's steps first, as run would, and go\n"
     "                  on live from where they end\n"
     "  --out FOLDER    where the s key writes its pictures, NN-snapshot.png and NN-snapshot-world.png\n"
     "                  (default out/play); each is recorded as a snapshot step\n"
     "  --font PATH     the font of those pictures\n"
     FRAME_TIMEOUT_HELP
     "\n"
     "q, Ctrl-C, SIGTERM and SIGHUP end it whatever the plugin does: a signal cuts a frame short,\n"
     "q is read when the frame ends. When the plugin crashes or hangs, play ends with a report\n"
     "on stderr. However it ends, the terminal is restored and the record and the trace are\n"
     "written, and the last lines say where.\n"
     "\n"
     "Exit status: 0 done; 1 the plugin caused host errors, or a file could not be written;\n"
     "2 bad input or no terminal; 3 the plugin crashed; 4 the plugin hung; 128 + the signal\n"
     "that ended it (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).\n",
     "--plugin --ini --fps --record --trace --from --out --font --frame-timeout ",
     "--steps ",
     Play},
    {"compare",
     "autoheli-sim compare SESSION --plugin A --plugin B | SESSION --plugin B --trace GOLDEN.jsonl\n"
     "                     [--ini FILE] [--frame-timeout SECONDS]",
     "Runs the session on two plugin modules, or on one against a trace that run wrote earlier,\n"
     "and tells whether the host saw the same thing: in every frame the same host operations,\n"
     "with the same slots (numbers and floats by their bits, texts by their bytes, out-pointers by\n"
     "what the host wrote) and the same answers. Prints one line when it did; otherwise the first\n"
     "frame that differs in full (its frame and time, the operation's place in the frame, both\n"
     "operations decoded with a few around them, the session step that was running), then a line\n"
     "for each further frame that differs, up to 20, and how many more. Snapshot and expect steps\n"
     "are skipped.\n"
     "\n"
     "  --plugin A --plugin B  the two modules, in that order\n"
     "  --trace GOLDEN.jsonl   a trace.jsonl of an earlier run, in place of module A\n"
     "  --ini FILE             the autoheli.ini beside both (default: the session's ini step, else none)\n"
     FRAME_TIMEOUT_HELP
     "\n"
     "When a module crashes or hangs, the comparison stops there with a report on stderr, as run\n"
     "gives it, naming the module.\n"
     "\n"
     "Exit status: 0 the same; 1 a difference; 2 bad input (usage, session, a module or an ini\n"
     "that cannot be loaded, a trace that cannot be read), reported before any frame runs; 3 a\n"
     "module crashed; 4 a module hung; 128 + N when SIGINT, SIGTERM or SIGHUP (signal N)\n"
     "stopped it.\n",
     "--plugin --trace --ini --frame-timeout ",
     "",
     Compare},
    {"test",
     "autoheli-sim test SESSIONS-OR-FOLDERS... [--plugin PATH] [--jobs N] [--junit FILE] [--out FOLDER]\n"
     "                  [--coverage FILE] [--frame-timeout SECONDS] [--timeout SECONDS]\n"
     "                  [--only PATTERN]... [--fail-fast] [--list] [--require-coverage]",
     "Runs sessions as tests: every session file named, and every *.session file in the folders\n"
     "named (and theirs), each in a process of its own. A session passes when it runs to its end\n"
     "with every expect step met and no host error. Prints a line per session, every failure,\n"
     "and a closing line \"N passed, N failed\". Every session is read first, and the plugin\n"
     "loaded once: a bad line in any, a plugin that cannot be loaded, or a JUnit file or output\n"
     "folder that cannot be written is refused before one runs.\n"
     "\n"
     "  --plugin PATH  the plugin module (default: autoheli.so beside the program, else the build's)\n"
     "  --jobs N       sessions run at once (default: the number of processors)\n"
     "  --junit FILE   also write the results as JUnit XML, for CI (its folder made as --out's):\n"
     "                 each session's summary in its <system-out>, a broken one's report in its\n"
     "                 <system-err>, and the plugin, its SHA-256 and this tool's version as properties\n"
     "  --out FOLDER   each session's outputs in FOLDER/NAME, as run writes them (default out/test)\n"
     "  --coverage FILE  what the sessions exercised, as JSON (all of them, and each session's own),\n"
     "                 and a table of it before the closing line: how often each host operation was\n"
     "                 called (calls the host refused not counted; those never called marked; hashes\n"
     "                 it does not know listed), each line of autoheli's menus in both languages and\n"
     "                 whether it was drawn, selected and its action run, each kind of expectation\n"
     "                 and how often the sessions use it\n"
     "  --require-coverage  with --coverage: end with status 1, naming what was never touched, when\n"
     "                 an operation of the catalogue was never called or a menu line never selected\n"
     "  --font PATH    the font of the pictures\n"
     FRAME_TIMEOUT_HELP
     "  --timeout SECONDS  how long one whole session may take, wall clock (default 600; 0: none)\n"
     "  --only PATTERN the sessions whose path matches the glob (* crosses folders); again: any\n"
     "  --fail-fast    after a session fails or breaks, start no other (\"not run\", JUnit skipped)\n"
     "  --list         print the sessions it would run, each read as it would be, and run none\n"
     "\n"
     "Options take their value after a space or after \"=\" (--junit=reports/j.xml). When\n"
     "GITHUB_ACTIONS is true, each session that fails or breaks also prints GitHub Actions'\n"
     "workflow commands, ::error file=SESSION,line=N::..., and one at the plugin's source line\n"
     "where its report names one (relative to GITHUB_WORKSPACE), so that failures show on the diff.\n"
     "\n"
     "A session whose plugin crashes or hangs, or that runs past --timeout, is broken rather than\n"
     "failed: its line says BROKE with what happened, the report below the failures gives its\n"
     "last host operations and its outputs, and JUnit counts it among the errors.\n"
     "\n"
     "Exit status, the worst of the sessions': 0 every session passed; 1 an expectation failed\n"
     "or a host error; 3 a plugin crashed; 4 a plugin hung or a session ran past --timeout; 2 bad\n"
     "input (usage, a session that cannot be read or has a bad line, a plugin that cannot be\n"
     "loaded, a JUnit file or output folder that cannot be written), reported before any\n"
     "session runs; 128 + N when SIGINT, SIGTERM or SIGHUP (signal N) stopped it, which it\n"
     "passes on to the sessions under way, its JUnit file written all the same.\n",
     "--plugin --jobs --junit --out --coverage --font --frame-timeout --timeout --only ",
     "--fail-fast --list --require-coverage ",
     Test},
    {"watch",
     "autoheli-sim watch SESSION [--plugin PATH] [--build FOLDER] [--out FOLDER] [--font PATH]",
     "Runs the session, then watches the plugin's sources (plugin/ of the source folder the module\n"
     "is built from) and the session file. On every save it rebuilds the module alone (cmake\n"
     "--build FOLDER --target NAME, NAME the module's file name without its suffix), runs the\n"
     "session again, and prints the lines of the summary that changed, the expectations that\n"
     "failed, and how long the save took to reach the pictures. The pictures are rewritten in\n"
     "place, so that an image viewer showing them refreshes. Ctrl-C ends it.\n"
     "\n"
     "  --plugin PATH   the plugin module or DLL (default: autoheli.so beside the program, else the\n"
     "                  build's)\n"
     "  --build FOLDER  the build folder that makes it (default: the nearest folder above the module\n"
     "                  with a CMakeCache.txt)\n"
     "  --out FOLDER    where the outputs go (default: out/NAME for NAME.session)\n"
     "  --font PATH     the font of the pictures\n"
     "\n"
     "A DLL runs under wine, in one wine process kept warm from run to run.\n"
     "\n"
     "Exit status: 2 bad input (usage, session, a module that no build folder makes, or a copy\n"
     "outside the build folder that makes it), reported before anything runs; otherwise it runs\n"
     "until ended.\n",
     "--plugin --build --out --font ",
     "",
     Watch},
};
// clang-format on

static std::string Usage()
{
    // The first command's line gets "usage: " and the others seven spaces, the same width, so that
    // the commands line up. An empty string so far is what marks the first one.
    std::string usage;
    for (const Command& command : Commands)
        usage += std::string(usage.empty() ? "usage: " : "       ") + command.usage + "\n";
    return usage + "       autoheli-sim --help | --version | help COMMAND\n";
}

// The name must match in full; "comp" does not find compare. The pointer leads into the static
// table, so it stays good for the whole run. Null means that there is no such command, and the
// caller words the message.
static const Command* FindCommand(const std::string& name)
{
    for (const Command& command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// For the messages about a missing or unknown command: "run, play, compare, test, watch", in the
// order of the table, so a new row shows up there by itself.
static std::string CommandNames()
{
    std::string names;
    for (const Command& command : Commands)
        names += (names.empty() ? "" : ", ") + std::string(command.name);
    return names;
}

// Help that was asked for goes to stdout with status 0, so it can be piped to a pager, where
// UsageError writes to stderr with status 2. A null command gives the general text.
static int Help(const Command* command)
{
    if (command)
        std::printf("usage: %s\n\n%s", command->usage, command->help);
    else
        std::printf("autoheli-sim runs the autoheli plugin module on a replacement host: a virtual clock,\n"
                    "a small scripted world, and a trace of every host operation.\n\n%s\n"
                    "autoheli-sim help COMMAND, or COMMAND --help, tells more.\n",
                    Usage().c_str());
    return StatusDone;
}

// [SECTION] main

int main(int argc, char** argv)
{
    StartProgram();
    const std::string              name = argc > 1 ? argv[1] : "";
    // What follows the command's name. For "run a.session" argc is 3 and the range from argv + 2
    // holds one word. Without a command it starts at argv + argc and is empty, so it does not
    // reach past the end.
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    // An empty first argument counts as no command at all.
    if (name.empty())
        return UsageError(nullptr, "needs a command (" + CommandNames() + ")");
    if (name == "--help" || name == "-h")
        return Help(nullptr);
    if (name == "--version") {
        std::printf("autoheli-sim %s\n", AUTOHELI_VERSION);
        return StatusDone;
    }
    if (name == "help") {
        // "help" alone leaves command null and shows the general text. The check below keeps that
        // apart from a name that was not found, which is null as well. Words after the first are
        // ignored.
        const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
        if (!args.empty() && !command)
            return UsageError(nullptr, "no command \"" + Printable(args[0]) + "\" (commands: " + CommandNames() + ")");
        return Help(command);
    }
    const Command* command = FindCommand(name);
    if (!command)
        return UsageError(nullptr, "unknown command \"" + Printable(name) + "\" (commands: " + CommandNames() + ")");
    Arguments   parsed;
    std::string message;
    if (!ParseArguments(*command, args, &parsed, &message))
        return UsageError(command, message);
    // Comes after parsing but before the handler, so that "run --help" works without a session
    // file, whose absence the handler would refuse.
    if (parsed.help)
        return Help(command);
    // The row is passed along with the arguments so that the handler's own usage errors show the
    // right command.
    const int status = command->handler(*command, parsed);
    // Once a plugin broke, none of it runs again: its static destructors at exit included.
    SimEndProcessIfPluginBroke(status);
    return status;
}
