// simhost: a replacement for the script hook library and the game behind it.
//
// It loads the plugin module as the game's loader would, runs its script on a fiber of its
// own, one resume per frame, delivers key events through the registered keyboard callback,
// answers every host operation from a small scripted world, and records each operation in a
// trace. It knows exactly the operations the plugin is allowed to call; anything else (an
// unknown hash, a call sequence out of order, a host call off the script fiber) is recorded
// as an error for the test to see.
//
// Index:
//   [SECTION] Session         load and unload the plugin
//   [SECTION] Clock           the virtual tick count the plugin's GetTickCount reads; a test's function
//                             can run inside such a read, where a key event lands mid-query
//   [SECTION] Frames          resume the script
//   [SECTION] Keys            key events through the plugin's callback
//   [SECTION] World           what the host answers and remembers
//   [SECTION] Operations      the catalogue of host operations (operations.h has its rows)
//   [SECTION] Trace           every host operation, and the errors, and how to show them
//   [SECTION] Kinds           everything about each kind of slot, in one table; the trace's JSON
//   [SECTION] Faults          a plugin that crashes or hangs, left where it broke
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simhost/operations.h"

// [SECTION] Session
void SimReset();                          // unload any plugin; fresh world, trace, errors; clock 0, frame 0
bool SimLoadPlugin(const char* path);     // load the module and run its entry point for process attach
void SimUnloadPlugin();                   // entry point for process detach, then unload the module
int  SimCallPluginEntry(uint32_t reason); // run the loaded module's entry point with any reason; its result
int  SimRegisteredScripts();              // scripts registered and not withdrawn
int  SimRegisteredKeyboardHandlers();
int  SimLiveFibers();  // script fibers created and not yet deleted
int  SimOpenHandles(); // open handles or file descriptors; under wine, the lowest free handle slot
const std::vector<std::string>& SimHookLog();          // registrations and withdrawals, in order, e.g. "scriptRegister"
std::string SimBesideProgram(const std::string& name); // that file in the running program's folder, or empty if none

// How a plugin file becomes a module: the platform's way (dlopen, LoadLibrary) unless a
// program sets another, as the simulator does to run Windows DLLs under wine on Linux.
struct SimModuleLoader {
    void* (*load)(const char* path, std::string* error); // runs the entry point for process attach; null with a reason
    void (*unload)(void* module);                        // the entry point for process detach, then unload
    int (*callEntry)(void* module, uint32_t reason);     // the entry point with any reason; its result
    void (*abandon)(void* module);                       // a module that broke: let go of it, running none of it
};
SimModuleLoader SimPlatformModuleLoader();
void            SimSetModuleLoader(const SimModuleLoader& loader); // kept across SimReset
// A program that loaded plugins ends through this: when one of them broke in this process, the
// program ends here at once with status, so that none of the plugin runs again, not even its
// static destructors or finalisers at the program's end; otherwise it returns.
void SimEndProcessIfPluginBroke(int status);

// [SECTION] Clock
void     SimSetTime(uint32_t ms);
uint32_t SimTime();
void     SimAdvance(uint32_t ms);        // wraps modulo 2^32 like the real tick count
void     SimSetFramePeriod(uint32_t ms); // time that passes after each frame (default 16)
uint32_t SimFramePeriod();
void     SimOnNextClockRead(std::function<void()> function); // once, inside the plugin's next clock read

// [SECTION] Frames
void     SimRunFrame(); // resume the script once at the current time, then advance one period
void     SimRunFrames(int count);
void     SimRunFor(uint32_t ms); // run frames until at least ms of virtual time have passed
uint64_t SimFrame();             // frames started so far; the number of the current or last one

// [SECTION] Keys
void SimKey(uint32_t key, bool release);           // one event through every registered callback, at the current time
void SimKeyRaw(uint32_t key, int32_t releaseFlag); // the same with a release flag of any value
// A held key's repeat, as a keyboard sends it after its delay: a key-down with the flag that
// says it was down before.
void SimKeyRepeat(uint32_t key);
constexpr uint32_t SimKeyBackspace = 8, SimKeyNumpad0 = 96, SimKeyNumpad2 = 98, SimKeyNumpad5 = 101,
                   SimKeyNumpad8 = 104, SimKeyF10 = 121;

