// The fault record as bytes, for the wine half's report of a fault in the DLL's process: the
// Linux half reads the facts into simhost's own record. Both halves build the record from
// one header, of fixed sizes and no pointers, so its bytes are its layout on either side;
// a record of another size is refused.
#pragma once

#include <string>

#include "simhost/simhost.h"

std::string FaultCopyBytes(const SimFault& fault);
bool        FaultCopyRead(const std::string& bytes, SimFault* fault); // false, fault unchanged, when they do not read
