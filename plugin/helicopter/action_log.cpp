#include "helicopter/action_log.h"

#include "log/log.h"

static void AppendPosition(Text* line, const float* coordinates, int count)
{
    AppendText(line, "(");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            AppendText(line, ", ");
        AppendDecimal(line, coordinates[i]);
    }
    AppendText(line, ")");
}

void LogNoMarker(const char* action)
{
    Text line;
    BeginActionLine(&line, action);
    AppendText(&line, "no map marker: nothing to do");
    WriteLogLine(line);
}

// A handle of 0 is the host's answer when it made nothing; the action has gone on all the same.
void LogFlight(const char* action, bool givesParachute, HostHandle vehicle, HostHandle pilot,
               const PaddedVector3& destination, float height)
{
    Text line;
    BeginActionLine(&line, action);
    if (vehicle == 0) {
        AppendText(&line, "the host created no helicopter (it may still be loading the model): try again");
    } else if (pilot == 0) {
        AppendText(&line, "the host created helicopter ");
        AppendNumber(&line, vehicle);
        AppendText(&line, " but no pilot (it may still be loading the crew's model), so it will not fly: try again");
    } else {
        const float target[3] = {destination.x, destination.y, height};
        AppendText(&line, "flying to the marker at ");
        AppendPosition(&line, target, 2);
        AppendText(&line, ", at height ");
        AppendDecimal(&line, target[2]);
        AppendText(&line, ", in helicopter ");
        AppendNumber(&line, vehicle);
        if (givesParachute)
            AppendText(&line, ", with a parachute for you");
    }
    WriteLogLine(line);
}

void LogRappel(HostHandle vehicle, HostHandle rear)
{
    Text line;
    BeginActionLine(&line, "rappel down");
    if (vehicle == 0) {
        AppendText(&line, "you are in no vehicle: nothing to rappel from");
    } else {
        AppendText(&line, "you were told to rappel from vehicle ");
        AppendNumber(&line, vehicle);
        AppendText(&line, " (the one you are in, or were in last)");
        if (rear == 0) {
            AppendText(&line, "; the other rear seat is empty");
        } else {
            AppendText(&line, ", and so was character ");
            AppendNumber(&line, rear);
            AppendText(&line, " in the other rear seat");
        }
    }
    WriteLogLine(line);
}

void LogFling(HostHandle vehicle, HostHandle driver, const PaddedVector3& coords)
{
    Text line;
    BeginActionLine(&line, "fling the vehicle");
    if (vehicle == 0) {
        AppendText(&line, "you are in no vehicle: nothing moved");
    } else {
        const float target[3] = {coords.x, coords.y, coords.z};
        AppendText(&line, "moved vehicle ");
        AppendNumber(&line, vehicle);
        AppendText(&line, " (the one you are in, or were in last) with everyone in it to ");
        AppendPosition(&line, target, 3);
        if (driver == 0) {
            AppendText(&line, "; it has no driver");
        } else {
            AppendText(&line, "; its driver, character ");
            AppendNumber(&line, driver);
            AppendText(&line, ", lost every order");
        }
    }
    WriteLogLine(line);
}
