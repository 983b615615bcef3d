// A fault the host cannot come back from: one in the C library (a double free found with the
// allocator's lock held), in the loader (a static constructor, run inside dlopen under the
// loader's lock), or in the host's own code. A jump out of there would leave those locks held
// and the next allocation or load waiting for ever, so the program ends in the signal handler
// instead, after a report made there without allocating: what, where, the call and frame, the
// session's step and this frame's host operations, on stderr and in the files set beforehand.
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "simhost/safe_text.h"
#include "simhost/simhost_internal.h"

// [SECTION] Made ready beforehand

static char Command[32] = "run";
static char FilePath[4096] = "";   // empty for none
static int  ProtocolFd = -1;       // test's child reports its session there, line by line
static void (*First)() = nullptr;  // before the report
static char     Place[1024] = "";  // the session's step
static SafeText Report, Lines;     // here rather than on a handler's small stack
constexpr int   CrashedStatus = 3; // a crashed plugin's, as every command ends with it

static void CopyBounded(char* to, size_t size, const std::string& from)
{
    const size_t count = from.size() < size - 1 ? from.size() : size - 1;
    std::memcpy(to, from.data(), count);
    to[count] = '\0';
}

void SimSetLastWords(const std::string& command, const std::string& file, int protocolFd, void (*first)())
{
    First = first;
    CopyBounded(Command, sizeof Command, command);
    CopyBounded(FilePath, sizeof FilePath, file);
    ProtocolFd = protocolFd;
    Place[0] = '\0';
}

void SimNoteLastWordsPlace(const std::string& place)
{
    CopyBounded(Place, sizeof Place, place);
}

// [SECTION] The report

static void AddSlot(SafeText* to, char kind, uint64_t slot, const std::string* text)
{
    switch (kind) {
    case 'i': SafeAddSigned(to, static_cast<int32_t>(slot)); break;
    case 'f': {
        float      value;
        const auto bits = static_cast<uint32_t>(slot);
        std::memcpy(&value, &bits, sizeof value);
        SafeAddFloat(to, value);
        break;
    }
    case 's':
        SafeAdd(to, "\"");
        SafeAdd(to, text ? text->c_str() : "");
        SafeAdd(to, "\"");
        break;
    case 'b': SafeAdd(to, slot & 0xFF ? "true" : "false"); break;
    case 'p': SafeAddNumber(to, slot, 16); break;
    default: SafeAddNumber(to, static_cast<uint32_t>(slot)); break;
    }
}

static void AddOperation(SafeText* to, const SimCall& call)
{
    SafeAdd(to, "    frame ");
    SafeAddNumber(to, call.frame);
    SafeAdd(to, "  ");
    if (!call.operation) {
        SafeAddNumber(to, call.hash, 16);
        SafeAdd(to, "(...)\n");
        return;
    }
    SafeAdd(to, call.operation->name);
    SafeAdd(to, "(");
    const char* kinds = call.operation->arguments;
    for (size_t i = 0; i < call.slots.size() && kinds[i]; ++i) {
        SafeAdd(to, i ? ", " : "");
        AddSlot(to, kinds[i], call.slots[i], i < call.texts.size() ? &call.texts[i] : nullptr);
    }
    SafeAdd(to, ")");
    const char result = static_cast<char>(call.operation->result);
    if (result != static_cast<char>(SimKind::None)) {
        SafeAdd(to, " -> ");
        AddSlot(to, result == 'v' ? 'f' : result, call.answer[0], nullptr);
    }
    SafeAdd(to, "\n");
}

// The operations of the frame under way; the earlier frames' were let go, and formatting them
// would take what a handler may not.
static void AddOperations(SafeText* to)
{
    const std::vector<SimCall>& trace = SimTrace();
    if (trace.empty()) {
        SafeAdd(to, "  no host operations in this frame before it\n");
        return;
    }
    SafeAdd(to, "  its last host operations in this frame, the latest last:\n");
    for (size_t i = trace.size() > 8 ? trace.size() - 8 : 0; i < trace.size(); ++i)
        AddOperation(to, trace[i]);
}

static void WriteAsLines(int fd, const SafeText& report)
{
    // The headline is what broke the session; every line is the report's.
    const char*       end = report.text + report.length;
    const char*       at = report.text;
    const char* const firstEnd = static_cast<const char*>(std::memchr(at, '\n', report.length));
    const char* const colon = firstEnd ? static_cast<const char*>(std::memchr(at, ':', firstEnd - at)) : nullptr;
    Lines.length = 0;
    if (colon && colon + 2 <= firstEnd) {
        SafeAdd(&Lines, "broke ");
        SafeAdd(&Lines, colon + 2, static_cast<size_t>(firstEnd - colon - 2));
        SafeAdd(&Lines, "\nkind crash\n");
    }
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        lineEnd = lineEnd ? lineEnd : end;
        SafeAdd(&Lines, "report ");
        SafeAdd(&Lines, at, static_cast<size_t>(lineEnd - at));
        SafeAdd(&Lines, "\n");
        at = lineEnd + 1;
    }
    SafeWrite(fd, Lines.text, Lines.length);
}

void SimSayLastWords(const char* what, const char* where, const char* why)
{
    if (First)
        First();
    SafeText* const to = &Report;
    to->length = 0;
    SafeAdd(to, "autoheli-sim ");
    SafeAdd(to, Command);
    SafeAdd(to, ": the plugin crashed: ");
    SafeAdd(to, what);
    SafeAdd(to, where);
    SafeAdd(to, "\n  in ");
    SafeAdd(to, SimDuringWords());
    SafeAdd(to, ", frame ");
    SafeAddNumber(to, SimFrame());
    SafeAdd(to, ", tick ");
    SafeAddNumber(to, SimTime());
    SafeAdd(to, "\n");
    if (Place[0]) {
        SafeAdd(to, "  session: ");
        SafeAdd(to, Place);
        SafeAdd(to, "\n");
    }
    AddOperations(to);
    SafeAdd(to, "  the fault was ");
    SafeAdd(to, why);
    SafeAdd(to, ", where the simulator cannot take control back safely: the program ends here, its trace "
                "not written\n");
    SafeWrite(STDERR_FILENO, to->text, to->length);
    if (FilePath[0]) {
        // Its folder, should the fault have come before the run made it (as the plugin loaded).
        char* const slash = std::strrchr(FilePath, '/');
        if (slash && slash != FilePath) {
            *slash = '\0';
            mkdir(FilePath, 0777);
            *slash = '/';
        }
        const int file = open(FilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
            SafeWrite(file, to->text, to->length);
            close(file);
        }
    }
    if (ProtocolFd >= 0)
        WriteAsLines(ProtocolFd, *to);
    _exit(CrashedStatus);
}
