// The wine half's program. The work is in the bridge's ScriptHookV.dll beside it, which this
// program imports, so that the plugin DLL it loads finds that library already loaded, as in
// the game's process.
#include "winebridge/winebridge.h"

int main()
{
    return WineHalfMain();
}
