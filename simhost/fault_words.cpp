// The words of faults, which the host on either platform and both halves of the wine bridge
// say alike. Free of the host's state, so that the bridge's wine half builds it too.
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "simhost/simhost_internal.h"

// Builds the phrases of a fault report from plain values and keeps no state between calls; only
// the words for the current exception depend on when they are asked for, which must be while one
// is being handled.
static std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string SimAccessWords(char access, uint64_t address)
{
    const char* verb = access == 'w' ? "writing" : access == 'r' ? "reading" : access == 'x' ? "executing" : "at";
    // Zero is tested first, being below 0x10000 too: a read at 0x18 gives "reading address 0x18
    // (near a null pointer)".
    const char* note = address == 0 ? " (a null pointer)" : address < 0x10000 ? " (near a null pointer)" : "";
    return std::string(verb) + " address " + Hex(address) + note;
}

std::string SimAbortWords()
{
    return "abort (SIGABRT), as abort() or a failed assertion raises it";
}

std::string SimPlaceWords(const std::string& moduleWords, const SimSourcePlace& place)
{
    std::string words = place.function;
    // The line number shows only with a file: Draw, a.cpp and 12 give "Draw at a.cpp:12".
    if (!place.file.empty())
        words += (words.empty() ? "" : " at ") + place.file + ":" + std::to_string(place.line);
    return moduleWords + (words.empty() ? "" : " (" + words + ")");
}

std::string SimOffsetWords(const std::string& module, uint64_t offset)
{
    return module + "+" + Hex(offset);
}

std::string SimCurrentExceptionWords()
{
    std::string           words = "an exception of a type it did not name";
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type) {
        int   status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        words = name ? name : type->name();
        // The demangled name is malloc'd and already copied; freeing null after a failed
        // demangling does nothing.
        std::free(name);
    }
    try {
        // Rethrown to reach what(); with no exception being handled, this would call
        // std::terminate.
        throw;
    } catch (const std::exception& exception) {
        words += " (\"" + std::string(exception.what()) + "\")";
    } catch (...) {
    }
    return words;
}

std::string SimEscapeWords(const std::string& exception)
{
    return "a C++ exception escaped it: " + exception;
}
