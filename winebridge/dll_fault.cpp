// Reading a fault the wine half reported (dll_fault.h).
#include "winebridge/dll_fault.h"

#include <algorithm>
#include <cstdio>

#include "simhost/simhost_internal.h"
#include "winebridge/linux_half.h"

// The words of a Windows exception, by its code; the access and address of a memory fault.
static std::string ExceptionWords(uint32_t code, uint64_t access, uint64_t address)
{
    // Windows gives 0 for a read, 1 for a write and 8 for an execute; any other value is worded as
    // a read.
    const char how = access == 1 ? 'w' : access == 8 ? 'x' : 'r';
    switch (code) {
    case 0xC0000005: return "access violation, " + SimAccessWords(how, address);
    case 0xC0000006:
        return "in-page error (the file behind the memory could not be read), " + SimAccessWords(how, address);
    case 0xC00000FD: return "stack overflow (EXCEPTION_STACK_OVERFLOW)";
    case 0xC000001D: return "illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)";
    case 0xC0000096: return "privileged instruction (EXCEPTION_PRIV_INSTRUCTION)";
    case 0xC0000094: return "arithmetic error: an integer division by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)";
    case 0xC0000095: return "arithmetic error: an integer overflow (EXCEPTION_INT_OVERFLOW)";
    case 0xC000008C: return "array bounds exceeded (EXCEPTION_ARRAY_BOUNDS_EXCEEDED)";
    case 0x80000002: return "misaligned data (EXCEPTION_DATATYPE_MISALIGNMENT)";
    case 0xC0000374: return "heap corruption, as a double free or a write past a block makes (STATUS_HEAP_CORRUPTION)";
    case 0xC0000409: return "a fast fail: the program ended itself on a failed check (STATUS_STACK_BUFFER_OVERRUN)";
    default: {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", code);
        return std::string("exception ") + number;
    }
    }
}

// "broken.asi+0x13e7", or empty for an address in no module.
struct DllPlace {
    std::string module;
    uint64_t    offset = 0;
};

// Takes the text first and the number second, each read moving the message on, so the sender has
// to write them in that order.
static DllPlace ReadPlace(BridgeMessage* message)
{
    DllPlace place;
    place.module = BridgeNextText(message);
    place.offset = BridgeNext(message);
    return place;
}

// Each place in words, with the function and source line where the plugin's DLL says them;
// places after the first are return addresses, whose call is the instruction before.
static std::vector<std::string> PlacesWords(const std::vector<DllPlace>& places, const std::string& pluginPath)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path counts
    // as the file name.
    const std::string     file = pluginPath.substr(pluginPath.find_last_of('/') + 1);
    const uint64_t        base = BridgeImageBase(pluginPath);
    std::vector<uint64_t> addresses;
    // Only the plugin's own places are looked up. A return address of base + 0x13e7 is looked up
    // as base + 0x13e6, inside the call, since the next instruction may belong to another source
    // line; the printed offset stays 0x13e7.
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].module == file)
            addresses.push_back(base + places[i].offset - (i > 0 ? 1 : 0));
    const std::vector<SimSourcePlace> found = SimSourcePlaces(pluginPath, addresses);
    std::vector<std::string>          words;
    // Steps through found only at the plugin's places, as addresses was filled, so the two stay in
    // step; if found runs short, the rest keep their plain module and offset.
    size_t                            next = 0;
    for (const DllPlace& place : places) {
        const std::string module = place.module.empty() ? "" : SimOffsetWords(place.module, place.offset);
        words.push_back(place.module == file && next < found.size() ? SimPlaceWords(module, found[next++]) : module);
    }
    return words;
}

BridgeFaultWords BridgeReadFault(BridgeMessage* message, const std::string& pluginPath)
{
    // These reads follow the message's field order and happen for every kind, even where code,
    // access and address go unused; skipping one would shift all that follow.
    const uint64_t        kind = BridgeNext(message);
    const auto            code = static_cast<uint32_t>(BridgeNext(message));
    const uint64_t        access = BridgeNext(message);
    const uint64_t        address = BridgeNext(message);
    // A braced list is evaluated left to right, so the fault's place is read before the call's.
    std::vector<DllPlace> places{ReadPlace(message), ReadPlace(message)}; // where, and the plugin's call
    const std::string     exception = BridgeNextText(message);
    // The count comes from the message; the cap of 32 bounds the loop and the list whatever it
    // says.
    for (uint64_t count = std::min<uint64_t>(BridgeNext(message), 32); count > 0; --count)
        places.push_back(ReadPlace(message));
    std::vector<std::string> words = PlacesWords(places, pluginPath);
    std::string              where = words[0];
    if (!words[1].empty())
        where += (where.empty() ? "" : ", ") + ("called from " + words[1]);
    // The chain, to the outermost frame of the plugin's.
    const std::string file = pluginPath.substr(pluginPath.find_last_of('/') + 1);
    // One past the plugin's last place, or 0 for none. With the plugin at 2 and 4 of places 2 to
    // 5, shown is 5: the chain holds 2, 3 and 4, and drops 5.
    size_t            shown = 0;
    for (size_t i = 2; i < places.size(); ++i)
        if (places[i].module == file)
            shown = i + 1;
    const std::vector<std::string> chain =
        shown ? std::vector<std::string>(words.begin() + 2, words.begin() + shown) : std::vector<std::string>();
    const std::string what = kind == BridgeFaultAbort    ? SimAbortWords()
                             : kind == BridgeFaultEscape ? SimEscapeWords(exception)
                                                         : ExceptionWords(code, access, address);
    return {what, where, chain};
}
