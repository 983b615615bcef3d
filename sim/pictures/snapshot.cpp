/*
 * Writes a snapshot as two PNGs under one stem in a folder: the screen as the plugin drew it, then
 * the titled map of the world.
 */
#include "sim/pictures/snapshot.h"

#include <cstdio>

#include "sim/pictures/worldview.h"
#include "sim/world/words.h"

std::string SnapshotStem(int number, const std::string& name)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d-", number);
    return digits + (name.empty() ? std::string("snapshot") : name);
}

bool WriteSnapshotPictures(const std::string& folder, const std::string& stem, const SimWorld& world,
                           const EventWatch& watch, Font* font, std::string* error)
{
    char title[160];
    std::snprintf(title, sizeof title, "%s, frame %llu, %s", stem.c_str(), static_cast<unsigned long long>(SimFrame()),
                  Seconds(SimTime() - SimFramePeriod()).c_str());
    // The map is rendered and written only after the screen's picture succeeded, so error tells of
    // the first failure.
    return WritePng(folder + "/" + stem + ".png", RenderFrame(world, font), error) &&
           WritePng(folder + "/" + stem + "-world.png", RenderWorldView(world, watch, title, font), error);
}