// [SECTION] World
struct SimVec3 {
    float x, y, z;
    bool  operator==(const SimVec3&) const = default;
};

constexpr int32_t SimMarkerInfoType = 4; // GetBlipInfoType's answer for the map marker's blip

struct SimBlip {
    int32_t handle;
    int32_t infoType; // SimMarkerInfoType for the map marker
    SimVec3 position;
    bool    operator==(const SimBlip&) const = default;
};

enum SimEntityKind { SimCharacterEntity, SimVehicleEntity };

// What a character was last ordered to do and still does.
enum class SimTask { None, Drive, Rappel };

struct SimEntity {
    int32_t               handle = 0;
    SimEntityKind         kind = SimCharacterEntity;
    uint32_t              model = 0;
    SimVec3               position = {0, 0, 0};
    float                 heading = 0;     // degrees; 0 faces +y, 90 faces -x
    int32_t               vehicle = 0;     // characters: the vehicle they sit in, or 0
    int32_t               seat = 0;        // -1 driver, 0 beside, 1 and 2 rear
    int32_t               lastVehicle = 0; // characters: the vehicle they last sat in
    int32_t               characterType = 0;
    bool                  createdByScript = false;
    bool                  randomProps = false;
    bool                  canBeDraggedOut = true;
    SimTask               task = SimTask::None;
    SimVec3               taskTarget = {0, 0, 0};
    float                 taskSpeed = 0;
    std::vector<uint32_t> weapons;
    bool                  operator==(const SimEntity&) const = default;
};

struct SimText { // one text drawn this frame
    std::string text;
    float       x, y, scale;
    uint32_t    font, colour[4];
    bool        operator==(const SimText&) const = default;
};

struct SimRect { // one rectangle drawn this frame
    float    centreX, centreY, width, height;
    uint32_t colour[4];
    bool     operator==(const SimRect&) const = default;
};

struct SimWorld {
    int32_t                  player = 1;              // answer of GetPlayerIndex
    int32_t                  playerCharacter = 0x101; // answer of GetPlayerCharacter; an entity
    bool                     dead = false;            // IsEntityDead of the player's character
    bool                     arrested = false;        // IsPlayerBeingArrested of the player
    int32_t                  trueValue = 1;           // how boolean answers say true; any nonzero value means it
    int32_t                  screenWidth = 1280, screenHeight = 720;
    int32_t                  textLineCount = 1;            // answer of EndTextLineCount
    float                    textHeightPerScale = 0.0625f; // GetTextScaleHeight answers scale times this
    int32_t                  blipIterator = 9;             // answer of GetBlipIterator
    std::vector<SimBlip>     blips;                        // in the host's enumeration order
    std::vector<SimEntity>   entities;                     // the player's character is created by SimReset
    int32_t                  nextHandle = 0x200;           // handle of the next created vehicle or character
    std::vector<uint32_t>    requestedModels;              // every RequestModel, in order
    bool                     modelsLoadedAtOnce = true;    // false: a requested model is loaded from the next frame on,
    std::vector<uint32_t>    loadedModels;                 //   and creating one that is not loaded answers 0
    std::vector<std::string> sounds;                       // "SET/NAME" of every frontend sound, in order
    std::vector<SimText>     texts;                        // drawn in the current frame
    std::vector<SimRect>     rects;
    bool                     operator==(const SimWorld&) const = default;
};

SimWorld&         SimWorldState();
SimEntity*        SimFindEntity(int32_t handle);
SimEntity&        SimPlayerCharacter();
uint32_t          SimHashKey(const char* name);            // the deterministic hash GetHashKey answers
void              SimSetMarker(float x, float y, float z); // replace any map marker blip with one at that position
void              SimClearMarker();
constexpr int32_t SimOtherBlipInfoType = 1; // a blip that is not the map marker
// A blip that is not the marker, after those there are, as a map lists its icons; its handle.
int32_t SimAddBlip(float x, float y, float z);

// [SECTION] Operations

// The kinds of a host operation's arguments and result. Each is the letter the catalogue
// writes it with, so that an argument list reads as one word: "iffffuu".
enum class SimKind : char {
    Signed = 'i',
    Unsigned = 'u',
    Float = 'f',
    OutPointer = 'p', // the host writes a 32-bit integer there
    Text = 's',
    Bool = 'b',     // results only
    Position = 'v', // results only: three floats, each in its own 8-byte slot
    None = '-',     // results only
    Unknown = '?',  // a slot past an operation's arguments, or of an unknown operation
};

