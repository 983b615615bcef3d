#include "host/script.h"

void HoldWhilePlayerHeld(bool dead)
{
    LogHold(dead); // once a hold, and once when it ends: the log says why nothing answers
    do
        Wait(0);
    while (PlayerHeld(&dead));
    LogHoldEnded();
}
