// The words of a plugin that broke (fault_words.h).
//
// Index:
//   [SECTION] Numbers and moments
//   [SECTION] What broke it
//   [SECTION] Places
//   [SECTION] The report's parts
//   [SECTION] The report made in a handler
//   [SECTION] The report after the fault
//   [SECTION] Host errors
#include "sim/outputs/fault_words.h"

#include <csignal>
#include <cstring>

#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/outputs/operation_words.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

// [SECTION] Numbers and moments

// Seconds as "%g" writes them, for a whole number of milliseconds: "10 s", "1.5 s".
static void AddSeconds(SafeText* to, uint32_t ms)
{
    // The whole seconds come first, then up to three decimals with the zeros at their end removed.
    // 1500 gives "1", then "500" cut to "5": "1.5 s". 1050 gives "050" cut to "05": "1.05 s".
    SafeAddNumber(to, ms / 1000);
    if (ms % 1000) {
        char fraction[4] = {static_cast<char>('0' + ms % 1000 / 100), static_cast<char>('0' + ms % 100 / 10),
                            static_cast<char>('0' + ms % 10), '\0'};
        // This cannot empty the fraction, since a remainder other than zero has at least one digit
        // that is not '0'.
        for (int last = 2; last >= 0 && fraction[last] == '0'; --last)
            fraction[last] = '\0';
        SafeAdd(to, ".");
        SafeAdd(to, fraction);
    }
    SafeAdd(to, " s");
}

// As MomentWords says it: "frame 8, 0.117 s (tick 60117)", "after frame 8, at 0.133 s (...)".
static void AddMoment(SafeText* to, uint64_t frame, uint32_t time, bool inFrame)
{
    // Outside a frame, the number is that of the last frame done, so 0 means that none has run
    // yet.
    if (inFrame) {
        SafeAdd(to, "frame ");
        SafeAddNumber(to, frame);
        SafeAdd(to, ", ");
    } else if (frame == 0) {
        SafeAdd(to, "before the first frame, at ");
    } else {
        SafeAdd(to, "after frame ");
        SafeAddNumber(to, frame);
        SafeAdd(to, ", at ");
    }
    // The time shown counts from the simulation's start, while the tick is the raw clock.
    const uint32_t since = time - SimulationStartMs;
    SafeAddNumber(to, since / 1000);
    SafeAdd(to, ".");
    // Pads the milliseconds to three digits, as SafeAddNumber is given only the number: 7 becomes
    // "007", 42 becomes "042" and 0 becomes "000".
    SafeAdd(to, since % 1000 < 100 ? (since % 1000 < 10 ? "00" : "0") : "");
    SafeAddNumber(to, since % 1000);
    SafeAdd(to, " s (tick ");
    SafeAddNumber(to, time);
    SafeAdd(to, ")");
}

// [SECTION] What broke it

static void AddAccess(SafeText* to, char access, uint64_t address)
{
    // An access of another letter means the kind is not known, and the text then reads "at address
    // ...".
    SafeAdd(to, access == 'w' ? "writing" : access == 'r' ? "reading" : access == 'x' ? "executing" : "at");
    SafeAdd(to, " address ");
    SafeAddNumber(to, address, 16);
    // A small address is usually a null pointer plus the offset of a member or element: 0x18 is
    // near null, while 0x10000 is the first that gets no remark.
    SafeAdd(to, address == 0 ? " (a null pointer)" : address < 0x10000 ? " (near a null pointer)" : "");
}

// Shared by the abort signal and by an abort reported as its own kind of break, so both read the
// same.
static const char* const AbortWords = "abort (SIGABRT), as abort() or a failed assertion raises it";

// A signal's record comes from Linux, in Linux's numbers, whichever system words it.
namespace LinuxSignal {
// The constants are spelled out because the macros of <csignal> carry the numbers of the platform
// built for: SIGABRT is 6 on Linux but 22 on Windows.
constexpr int64_t Ill = 4, Abrt = 6, Bus = 7, Fpe = 8, Segv = 11;
constexpr int64_t Kernel = 0x80, IntDivide = 1, IntOverflow = 2; // si_code: SI_KERNEL, FPE_INTDIV, FPE_INTOVF
} // namespace LinuxSignal

