// The program on Linux: nothing to set up first; simhost's port catches the plugin's faults.
#include "sim/system/system.h"

void StartProgram() {}
