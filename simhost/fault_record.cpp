// The fault record's parts that need nothing of the host's state, so that a program which
// finds faults for the host elsewhere (the wine bridge's wine half) fills records as the host
// does: texts, places in modules, and the exception being caught.
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "simhost/simhost_internal.h"

void SimCopyText(char* to, size_t room, const char* from)
{
    size_t count = 0;
    // Stops one short of the room to leave space for the terminator: "abcdef" with room 4 becomes
    // "abc". Room must be at least 1, as the terminator is written in any case. A null source
    // gives an empty text.
    while (from && from[count] && count + 1 < room)
        ++count;
    std::memcpy(to, from ? from : "", count);
    to[count] = '\0';
}

void SimTakeFacts(SimFault* fault, const SimFault& reported)
{
    // Saved before the report overwrites the whole record, since the fields below must stay the
    // host's.
    const SimFault host = *fault;
    *fault = reported;
    // Keeps the record unpublished until SimPublishFault sets the final outcome.
    fault->outcome = host.outcome;
    // A reported Thread stands; otherwise the host's own call does.
    fault->call = reported.call == SimPluginCall::Thread ? SimPluginCall::Thread : host.call;
    fault->entryReason = host.entryReason;
    fault->script = host.script;
    fault->frame = host.frame;
    fault->time = host.time;
    fault->inFrame = host.inFrame;
    fault->limit = host.limit;
}

int SimModuleIndex(SimFault* fault, const char* path)
{
    for (int i = 0; i < fault->moduleCount; ++i)
        if (std::strcmp(fault->modules[i], path) == 0)
            return i;
    // A full table gives -1, but modules already listed are still found by the loop above.
    if (fault->moduleCount == SimFaultModules)
        return -1;
    SimCopyText(fault->modules[fault->moduleCount], SimFaultPathRoom, path);
    return fault->moduleCount++;
}

SimCodePlace SimPlaceOf(SimFault* fault, uintptr_t address, bool returnAddress, SimModuleFinder moduleOf)
{
    SimCodePlace place;
    place.returnAddress = returnAddress;
    place.offset = address;
    char     path[SimFaultPathRoom];
    uint64_t offset = 0;
    // Address 0 is not looked up.
    if (address && moduleOf(address, path, sizeof path, &offset)) {
        place.module = static_cast<int8_t>(SimModuleIndex(fault, path));
        // Without a room in the table the absolute address is kept, as an offset means nothing
        // without its module.
        place.offset = place.module >= 0 ? offset : address;
    }
    return place;
}

void SimCurrentException(std::string* type, std::string* message)
{
    type->clear();
    message->clear();
    if (const std::type_info* thrown = abi::__cxa_current_exception_type()) {
        int   status = 0;
        // Demangling allocates with malloc, hence the free below; if it fails, the mangled name is
        // used.
        char* name = abi::__cxa_demangle(thrown->name(), nullptr, nullptr, &status);
        *type = name ? name : thrown->name();
        std::free(name);
    }
    try {
        // Rethrows to reach the message by type. Call this only while an exception is being
        // handled: with none, a bare throw ends the program.
        throw;
    } catch (const std::exception& exception) {
        *message = exception.what();
    } catch (...) {
    }
}