struct SimAnswerCall; // what an answer reads and fills, in catalogue.cpp

struct SimOperation {
    const char* name;
    uint64_t    hash;
    const char* arguments; // one SimKind letter per argument
    SimKind     result;
    void (*answer)(const SimAnswerCall& call); // how the world answers it
};

const std::vector<SimOperation>& SimCatalogue();
const SimOperation*              SimFindOperation(const char* name);
const SimOperation*              SimOperationByHash(uint64_t hash); // null if the host does not know it
const SimOperation&              SimOperationOf(SimOp id);          // the catalogue's row of that name
SimKind                          SimArgumentKind(const SimOperation* operation, size_t i); // Unknown past its arguments

// [SECTION] Trace

struct SimCall {
    uint64_t                 frame;
    uint32_t                 time;
    const SimOperation*      operation; // null if the hash is unknown
    uint64_t                 hash;
    std::vector<uint64_t>    slots;
    std::vector<std::string> texts;     // decoded at call time; empty for other kinds
    uint64_t                 answer[3]; // the result area as the host filled it
    std::vector<int32_t>     written;   // what the host wrote through each out-pointer, indexed like the slots
    std::string              error;     // the first host error the call caused, or empty
};

const std::vector<SimCall>&     SimTrace();
void                            SimClearTrace();
void                            SimSetTracing(bool on); // off: operations still run, nothing is kept
const std::vector<std::string>& SimErrors();
void                            SimClearErrors();
// Where in the plugin the call that caused a host error was made: the module's path and the
// offset of the call's return address in it; an empty path where no call of the plugin's
// caused it. One per error, in the order of SimErrors.
struct SimCallSite {
    std::string module;
    uint64_t    offset = 0;
};
const std::vector<SimCallSite>& SimErrorSites();
// A program that plays into the host the calls a plugin made elsewhere (the wine bridge) names
// the site of the calls it plays now, for their errors; null when none is known.
void SimPlayCallsFrom(const SimCallSite* site);

// Slots and answers in words, each by its kind. Plain: 120, 0.35, "text", &1280 (what the host
// wrote there), (1, 2, 3) for a position, true/false, nothing for no answer. JSON: the same as
// JSON values: {"wrote":1280}, [1,2,3], null for no answer and for a float that is no number.
// A slot that breaks its kind, or has none, is its raw 0x%016X either way.
enum class SimStyle { Plain, Json };
std::string SimFormatSlot(const SimCall& call, size_t i, SimStyle style);
std::string SimFormatAnswer(const SimCall& call, SimStyle style);
std::string SimFormatCall(const SimCall& call);     // Name(slot, ...) in the plain style, without the answer
std::string SimFormatFloat(float value);            // shortest text that reads back as the same float
std::string SimFormatHex(uint64_t value);           // 0x%016llX, as hashes and raw slots are shown
std::string SimJsonString(const std::string& text); // quoted and escaped
float       SimSlotFloat(uint64_t slot);
int32_t     SimSlotSigned(uint64_t slot);

// [SECTION] Kinds

// How the wine bridge carries an argument from the plugin's process to the host.
enum class SimCarry : uint8_t {
    Value,   // the slot as it is
    Text,    // the zero-terminated text it points to
    Integer, // the 32-bit integer it points to, and back what the host wrote there
};

// A JSON value as a trace line holds it: numbers keep their text, so that a float reads back
// through strtof to the very bits SimFormatFloat wrote.
struct SimJsonValue {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string               text; // a number's text, a string's bytes
    bool                      truth = false;
    std::vector<SimJsonValue> items;
    std::vector<std::string>  names;  // an object's members: their names,
    std::vector<SimJsonValue> values; //   and their values, in order
};
// One JSON value filling the whole text (blanks around it aside); false when it is not.
bool                SimReadJson(const std::string& text, SimJsonValue* value);
const SimJsonValue* SimJsonMember(const SimJsonValue& object, const char* key); // null when absent

// An argument as a session author types it in an expectation: the word, and whether it was one
// quoted text (the session's own quoting) and what that text says.
struct SimTypedArgument {
    std::string word;
    bool        quoted = false;
    std::string text;
};

