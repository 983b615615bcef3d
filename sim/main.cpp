// autoheli-sim: the plugin without the game. The conventions are those of command-line tools:
// --help prints usage with status 0; a usage error prints the command's usage with status 2;
// every message goes to stderr, prefixed with the program and the command.
//
// Index:
//   [SECTION] Arguments
//   [SECTION] run
//   [SECTION] play
//   [SECTION] compare
//   [SECTION] Commands
//   [SECTION] main
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sim/compare.h"
#include "sim/driver.h"
#include "sim/play.h"
#include "sim/run.h"
#include "sim/session.h"
#include "sim/utf8.h"

// [SECTION] Arguments

struct Arguments;

// A row of the table Commands. main finds it by name, ParseArguments reads valued to tell which
// options take the next word, and the handler gets the row itself so that its usage errors can
// print the right usage. What the handler returns becomes the exit status.
struct Command {
    const char* name;
    const char* usage;  // what to type
    const char* help;   // what it does, its options, its exit status
    const char* valued; // the options that take a value, each followed by a space
    int (*handler)(const Command& command, const Arguments& parsed);
};

// The words after the command's name, sorted by ParseArguments. Repeated options are all kept:
// Option picks the last one, while Compare needs both of its --plugin values.
struct Arguments {
    std::vector<std::string>                         positional;
    std::vector<std::pair<std::string, std::string>> options; // as given, in order
    bool                                             help = false;
};

// Declared ahead because UsageError calls it, while its body walks Commands, which can only be
// defined after the handlers it points to.
static std::string Usage();

// Returns the status for a refused command line, so a caller can print and leave in one statement.
// A null command means none was recognised, and the usage of all of them is printed; that text
// ends its own lines, so the second format adds no line end.
static int UsageError(const Command* command, const std::string& message)
{
    if (command)
        std::fprintf(stderr, "autoheli-sim %s: %s\nusage: %s\n", command->name, message.c_str(), command->usage);
    else
        std::fprintf(stderr, "autoheli-sim: %s\n%s", message.c_str(), Usage().c_str());
    return StatusRefused;
}

static bool TakesValue(const Command& command, const std::string& option)
{
    // The spaces on both sides keep part of a name from matching: "--in" is not found in "
    // --plugin --ini ", but "--ini" is. The last option in valued needs its trailing space too, or
    // it would be refused as unknown.
    return std::string(" ").append(command.valued).find(" " + option + " ") != std::string::npos;
}

// False with a message for a usage error.
static bool ParseArguments(const Command& command, const std::vector<std::string>& args, Arguments* parsed,
                           std::string* message)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help is only noted here and parsing goes on, so an unknown option later on the line is
        // still a usage error.
        if (arg == "--help" || arg == "-h") {
            parsed->help = true;
        } else if (TakesValue(command, arg)) {
            if (i + 1 == args.size()) {
                *message = arg + " needs a value";
                return false;
            }
            // The next word is the value whatever it looks like: "--out --help" names a folder
            // "--help" and asks for no help. The increment makes the loop pass over it, and the
            // test above ensures that it exists.
            parsed->options.emplace_back(arg, args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            *message = "unknown option \"" + Printable(arg) + "\"";
            return false;
        } else {
            // A lone "-" and an empty word end up here as well, since the branch above wants a
            // dash with something after it.
            parsed->positional.push_back(arg);
        }
    }
    return true;
}

// The last value given for an option, as tools do when one is repeated.
static std::string Option(const Arguments& parsed, const char* name, const std::string& otherwise)
{
    // The fallback stands only when the option is absent. One given with an empty value yields
    // that empty text, not the fallback.
    std::string value = otherwise;
    for (const auto& [option, given] : parsed.options)
        if (option == name)
            value = given;
    return value;
}

// What is wrong with a command's one positional argument, a session file, or nothing.
static std::string SessionArgumentProblem(const Arguments& parsed)
{
    if (parsed.positional.empty())
        return "needs a session file";
    if (parsed.positional.size() > 1)
        return "one session at a time, not also " + Printable(parsed.positional[1]);
    return "";
}

