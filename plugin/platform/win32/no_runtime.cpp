// The one thing the Microsoft-ABI build would take from a C runtime, which it does not link.
//
// The compiler marks every object that uses floating point with a reference to _fltused, and
// a runtime would define it. The linker directive keeps it through link-time optimisation,
// which would otherwise drop it before the linker sees the references.
#pragma comment(linker, "/include:_fltused")
extern "C" int _fltused = 0;