// Words a Linux signal from its number and, where that says more, its si_code in detail. Only the
// memory faults go on to the access and address.
static void AddSignal(SafeText* to, const SimFault& fault)
{
    using namespace LinuxSignal;
    switch (fault.code) {
    case Segv:
        // Tested before the address is worded: the address of an overflow would read as an
        // ordinary bad access and hide the cause.
        if (fault.stackOverflow)
            return SafeAdd(to, "stack overflow (a segmentation fault just past the end of the stack)");
        // On x86-64 the kernel reports such a fault without the real address, usually as 0.
        // Printing it would wrongly suggest a null pointer.
        if (fault.detail == Kernel)
            return SafeAdd(to, "segmentation fault, at an address no program may use (a general protection fault)");
        SafeAdd(to, "segmentation fault, ");
        return AddAccess(to, fault.access, fault.address);
    case Bus: SafeAdd(to, "bus error, "); return AddAccess(to, fault.access, fault.address);
    case Ill: return SafeAdd(to, "illegal instruction (SIGILL)");
    case Fpe:
        return SafeAdd(to, fault.detail == IntDivide     ? "arithmetic error: an integer division by zero (SIGFPE)"
                           : fault.detail == IntOverflow ? "arithmetic error: an integer overflow (SIGFPE)"
                                                         : "arithmetic error (SIGFPE)");
    case Abrt: return SafeAdd(to, AbortWords);
    default: SafeAdd(to, "signal "); SafeAddNumber(to, static_cast<uint64_t>(fault.code));
    }
}

// A Windows exception, by its code.
struct ExceptionName {
    uint32_t    code;
    // Words for a memory fault end in a comma and a space, because AddAccess continues the
    // sentence; the others are complete as they stand.
    const char* words;
    bool        memory; // the access and the address follow
};
// clang-format off
constexpr ExceptionName ExceptionNames[] = {
    {0xC0000005, "access violation, ", true},
    {0xC0000006, "in-page error (the file behind the memory could not be read), ", true},
    {0xC00000FD, "stack overflow (EXCEPTION_STACK_OVERFLOW)", false},
    {0xC000001D, "illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)", false},
    {0xC0000096, "privileged instruction (EXCEPTION_PRIV_INSTRUCTION)", false},
    {0xC0000094, "arithmetic error: an integer division by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)", false},
    {0xC0000095, "arithmetic error: an integer overflow (EXCEPTION_INT_OVERFLOW)", false},
    {0xC000008C, "array bounds exceeded (EXCEPTION_ARRAY_BOUNDS_EXCEEDED)", false},
    {0x80000002, "misaligned data (EXCEPTION_DATATYPE_MISALIGNMENT)", false},
    {0xC0000374, "heap corruption, as a double free or a write past a block makes (STATUS_HEAP_CORRUPTION)", false},
    {0xC0000409, "a fast fail: the program ended itself on a failed check (STATUS_STACK_BUFFER_OVERRUN)", false},
};
// clang-format on

static void AddException(SafeText* to, const SimFault& fault)
{
    // The cast keeps the low 32 bits, so a code held as a negative number still matches:
    // -1073741819 is 0xC0000005.
    for (const ExceptionName& name : ExceptionNames)
        if (name.code == static_cast<uint32_t>(fault.code)) {
            SafeAdd(to, name.words);
            if (name.memory)
                AddAccess(to, fault.access, fault.address);
            return;
        }
    SafeAdd(to, "exception 0x");
    // Writes all eight digits from the highest down, leading zeros included: 0x1F comes out as
    // 0000001F. The length of 1 takes a single character out of the digit string.
    for (int shift = 28; shift >= 0; shift -= 4)
        SafeAdd(to, &"0123456789ABCDEF"[(static_cast<uint32_t>(fault.code) >> shift) & 15], 1);
}

// Builds the sentence in two steps: the first switch opens a bracket for an exit or a signal, and
// the number and closing bracket follow for those two only. An exit with code 3 gives "the wine
// process ended (exit status 3)".
static void AddProcessEnding(SafeText* to, const SimFault& fault)
{
    SafeAdd(to, "the wine process ended");
    switch (static_cast<SimProcessEnding>(fault.detail)) {
    case SimProcessEnding::Exited: SafeAdd(to, " (exit status "); break;
    case SimProcessEnding::Signalled: SafeAdd(to, " (signal "); break;
    case SimProcessEnding::Stopped: SafeAdd(to, "; the wine process was stopped"); break;
    case SimProcessEnding::Unknown: break;
    }
    const auto ending = static_cast<SimProcessEnding>(fault.detail);
    if (ending == SimProcessEnding::Exited || ending == SimProcessEnding::Signalled) {
        SafeAddNumber(to, static_cast<uint64_t>(fault.code));
        SafeAdd(to, ")");
    }
    // What wine said is added whatever the ending was, and left out when empty.
    if (fault.message[0]) {
        SafeAdd(to, ", and wine said \"");
        SafeAdd(to, fault.message);
        SafeAdd(to, "\"");
    }
}

