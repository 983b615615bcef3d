#include "helicopter/action_log.h"

#include "log/language.h"
#include "log/log.h"

void LogNoMarker(const char* action)
{
    Text line;
    BeginActionLine(&line, action);
    AppendMessage(&line, PlayerLanguage, MessageNoMarker);
    WriteLogLine(line);
}

// A handle of 0 is the host's answer when it made nothing; the action has gone on all the same.
void LogFlight(const char* action, bool givesParachute, HostHandle vehicle, HostHandle pilot,
               const PaddedVector3& destination, float height)
{
    Text line;
    BeginActionLine(&line, action);
    if (vehicle == 0) {
        AppendMessage(&line, PlayerLanguage, MessageNoHelicopter);
    } else if (pilot == 0) {
        AppendMessage(&line, PlayerLanguage, MessageNoPilot, {PieceNumber(vehicle)});
    } else {
        AppendMessage(
            &line, PlayerLanguage, MessageFlying,
            {PieceDecimal(destination.x), PieceDecimal(destination.y), PieceDecimal(height), PieceNumber(vehicle)});
        if (givesParachute)
            AppendMessage(&line, PlayerLanguage, MessageWithParachute);
    }
    WriteLogLine(line);
}

// The vehicle is the one the player is in or was in last: whether the player is in it now
// would take a host operation more, so the line says what happens either way.
void LogRappel(const char* action, HostHandle vehicle, HostHandle rear)
{
    Text line;
    BeginActionLine(&line, action);
    if (vehicle == 0) {
        AppendMessage(&line, PlayerLanguage, MessageRappelNoVehicle);
    } else {
        AppendMessage(&line, PlayerLanguage, MessageRappel, {PieceNumber(vehicle)});
        if (rear == 0)
            AppendMessage(&line, PlayerLanguage, MessageRearEmpty);
        else
            AppendMessage(&line, PlayerLanguage, MessageRearToo, {PieceNumber(rear)});
    }
    WriteLogLine(line);
}

void LogFling(const char* action, HostHandle vehicle, HostHandle driver, const PaddedVector3& coords)
{
    Text line;
    BeginActionLine(&line, action);
    if (vehicle == 0) {
        AppendMessage(&line, PlayerLanguage, MessageFlingNoVehicle);
    } else {
        AppendMessage(&line, PlayerLanguage, MessageFlung,
                      {PieceNumber(vehicle), PieceDecimal(coords.x), PieceDecimal(coords.y), PieceDecimal(coords.z)});
        if (driver == 0)
            AppendMessage(&line, PlayerLanguage, MessageNoDriver);
        else
            AppendMessage(&line, PlayerLanguage, MessageDriverStopped, {PieceNumber(driver)});
    }
    WriteLogLine(line);
}
