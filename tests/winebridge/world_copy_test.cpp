// The world the wine half answers from: every field of the world and of what answers remember
// crosses as it is, and bytes that are cut short or run on are refused whole.
#include <gtest/gtest.h>

#include "winebridge/world_copy.h"

// Nothing left at its default, so that a field the copy dropped shows.
static void FillEveryField(SimWorld* world, SimAnswersMemory* memory)
{
    *world =
        SimWorld{2, 0x102, true, true, 7, 1920, 1080, 3, 0.5f, 11, {}, {}, 0x300, {5, 6}, false, {5}, {"A/B"}, {}, {}};
    world->blips.push_back({0x7001, SimMarkerInfoType, {1.5f, -2.5f, 3.25f}});
    SimEntity entity;
    entity.handle = 0x201;
    entity.kind = SimVehicleEntity;
    entity.model = 9;
    entity.position = {4, 5, 6};
    entity.heading = 90;
    entity.vehicle = 0x202;
    entity.seat = 2;
    entity.lastVehicle = 0x203;
    entity.characterType = 6;
    entity.createdByScript = true;
    entity.randomProps = true;
    entity.canBeDraggedOut = false;
    entity.task = SimTask::Rappel;
    entity.taskTarget = {7, 8, 9};
    entity.taskSpeed = 30;
    entity.weapons = {1, 2};
    world->entities.push_back(entity);
    world->texts.push_back({"Open", 0.1f, 0.2f, 0.35f, 4, {1, 2, 3, 4}});
    world->rects.push_back({0.5f, 0.6f, 0.7f, 0.8f, {5, 6, 7, 8}});
    memory->text = {1, 0.4f, {9, 10, 11, 12}, "half a text"};
    memory->blipCursor = 3;
}

TEST(WorldCopy, EveryFieldCrossesAndBytesThatDoNotReadWholeAreRefused)
{
    SimWorld         world;
    SimAnswersMemory memory;
    FillEveryField(&world, &memory);
    const std::string bytes = WorldCopyBytes(world, memory);

    SimWorld         copy;
    SimAnswersMemory copiedMemory;
    ASSERT_TRUE(WorldCopyRead(bytes, &copy, &copiedMemory));
    EXPECT_TRUE(copy == world);
    EXPECT_TRUE(copiedMemory == memory);

    // Cut anywhere, or with a byte more, they leave the copy as it was.
    const SimWorld before;
    for (size_t size : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1, bytes.size() + 1}) {
        SCOPED_TRACE(size);
        SimWorld         target;
        SimAnswersMemory targetMemory;
        EXPECT_FALSE(WorldCopyRead((bytes + '\0').substr(0, size), &target, &targetMemory));
        EXPECT_TRUE(target == before);
    }
    // A list's length that the bytes cannot hold is refused before any room is made for it.
    std::string  huge = bytes;
    const size_t blipsAt = 4 * 8 + 2; // the ten fields before the blips: eight 4-byte ones and two bools
    huge.replace(blipsAt, 8, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));
    EXPECT_FALSE(WorldCopyRead(huge, &copy, &copiedMemory));
}