// "segmentation fault, writing address 0x0 (a null pointer)", "it ran for 10 s without yielding".
static void AddWhat(SafeText* to, const SimFault& fault)
{
    // A script is expected to yield and other calls to return, so the two limits below end in
    // different words.
    const char* const without = fault.script ? " without yielding" : " without returning";
    switch (fault.kind) {
    case SimBreak::Signal: return AddSignal(to, fault);
    case SimBreak::Exception: return AddException(to, fault);
    case SimBreak::Abort: return SafeAdd(to, AbortWords);
    case SimBreak::Escape:
        SafeAdd(to, "a C++ exception escaped it: ");
        SafeAdd(to, fault.name[0] ? fault.name : "an exception of a type it did not name");
        if (fault.message[0]) {
            SafeAdd(to, " (\"");
            SafeAdd(to, fault.message);
            SafeAdd(to, "\")");
        }
        return;
    case SimBreak::Exit:
        SafeAdd(to, "it ended the process with ");
        SafeAdd(to, fault.name);
        SafeAdd(to, "(");
        // Signed, since a program may pass a negative status: exit(-1) is shown as such.
        SafeAddSigned(to, fault.code);
        return SafeAdd(to, ")");
    case SimBreak::Overdue:
        SafeAdd(to, "it ran for ");
        // The limit is in milliseconds here, and a number of operations for a Budget break.
        AddSeconds(to, fault.limit);
        return SafeAdd(to, without);
    case SimBreak::Budget:
        SafeAdd(to, "it made ");
        SafeAddNumber(to, fault.limit);
        SafeAdd(to, " host operations");
        return SafeAdd(to, without);
    case SimBreak::CutShort: return SafeAdd(to, "the program was asked to end while it ran; it was left where it was");
    case SimBreak::ProcessEnded: return AddProcessEnding(to, fault);
    }
}

// [SECTION] Places

static bool Known(const SimCodePlace& place)
{
    // A place with no module and offset 0 was not found. Offset 0 inside a module still counts as
    // known, and so does a bare address in no module.
    return place.module >= 0 || place.offset != 0;
}

// "broken.so+0x10e6 (BreakInAnAction(int) at tests/broken/broken_plugin.cpp:64)": the module's
// file name and the offset, with the function and the line where they are known; an address
// in no module by itself.
static void AddPlace(SafeText* to, const SimFault& fault, const SimCodePlace& place, const SimSourcePlace* source)
{
    // Without a module the offset field holds the address itself, and there is no path to look up.
    // Past this test the index must lie within the fault's modules.
    if (place.module < 0) {
        SafeAddNumber(to, place.offset, 16);
        return SafeAdd(to, " (in no module)");
    }
    const char* const path = fault.modules[place.module];
    const char*       name = path;
    // Leaves name just after the last separator of either style, so Linux and Windows paths both
    // shorten to the file name; a path without one is kept whole.
    for (const char* at = path; *at; ++at)
        if (*at == '/' || *at == '\\')
            name = at + 1;
    SafeAdd(to, name);
    SafeAdd(to, "+");
    SafeAddNumber(to, place.offset, 16);
    // The handler's report passes null for the source. After the fault a source may still come
    // back empty, and the place then ends at its offset.
    if (!source || (source->function.empty() && source->file.empty()))
        return;
    SafeAdd(to, " (");
    SafeAdd(to, source->function.c_str());
    if (!source->file.empty()) {
        // With a file but no function the brackets hold just the file and line, without " at ".
        SafeAdd(to, source->function.empty() ? "" : " at ");
        SafeAdd(to, source->file.c_str());
        SafeAdd(to, ":");
        SafeAddNumber(to, static_cast<uint64_t>(source->line));
    }
    SafeAdd(to, ")");
}

// Where: in its code, or in a library it called and from where; an end of the process it
// asked for, at its call.
static void AddWhere(SafeText* to, const SimFault& fault, const FaultSources* sources)
{
    // For an exit only the call that asked for it is named; where the process was inside the
    // library would tell the reader nothing about the plugin.
    if (fault.kind == SimBreak::Exit && Known(fault.caller)) {
        SafeAdd(to, ", in ");
        return AddPlace(to, fault, fault.caller, sources ? &sources->caller : nullptr);
    }
    if (Known(fault.at)) {
        SafeAdd(to, fault.waiting ? ", waiting in " : ", in ");
        AddPlace(to, fault, fault.at, sources ? &sources->at : nullptr);
    }
    if (Known(fault.caller)) {
        SafeAdd(to, ", called from ");
        AddPlace(to, fault, fault.caller, sources ? &sources->caller : nullptr);
    }
}