// Everything about one slot kind (kinds.cpp): whoever formats, reads back, checks or carries a
// slot asks its kind's row, and none of them switches on the kind itself.
struct SimKindInfo {
    SimKind     kind;
    const char* words;       // in messages: "float", "unsigned number"
    bool        narrow;      // 32 bits: a slot with its upper half set breaks the kind
    int         resultSlots; // as a result: the slots of the result area the plugin may read (0, 1 or 3)
    SimCarry    carry;       // as an argument across the wine bridge; other than Value, the slot is an address
    // An argument, or an answer, in words (SimFormatSlot, SimFormatAnswer).
    std::string (*formatArgument)(const SimCall& call, size_t i, SimStyle style);
    std::string (*formatAnswer)(const SimCall& call, SimStyle style);
    // Read back from a trace line's value; false when it is not of the kind.
    bool (*readArgument)(const SimJsonValue& value, uint64_t* slot, std::string* text, int32_t* written);
    bool (*readAnswer)(const SimJsonValue& value, uint64_t answer[3]);
    // What an author typed, in the plain style; false when it is not of the kind, which the
    // message says as the refusal (or "bad argument X for a WORDS") and the word typed.
    bool (*readTyped)(const SimTypedArgument& typed, std::string* plain);
    const char* refusal;
};
const SimKindInfo& SimKindOf(SimKind kind); // the Unknown row for a letter that is no kind
int                SimResultSlots(SimKind result);

bool SimBreaksKind(SimKind kind, uint64_t slot); // a host error, shown as the raw slot wherever it is shown

// [SECTION] Faults

// When the plugin breaks, in its script, its keyboard callback, its entry point or a thread of
// its own (a fatal signal, a C++ exception escaping it, a call that never ends, an end of the
// process it asks for), the host leaves it where it is and never runs any of it again: the
// script is not resumed, keys are not delivered, and unloading runs no detach, whose state
// could not be trusted, and leaves the module mapped.
//
// What broke it is one record of facts, made where the break is found (inside a signal
// handler, too, where nothing may allocate): numbers, addresses as places in modules, and the
// few texts that come from elsewhere, in arrays of a fixed size. The host says nothing of it
// in words; its application does.
enum class SimOutcome : uint8_t { Running, Crashed, Hung, Stopped }; // Stopped: by SimCutShort

enum class SimBreak : uint8_t {
    Signal,       // a fatal signal (Linux): code its number, detail its si_code
    Exception,    // a Windows exception: code
    Abort,        // abort() in a Windows C runtime, which raises SIGABRT there
    Escape,       // a C++ exception escaped it: name its type, message what it says
    Exit,         // it called a function that ends the process: name that function, code the status
    Overdue,      // a call ran longer than limit milliseconds
    Budget,       // a call made limit host operations without yielding or returning
    CutShort,     // the program was asked to end while a call ran
    ProcessEnded, // the process it ran in ended without a word: code and detail as ProcessEnding says, message
                  // that process's own last words
};

// How a process that ran the plugin ended, for ProcessEnded.
enum class SimProcessEnding : uint8_t { Exited, Signalled, Stopped, Unknown };

enum class SimPluginCall : uint8_t {
    Script,
    KeyboardCallback,
    EntryPoint, // for entryReason
    Thread,     // a thread the plugin started
};

// Where a fault was that the host could not safely come back from (Linux), so that the
// program ended in the signal handler instead.
enum class SimNoWayBack : uint8_t {
    None,
    Loader,        // in the loader, under its lock, as it ran the plugin's static constructors
    CLibrary,      // in the C library, called by the plugin (abort() from a double free)
    LibraryCalled, // in the C library or another library the plugin called
    Outside,       // outside the plugin, in the host's or a library's code
    Stuck,         // asked to stop, it stayed where the host could not take it out of
};

constexpr int SimFaultModules = 8;     // distinct modules a fault's places lie in
constexpr int SimFaultPathRoom = 1024; // of a module's path
constexpr int SimChainRoom = 24;       // frames of a chain, a run of the same frame counting once
constexpr int SimFaultTextRoom = 512;

