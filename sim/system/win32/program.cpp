// The program on Windows: its output as on Linux, UTF-8 with bare line ends, so that what a
// command prints, to a console or into a file a CI job keeps, reads the same on both.
// simhost's Windows port catches the plugin's faults once the first call into it is guarded.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "sim/system/system.h"
#include "sim/system/win32/win32.h"

static UINT OutputPage = 0; // the console's, as the user had it

static void RestoreOutputPage()
{
    if (OutputPage)
        SetConsoleOutputCP(OutputPage);
}

void StartProgram()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    OutputPage = GetConsoleOutputCP();
    if (OutputPage && OutputPage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreOutputPage);
    else
        OutputPage = 0;
}