// [SECTION] The report's parts

void AddFaultHeadline(SafeText* to, const SimFault& fault, const FaultSources* sources)
{
    // Any outcome other than Hung and Stopped is worded as a crash.
    SafeAdd(to, fault.outcome == SimOutcome::Hung      ? "the plugin hung: "
                : fault.outcome == SimOutcome::Stopped ? "the plugin was stopped: "
                                                       : "the plugin crashed: ");
    AddWhat(to, fault);
    AddWhere(to, fault, sources);
}

// Indexed by the reason Windows passes to DllMain, where 0 is process detach, 1 process attach, 2
// thread attach and 3 thread detach. The order must stay so.
static const char* const EntryReasons[] = {"the entry point for process detach", "the entry point for process attach",
                                           "the entry point for thread attach", "the entry point for thread detach"};

void AddFaultCall(SafeText* to, const SimFault& fault)
{
    SafeAdd(to, "in ");
    switch (fault.call) {
    case SimPluginCall::Script: SafeAdd(to, "the script"); break;
    case SimPluginCall::KeyboardCallback: SafeAdd(to, "the keyboard callback"); break;
    case SimPluginCall::EntryPoint:
        SafeAdd(to, fault.entryReason < 4 ? EntryReasons[fault.entryReason] : "the entry point");
        break;
    case SimPluginCall::Thread: SafeAdd(to, "a thread the plugin started"); break;
    }
    SafeAdd(to, ", ");
    AddMoment(to, fault.frame, fault.time, fault.inFrame);
}

void AddFaultChain(SafeText* to, const SimFault& fault, const FaultSources* sources)
{
    // A single call without repeats is left out, since a chain of one adds no path to it. One
    // entry with more set is still listed, as for a function that kept calling itself.
    if (fault.chainLength < 2 && (fault.chainLength == 0 || fault.chain[0].more == 0))
        return;
    SafeAdd(to, "  the calls that led there, innermost first:\n");
    for (int i = 0; i < fault.chainLength; ++i) {
        const SimCodePlace& place = fault.chain[i];
        SafeAdd(to, "    ");
        if (Known(place))
            AddPlace(to, fault, place, sources ? &sources->chain[i] : nullptr);
        else
            SafeAdd(to, "(an address in no module)");
        SafeAdd(to, "\n");
        // The count is of repeats beyond the line just written: 4 here means that the frame
        // occurred five times in a row.
        if (place.more > 0) {
            SafeAdd(to, "    \xE2\x80\xA6 the same frame ");
            SafeAddNumber(to, place.more);
            SafeAdd(to, place.more == 1 ? " more time\n" : " more times\n");
        }
    }
}

// Gives the middle of AddNoWayBack's sentence. Stuck has no words here because that function
// writes a sentence of its own for it.
static const char* NoWayBackWords(const SimFault& fault)
{
    switch (fault.noWayBack) {
    case SimNoWayBack::None: return "";
    case SimNoWayBack::Loader:
        return fault.loader == 2 ? "in the loader, under its lock, as it ran the plugin's static destructors"
                                 : "in the loader, under its lock, as it ran the plugin's static constructors";
    case SimNoWayBack::CLibrary: return "in the C library";
    case SimNoWayBack::LibraryCalled: return "in the C library or another library the plugin called";
    case SimNoWayBack::Outside: return "outside the plugin, in the host's or a library's code";
    case SimNoWayBack::Stuck: return "";
    }
    return "";
}

static void AddNoWayBack(SafeText* to, const SimFault& fault)
{
    if (fault.noWayBack == SimNoWayBack::Stuck) {
        SafeAdd(to, "  it stayed outside its own code and its waits, where the simulator cannot take it out safely: "
                    "the program ends here");
        return;
    }
    SafeAdd(to, "  the fault was ");
    SafeAdd(to, NoWayBackWords(fault));
    SafeAdd(to, ", where the simulator cannot take control back safely: the program ends here");
}

