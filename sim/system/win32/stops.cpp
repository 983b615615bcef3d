// Requests to end on Windows: the console's control events, and a parent's stop to a child
// (children.cpp), each under the number of the signal it stands for on Linux, so that the
// statuses are the same: 130 for Ctrl+C, 129 for the console's closing.
#include "sim/system/system.h"
#include "sim/system/win32/win32.h"

static void (*OnStop)(int request) = nullptr;
static bool FromParent = false;

constexpr int RequestHangUp = 1, RequestTerminate = 15, RequestBreak = 21;

void Win32StopsComeFromParent()
{
    FromParent = true;
}

void Win32RequestStop(int request)
{
    if (OnStop)
        OnStop(request);
}

static BOOL WINAPI OnControl(DWORD event)
{
    if (!OnStop)
        return FALSE;
    if (FromParent && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT))
        return TRUE; // the parent passes it on, once
    switch (event) {
    case CTRL_C_EVENT: OnStop(StopRequestInterrupt); return TRUE;
    case CTRL_BREAK_EVENT: OnStop(RequestBreak); return TRUE;
    default:
        // The console closes, or the user logs off: Windows ends the process once this returns,
        // so it waits here for the command to end with its outputs whole, as long as Windows
        // lets it (five seconds for a closing console).
        OnStop(RequestHangUp);
        Sleep(INFINITE);
        return TRUE;
    }
}

void CatchStopRequests(void (*onStop)(int request))
{
    OnStop = onStop;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

std::string StopRequestName(int request)
{
    switch (request) {
    case StopRequestInterrupt: return "INT";
    case RequestTerminate: return "TERM";
    case RequestHangUp: return "HUP";
    case RequestBreak: return "BREAK";
    default: return std::to_string(request);
    }
}