// A session file's steps; false after printing its errors.
static bool ReadSession(const std::string& path, Session* session)
{
    // Success is judged by this list alone. The session is assigned even when there are errors, so
    // callers must not use it after false.
    std::vector<std::string> errors;
    *session = LoadSession(path, &errors);
    for (const std::string& error : errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    return errors.empty();
}

// [SECTION] run

// "out/demo" for sessions/demo.session
static std::string DefaultOutputFolder(const std::string& path)
{
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is
    // taken as the file name.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    // Cuts at the first dot, not the last: "demo.long.session" gives "demo". A name that starts
    // with a dot leaves nothing, and the folder becomes "out/session".
    const std::string name = file.substr(0, file.find('.'));
    return "out/" + (name.empty() ? std::string("session") : name);
}

static int Run(const Command& command, const Arguments& parsed)
{
    // Has to come first: the default output folder and the loading below both read positional[0],
    // which exists only once this has passed.
    if (const std::string problem = SessionArgumentProblem(parsed); !problem.empty())
        return UsageError(&command, problem);
    RunOptions options;
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.font = Option(parsed, "--font", DefaultFontPath);
    // The default is worked out even when --out is given, because it is an argument of the call.
    options.outputFolder = Option(parsed, "--out", DefaultOutputFolder(parsed.positional[0]));
    options.ini = Option(parsed, "--ini", "");
    Session session;
    if (!ReadSession(parsed.positional[0], &session))
        return StatusRefused;

    RunResult   result;
    std::string error;
    const int   status = RunSession(session, options, &result, &error);
    // Any other status ends the command here with the error on stderr; the result is read only
    // after a finished run.
    if (status != StatusDone) {
        std::fprintf(stderr, "autoheli-sim run: %s\n", error.c_str());
        return status;
    }
    std::printf("%s\n", result.summary.c_str());
    if (!result.pictures.empty())
        std::printf("Pictures of the screen, and of the world beside it:\n");
    // Both lists are read with one index, so a run must add a world view for each picture, in the
    // same order.
    for (size_t i = 0; i < result.pictures.size(); ++i)
        std::printf("  %s  %s\n", result.pictures[i].c_str(), result.worldViews[i].c_str());
    std::printf("Trace:    %s\nSummary:  %s\n", result.tracePath.c_str(), result.summaryPath.c_str());
    if (!result.logPath.empty())
        std::printf("Log:      %s\n", result.logPath.c_str());
    // A run that finished can still fail: host errors turn the exit status to StatusFailed after
    // the summary and paths have been printed.
    return result.hostErrors.empty() ? StatusDone : StatusFailed;
}

// [SECTION] play

static int Play(const Command& command, const Arguments& parsed)
{
    if (!parsed.positional.empty())
        return UsageError(&command, "unexpected " + Printable(parsed.positional[0]));
    PlayOptions options;
    options.plugin = Option(parsed, "--plugin", DefaultPluginPath());
    options.ini = Option(parsed, "--ini", "");
    const std::string fps = Option(parsed, "--fps", "60");
    // The length is tested before atoi so that the number cannot overflow an int. Longer text
    // becomes 0, so "00060" is refused by the range test below although its value would fit.
    const int         value = fps.size() <= 4 ? std::atoi(fps.c_str()) : 0;
    // The digit test is needed beside the range because atoi stops at the first other character:
    // "60x" would read as 60. It also refuses signs and spaces, as in "+60".
    if (fps.empty() || fps.find_first_not_of("0123456789") != std::string::npos || value < static_cast<int>(MinFps) ||
        value > static_cast<int>(MaxFps))
        return UsageError(&command, "--fps must be a whole number from " + std::to_string(MinFps) + " to " +
                                        std::to_string(MaxFps) + ", not " + Printable(fps));
    options.fps = static_cast<uint32_t>(value);
    options.recordPath = Option(parsed, "--record", "");
    options.tracePath = Option(parsed, "--trace", "");
    std::string error;
    // The status goes back to the shell unchanged, whichever it is; the error text is printed here
    // only for a refusal.
    const int   status = PlayInTerminal(options, &error);
    if (status == StatusRefused)
        std::fprintf(stderr, "autoheli-sim play: %s\n", error.c_str());
    return status;
}

// [SECTION] compare

static int Compare(const Command& command, const Arguments& parsed)
{
    if (const std::string problem = SessionArgumentProblem(parsed); !problem.empty())
        return UsageError(&command, problem);
    // Gathered from the options directly, since Option would return only the last --plugin. Their
    // order on the command line decides which module is passed first.
    std::vector<std::string> plugins;
    for (const auto& [option, value] : parsed.options)
        if (option == "--plugin")
            plugins.push_back(value);
    // Exactly two are required, and unlike run and play there is no default module to fall back
    // on.
    if (plugins.size() != 2)
        return UsageError(&command,
                          "needs two plugin modules, each with --plugin, not " + std::to_string(plugins.size()));
    Session session;
    if (!ReadSession(parsed.positional[0], &session))
        return StatusRefused;
    std::string report, error;
    const int   status = CompareSession(session, plugins[0], plugins[1], Option(parsed, "--ini", ""), &report, &error);
    // Tested by the text rather than the status, so a message is shown with whatever status came
    // back. The report goes to stdout, apart from it, and fputs adds no line end.
    if (!error.empty())
        std::fprintf(stderr, "autoheli-sim compare: %s\n", error.c_str());
    std::fputs(report.c_str(), stdout);
    return status;
}

// [SECTION] Commands

// clang-format off
static const Command Commands[] = {
    {"run",
     "autoheli-sim run SESSION [--out FOLDER] [--plugin PATH] [--ini FILE] [--font PATH]",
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
     "\n"
     "Exit status: 0 done; 1 the plugin caused host errors, or an output could not be written;\n"
     "2 bad input (usage, session, plugin, ini, font, output folder), reported before any frame runs.\n",
     "--out --plugin --ini --font ",
     Run},
    {"play",
     "autoheli-sim play [--plugin PATH] [--ini FILE] [--fps N] [--record FILE] [--trace FILE]",
     "Runs the plugin live in this terminal: keys drive it, the menu shows as each frame draws\n"
     "it, and a pane lists what happens in the world. The keys are listed at the bottom; they\n"
     "send the plugin the keys in force with the ini. When play ends, prints what the plugin's\n"
     "log says.\n"
     "\n"
     "  --plugin PATH  the plugin module (default: autoheli.so beside the program, else the build's)\n"
     "  --ini FILE     the plugin's autoheli.ini (default: none)\n"
     "  --fps N        frames per second, 1 to 1000 (default 60)\n"
     "  --record FILE  when play ends, write a session of every key and world change at the frame\n"
     "                 it came in; autoheli-sim run FILE replays it frame for frame\n"
     "  --trace FILE   write every host operation there, as run writes trace.jsonl\n"
     "\n"
     "Exit status: 0 done; 1 the plugin caused host errors, or a file could not be written;\n"
     "2 bad input or no terminal; 130 ended with Ctrl-C.\n",
     "--plugin --ini --fps --record --trace ",
     Play},
    {"compare",
     "autoheli-sim compare SESSION --plugin A --plugin B [--ini FILE]",
     "Runs the session on two plugin modules and tells whether the host saw the same thing: in\n"
     "every frame the same host operations, with the same slots (numbers and floats by their\n"
     "bits, texts by their bytes, out-pointers by what the host wrote) and the same answers.\n"
     "Prints one line when it did; otherwise the first difference: its frame and time, the\n"
     "operation's place in the frame, both operations decoded with a few around them, and the\n"
     "session step that was running. Snapshot steps are skipped.\n"
     "\n"
     "  --plugin A --plugin B  the two modules, in that order\n"
     "  --ini FILE             the autoheli.ini beside both (default: the session's ini step, else none)\n"
     "\n"
     "Exit status: 0 the same; 1 a difference; 2 bad input (usage, session, a module or an ini\n"
     "that cannot be loaded), reported before any frame runs.\n",
     "--plugin --ini ",
     Compare},
};
// clang-format on

static std::string Usage()
{
    // Still being empty marks the first command, which gets "usage: "; later ones get seven
    // spaces, the width of that word and its space, so the commands line up.
    std::string usage;
    for (const Command& command : Commands)
        usage += std::string(usage.empty() ? "usage: " : "       ") + command.usage + "\n";
    return usage + "       autoheli-sim --help | --version | help COMMAND\n";
}

// Names must match in full, with no abbreviations. The pointer is into the static table, so it
// stays good for the whole program; null means no such command.
static const Command* FindCommand(const std::string& name)
{
    for (const Command& command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// For messages, in the table's order: "run, play, compare".
static std::string CommandNames()
{
    std::string names;
    for (const Command& command : Commands)
        names += (names.empty() ? "" : ", ") + std::string(command.name);
    return names;
}

// Asked-for help goes to stdout with StatusDone, where UsageError writes to stderr and refuses.
// Null prints the general help.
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
    const std::string              name = argc > 1 ? argv[1] : "";
    // Skips the program and the command. For "autoheli-sim run a.session" argc is 3 and args holds
    // just "a.session"; with no command both ends are argv + argc, so the range is empty and never
    // runs past the end.
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    // An empty first word is treated like a missing one.
    if (name.empty())
        return UsageError(nullptr, "needs a command (" + CommandNames() + ")");
    // This, --version and help are not rows of Commands, so they are handled before the lookup.
    // Words after --help or --version are ignored.
    if (name == "--help" || name == "-h")
        return Help(nullptr);
    if (name == "--version") {
        std::printf("autoheli-sim %s\n", AUTOHELI_VERSION);
        return StatusDone;
    }
    if (name == "help") {
        const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
        // "help" alone leaves command null and is no error; only a name that was given and not
        // found is refused.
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
    // Comes before the handler, so "run --help" prints help rather than complaining that the
    // session file is missing.
    if (parsed.help)
        return Help(command);
    return command->handler(*command, parsed);
}
