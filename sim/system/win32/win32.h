// What the Windows port's files share among themselves.
#pragma once

#include <windows.h>

// A request to end, as a console control event gives it (stops.cpp); from a parent's stop too.
void Win32RequestStop(int request);
// This program was started again as a child (children.cpp): its stops come from its parent
// alone, the console's Ctrl+C and Ctrl+Break reaching the parent, which passes them on.
void Win32StopsComeFromParent();