// Words one 64-bit slot by its kind letter. It writes straight into the SafeText and builds no
// std::string, because allocating in a signal handler can hang if the fault came inside the
// allocator.
static void AddSlot(SafeText* to, char kind, uint64_t slot, const std::string* text)
{
    switch (kind) {
    // Only the low 32 bits count, so 0xFFFFFFFF reads as -1 here and as 4294967295 in the default
    // case.
    case 'i': SafeAddSigned(to, static_cast<int32_t>(slot)); break;
    case 'f': {
        float      value;
        const auto bits = static_cast<uint32_t>(slot);
        // Copying the bits is the defined way to read them as a float: 0x3FC00000 gives 1.5.
        std::memcpy(&value, &bits, sizeof value);
        SafeAddFloat(to, value);
        break;
    }
    case 's':
        SafeAdd(to, "\"");
        SafeAdd(to, text ? text->c_str() : "");
        SafeAdd(to, "\"");
        break;
    // Only the low byte decides: 0x100 is false.
    case 'b': SafeAdd(to, slot & 0xFF ? "true" : "false"); break;
    case 'p': SafeAddNumber(to, slot, 16); break;
    default: SafeAddNumber(to, static_cast<uint32_t>(slot)); break;
    }
}

static void AddOperationInHandler(SafeText* to, const SimCall& call)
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
    // Ends at whichever is shorter, the slots recorded or the kind letters. The texts run parallel
    // to the slots but may be fewer, and a string without one is shown as empty quotes.
    for (size_t i = 0; i < call.slots.size() && kinds[i]; ++i) {
        SafeAdd(to, i ? ", " : "");
        AddSlot(to, kinds[i], call.slots[i], i < call.texts.size() ? &call.texts[i] : nullptr);
    }
    SafeAdd(to, ")");
    const char result = static_cast<char>(call.operation->result);
    if (result != static_cast<char>(SimKind::None)) {
        SafeAdd(to, " -> ");
        // A 'v' result is shown by the first slot of its answer alone, as a float.
        AddSlot(to, result == 'v' ? 'f' : result, call.answer[0], nullptr);
    }
    SafeAdd(to, "\n");
}

// [SECTION] The report made in a handler

// The operations of the frame under way; the earlier frames' were let go, and formatting them
// would take what a handler may not.
static void AddHandlerOperations(SafeText* to, const std::vector<SimCall>& frame)
{
    if (frame.empty()) {
        SafeAdd(to, "  no host operations in this frame before it\n");
        return;
    }
    SafeAdd(to, "  its last host operations in this frame, the latest last:\n");
    // Starts at the last eight: with 20 calls it lists those at 12 to 19, and with eight or fewer
    // all of them.
    for (size_t i = frame.size() > 8 ? frame.size() - 8 : 0; i < frame.size(); ++i)
        AddOperationInHandler(to, frame[i]);
}

// Writes the whole report where control cannot be taken back. It passes no sources, because
// functions and lines are read by the symbolizer only after a fault, so places show as module and
// offset. An empty place drops the session line, but the pointer must not be null.
void AddLastWordsReport(SafeText* to, const char* command, const SimFault& fault, const char* place,
                        const std::vector<SimCall>& frame, const char* outputs)
{
    SafeAdd(to, "autoheli-sim ");
    SafeAdd(to, command);
    SafeAdd(to, ": ");
    AddFaultHeadline(to, fault, nullptr);
    SafeAdd(to, "\n  ");
    AddFaultCall(to, fault);
    SafeAdd(to, "\n");
    if (*place) {
        SafeAdd(to, "  session: ");
        SafeAdd(to, place);
        SafeAdd(to, "\n");
    }
    AddFaultChain(to, fault, nullptr);
    AddHandlerOperations(to, frame);
    AddNoWayBack(to, fault);
    SafeAdd(to, outputs);
    SafeAdd(to, "\n");
}

// [SECTION] The report after the fault

std::string FaultHeadline(const SimFault& fault, const FaultSources& sources)
{
    // Uses the same word-maker as the handler's report, now with sources, so the two cannot drift
    // apart in wording.
    SafeText text;
    AddFaultHeadline(&text, fault, &sources);
    return std::string(text.text, text.length);
}

std::string FaultCallWords(const SimFault& fault)
{
    SafeText text;
    AddFaultCall(&text, fault);
    return std::string(text.text, text.length);
}

std::string FaultChainLines(const SimFault& fault, const FaultSources& sources)
{
    SafeText text;
    AddFaultChain(&text, fault, &sources);
    return std::string(text.text, text.length);
}

