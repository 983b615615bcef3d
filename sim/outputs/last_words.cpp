// The report made in a signal handler (last_words.h).
#include "sim/outputs/last_words.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "sim/basics/safe_text.h"
#include "sim/basics/status.h"
#include "sim/basics/stop.h"
#include "sim/outputs/fault_words.h"
#include "sim/system/system.h"

// [SECTION] Made ready beforehand

static char Command[32] = "run";
static char SummaryPath[4096] = ""; // empty for none
static char Outputs[256] = "";
static char Place[1024] = ""; // the session's step
static void (*First)() = nullptr;
static void (*Listener)(const SimFault& fault, const char* report, size_t length) = nullptr;
static SafeText Report; // here rather than on a handler's small stack

// Cuts a text to a fixed array, at most size - 1 bytes and a closing zero, so Command's 32 bytes
// hold 31 of text. The size must be at least 1, since size - 1 would wrap round at 0. The settings
// are thus plain arrays by the time the handler reads them.
static void CopyBounded(char* to, size_t size, const std::string& from)
{
    const size_t count = from.size() < size - 1 ? from.size() : size - 1;
    std::memcpy(to, from.data(), count);
    to[count] = '\0';
}

// [SECTION] The report

static void WriteSummary(const SafeText& report)
{
    if (!SummaryPath[0])
        return;
    // Its folder, should the fault have come before the run made it (as the plugin loaded).
    char* const slash = std::strrchr(SummaryPath, '/');
    // The path is cut at its last slash in place, which needs no second buffer, and the slash must
    // be back before the file is opened. A name directly under the root, such as "/summary.txt",
    // has no folder to make.
    if (slash && slash != SummaryPath) {
        *slash = '\0';
        MakeOneFolder(SummaryPath);
        *slash = '/';
    }
    const int file = OpenFile(SummaryPath, OpenFor::Replacing);
    if (file >= 0) {
        SafeWrite(file, report.text, report.length);
        close(file);
    }
}

static int EndStatus(const SimFault& fault)
{
    switch (fault.outcome) {
    case SimOutcome::Hung: return StatusHung;
    // A stop with no signal noted ends with the status of a hang.
    case SimOutcome::Stopped: return StopSignal() ? StopStatus(StopSignal()) : StatusHung;
    case SimOutcome::Running:
    case SimOutcome::Crashed: return StatusCrashed;
    }
    return StatusCrashed;
}

static void LastWords(const SimFault& fault)
{
    // This goes before any output, so that play's terminal is already given back when the report
    // appears on it.
    if (First)
        First();
    SafeText* const to = &Report;
    to->length = 0;
    AddLastWordsReport(to, Command, fault, Place, SimTrace(), Outputs);
    SafeWrite(STDERR_FILENO, to->text, to->length);
    WriteSummary(*to);
    // By now stderr and the summary have been written, whatever the listener does.
    if (Listener)
        Listener(fault, to->text, to->length);
    // _Exit runs no destructors and no atexit handlers, which could trip over the state the fault
    // left behind.
    std::_Exit(EndStatus(fault));
}

void SetLastWords(const char* command, const std::string& summaryPath, const char* outputs, void (*first)())
{
    CopyBounded(Command, sizeof Command, command);
    CopyBounded(SummaryPath, sizeof SummaryPath, summaryPath);
    CopyBounded(Outputs, sizeof Outputs, outputs);
    Place[0] = '\0';
    First = first;
    // Registered last, when the settings the handler reads are complete. The listener set earlier
    // stays as it was.
    SimSetLastWords(LastWords);
}

void SetLastWordsListener(void (*listener)(const SimFault& fault, const char* report, size_t length))
{
    Listener = listener;
}

void NoteLastWordsPlace(const std::string& place)
{
    CopyBounded(Place, sizeof Place, place);
}

void NoteEachStep(StepHooks* hooks, const Session& session)
{
    // The place is put into words as the step starts, in ordinary running, because building a
    // std::string may allocate. The session is held by reference and must outlive the hooks.
    hooks->starting = [&session](const Step& step) { NoteLastWordsPlace(StepPlace(session, step)); };
}
