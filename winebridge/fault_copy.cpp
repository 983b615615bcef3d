// The fault record as bytes (fault_copy.h).
#include "winebridge/fault_copy.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<SimFault>, "the record crosses as its bytes");

std::string FaultCopyBytes(const SimFault& fault)
{
    // The explicit length keeps zero bytes within the record, where a plain C string would end.
    return std::string(reinterpret_cast<const char*>(&fault), sizeof fault);
}

bool FaultCopyRead(const std::string& bytes, SimFault* fault)
{
    // Checked before the copy, so memcpy never reads past a short string.
    if (bytes.size() != sizeof *fault)
        return false;
    std::memcpy(static_cast<void*>(fault), bytes.data(), sizeof *fault);
    return true;
}