static std::string OperationsWords(const RecentOperations& recent, const SimFault& fault)
{
    if (recent.calls.empty())
        return "  no host operations before it\n";
    std::string text = "  its last host operations, the latest last:\n";
    for (const SimCall& call : recent.calls)
        text += "    frame " + std::to_string(call.frame) + "  " + DescribeOperation(call) +
                (call.error.empty() ? "" : "  [host error: " + Printable(call.error, 200) + "]") + "\n";
    // In a hang the list may show just the tail of a loop, so the counts of the last frame that
    // made calls are added. KeepRecent fills both from that same frame, which is why the last
    // call's number fits the counts.
    if (fault.outcome == SimOutcome::Hung && !recent.lastFrame.empty()) {
        std::string counts;
        for (const auto& [name, count] : recent.lastFrame)
            counts += (counts.empty() ? "" : ", ") + name + " " + Counted(count, "time", "times");
        text += "  in frame " + std::to_string(recent.calls.back().frame) + " it called " + counts + "\n";
    }
    return text;
}

std::string FaultReportWords(const std::string& command, const SimFault& fault, const std::string& headline,
                             const std::string& call, const std::string& chain, const std::string& place,
                             const RecentOperations& recent, const std::vector<std::string>& outputs)
{
    std::string report = "autoheli-sim " + command + ": " + headline + "\n";
    report += "  " + call + "\n";
    if (!place.empty())
        report += "  session: " + place + "\n";
    // The chain brings its own line ends, so nothing is added after it, and an empty one leaves no
    // blank line.
    report += chain;
    report += OperationsWords(recent, fault);
    for (const std::string& output : outputs)
        report += "  " + output + "\n";
    return report;
}

// The break in a single line without a line end, for use inside other output. With no operations
// kept, only the call and the place remain.
std::string BreakFacts(const std::string& call, const std::string& place, const RecentOperations& recent)
{
    std::string facts = call + (place.empty() ? "" : ", " + place);
    // The last few: the report lists more.
    const std::deque<SimCall>& calls = recent.calls;
    // With ten calls kept this is 7, so the last three are named, oldest first.
    const size_t               first = calls.size() > 3 ? calls.size() - 3 : 0;
    for (size_t i = first; i < calls.size(); ++i)
        facts += (i == first ? "; its last host operations: " : ", ") + DescribeOperation(calls[i]);
    return facts;
}

std::vector<std::string> KeptOutputWords(const std::string& trace, const std::string& summary,
                                         const std::vector<std::string>& pictures,
                                         const std::vector<std::string>& worldViews)
{
    std::vector<std::string> kept;
    kept.push_back("trace:    " + trace + " (every host operation up to the break)");
    kept.push_back("summary:  " + summary + " (the break is its last event)");
    // Pictures and world views pair up by position; one without its partner is not listed.
    for (size_t i = 0; i < pictures.size() && i < worldViews.size(); ++i)
        kept.push_back("picture:  " + pictures[i] + "  " + worldViews[i]);
    return kept;
}

std::string ModuleWords(const std::string& label, const std::string& plugin)
{
    return "module:  " + label + ", " + Printable(plugin, 200);
}

std::string StopWords(int signal, uint64_t frame, const std::string& place)
{
    return "stopped by signal " + SignalName(signal) + " at frame " + std::to_string(frame) + ", " + place;
}

// [SECTION] Host errors

std::string HostErrorWords(const std::string& moment, const std::string& place, const std::string& message,
                           const std::string& site)
{
    // An empty place or site drops its part together with the punctuation that introduces it, so
    // the line has no stray comma or semicolon.
    return "host error at " + moment + (place.empty() ? "" : ", " + place) + ": " + Printable(message, 300) +
           (site.empty() ? "" : "; called from " + site);
}

std::string CallSiteWords(const SimCallSite& site, const SimSourcePlace& source)
{
    if (site.module.empty())
        return "";
    static SimFault place; // a record of one module, for the words of one place
    place.moduleCount = 1;
    // Copies the terminator too when the path fits. A longer path fills the array, and the next
    // line then ends it at the last byte.
    std::memcpy(place.modules[0], site.module.c_str(), std::min(site.module.size() + 1, sizeof place.modules[0]));
    place.modules[0][sizeof place.modules[0] - 1] = '\0';
    SafeText text;
    // Module 0 is the one record just filled in. That record is static and rewritten by each call,
    // so two calls must not overlap; the returned string is a copy.
    AddPlace(&text, place, {0, true, 0, site.offset}, &source);
    return std::string(text.text, text.length);
}
