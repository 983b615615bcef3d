// Folders made with every folder above them, and read as trees, one way for every command.
#pragma once

#include <string>
#include <vector>

// Every regular file and every folder below folder, each in name order and depth first, as
// paths that start with folder. Names that start with a dot are left out, as hidden.
void ListFolderTree(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders);

bool MakeFolders(const std::string& path, std::string* error); // with every folder above it
