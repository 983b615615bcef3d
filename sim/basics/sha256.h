// SHA-256 of a file, as sha256sum prints it, so that a CI system's record of a test run names
// exactly the plugin it ran.
#pragma once

#include <string>

// Lowercase hex; empty when the file cannot be read.
std::string FileSha256(const std::string& path);