// An address of code as a place in a module: an offset from the module's start.
struct SimCodePlace {
    int8_t   module = -1;           // in SimFault::modules; -1 for an address in no module (offset is the address)
    bool     returnAddress = false; // the call that led on is the instruction before it
    uint32_t more = 0;              // in a chain: the same frame that many times more, further out
    uint64_t offset = 0;
};

struct SimFault {
    SimOutcome    outcome = SimOutcome::Running;
    SimBreak      kind = SimBreak::Signal;
    SimPluginCall call = SimPluginCall::Script;
    uint8_t       entryReason = 0; // EntryPoint: 0 process detach, 1 attach, 2 thread attach, 3 thread detach
    uint8_t       loader = 0;      // 1: its static constructors ran, as it loaded; 2: its destructors, as it unloaded
    bool          script = false;  // a frame's resume of the script, which "yields" rather than "returns"
    uint64_t      frame = 0;       // SimFrame() then: the frame that ran, or the last one before
    uint32_t      time = 0;        // the tick count then
    bool          inFrame = false; // while a frame ran, rather than between frames
    int64_t       code = 0;        // the signal, the exception code, the exit status, as kind says
    int32_t       detail = 0;      // the signal's si_code; ProcessEnded: its SimProcessEnding
    char          access = 0;      // 'r', 'w' or 'x' for a memory fault that says which, else 0
    uint64_t      address = 0;     // the memory it touched
    bool          stackOverflow = false;
    bool          waiting = false; // Overdue or CutShort: it was found waiting in a system call
    uint32_t      limit = 0;       // Overdue: milliseconds; Budget: host operations
    SimNoWayBack  noWayBack = SimNoWayBack::None;
    SimCodePlace  at;                  // where it happened; module -1 and offset 0 when unknown
    SimCodePlace  caller;              // for a place not in the plugin's code: the plugin's call that led there
    SimCodePlace  chain[SimChainRoom]; // where it happened, then the calls that led there, innermost first, to
    int           chainLength = 0;     //   the plugin's outermost frame; none when no unwinder could say
    char          modules[SimFaultModules][SimFaultPathRoom] = {}; // paths, or file names where no path is known
    int           moduleCount = 0;
    char          name[SimFaultTextRoom] = {};    // Escape: the exception's type; Exit: the function it called
    char          message[SimFaultTextRoom] = {}; // Escape: what the exception says; ProcessEnded: what it said
};

const SimFault& SimPluginFault(); // outcome Running while the plugin is sound
// From a signal handler, when the program is asked to end (async-signal-safe): the call into
// the plugin running now, if any, is left at once, and the plugin is Stopped. Between calls
// it does nothing.
void SimCutShort();
// The same, but only should that call not have returned within graceMs: a healthy frame ends
// first and is kept whole. Async-signal-safe.
void SimStopSoon(uint32_t graceMs);

// Limits of one call into the plugin (a frame's resume, a key event, the entry point), kept
// across SimReset. A healthy frame makes about 130 host operations, so the default budget is
// met by no plugin by accident, and bounds what a runaway one can make the trace hold.
struct SimLimits {
    uint32_t operations = 100000;  // host operations before the call yields or returns
    uint32_t milliseconds = 0;     // wall-clock time; 0 for none
    bool     catchSignals = false; // a fatal signal in the plugin is a fault, rather than the program's end
};
void             SimSetLimits(const SimLimits& limits);
const SimLimits& SimCurrentLimits();
// A fault the host cannot safely take control back from (Linux: in the C library or the
// loader, or a call that stays where it cannot be taken out of) ends the program in the
// signal handler: the program's function hears of it there, with the record complete, and
// must end the program without allocating. Without one, the program dies of the signal.
void SimSetLastWords(void (*lastWords)(const SimFault& fault));

// Where in the source an address of a module lies, as the file's debug information says
// (Linux: llvm-symbolizer, after the fault, for a Linux module's DWARF, a mingw DLL's DWARF and
// a clang-cl DLL's PDB alike), with the symbol table's function where it says nothing. Each
// place empty where nothing says; offsets as SimCodePlace counts them.
struct SimSourcePlace {
    std::string function; // "BreakInAnAction(int)", or as the symbol table names it: "_Z15BreakInAnActioni"
    std::string file;     // as the debug information names it
    int         line = 0;
};
std::vector<SimSourcePlace> SimSourcePlaces(const std::string& path, const std::vector<uint64_t>& offsets);
