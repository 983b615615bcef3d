// What the simulator's tests share: where the plugin and the program are, a fresh output
// folder per test, and reading a picture back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/commands/run.h"

std::string PluginPath();    // the plugin module under test
std::string SimulatorPath(); // the autoheli-sim program
std::string SourcePath(const std::string& relative);
std::string FreshFolder(const std::string& name); // empty, under the test's temporary folder
std::string ReadFile(const std::string& path);
void        WriteFile(const std::string& path, const std::string& text);

std::vector<std::string> FolderEntries(const std::string& folder); // the names in it but . and .., sorted
bool                     Exists(const std::string& path);

// TMPDIR, where the simulator makes the plugin's folder for a run, points at folder for as long
// as this lives, and this program's runs and the programs it starts make theirs there.
struct TemporaryFolderFor {
    explicit TemporaryFolderFor(const std::string& folder);
    ~TemporaryFolderFor();
    std::string previous;
    bool        hadOne;
};

// autoheli-sim run in folder (made if missing) with the arguments, as a shell would, with
// environment (NAME=value ...) added to its own.
struct Outcome {
    int         status;
    std::string out, err;
};
Outcome RunProgram(const std::string& arguments, const std::string& folder, const std::string& environment = "");

// Two texts line by line: success, or the first line where they part, expected against got.
testing::AssertionResult SameLines(const std::string& expected, const std::string& got);

// Runs session text to completion; fails the test on a parse or run error.
RunResult RunText(const std::string& text, const std::string& folder);

struct Pixels {
    int                  width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t*       At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
bool ReadPng(const std::string& path, Pixels* pixels);
