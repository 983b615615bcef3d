// What the Microsoft-ABI build would take from a C runtime, which it does not link.
//
// The compiler marks every object that uses floating point with a reference to _fltused, and
// a runtime would define it. The linker directives keep these definitions through link-time
// optimisation, which would otherwise drop them before the linker sees the references.
#include <cstddef>

#pragma comment(linker, "/include:_fltused")
extern "C" int _fltused = 0;

// Copies, fills and string lengths: the compiler calls them where it does not inline them, and
// the log's text building calls them itself. Here, rather than imported from Windows' own C
// library, so that the DLL needs nothing but KERNEL32.dll and the hook library. The string
// instructions do each in one; the functions must never be compiled into calls of themselves.
#pragma comment(linker, "/include:memcpy")
#pragma comment(linker, "/include:memset")
#pragma comment(linker, "/include:strlen")

extern "C" __attribute__((no_builtin)) void* memcpy(void* to, const void* from, size_t count)
{
    void* const result = to;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

extern "C" __attribute__((no_builtin)) void* memset(void* to, int value, size_t count)
{
    void* const result = to;
    __asm__ volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

extern "C" __attribute__((no_builtin)) size_t strlen(const char* text)
{
    const char* end = text;
    while (*end)
        ++end;
    return static_cast<size_t>(end - text);
}
