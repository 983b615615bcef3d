// The world as bytes (world_copy.h). Each structure's fields are named once, in a structured
// binding that writing and reading share: a field added to one of them stops the build here
// until it is carried too, since a binding must name every field.
#include "winebridge/world_copy.h"

#include <cstring>
#include <type_traits>

// Turns a world and its answers memory into one flat byte string and back. WorldCopyBytes runs a
// Writer over both and WorldCopyRead a Reader, and each goes down through the same Fields
// overloads until it reaches plain values, texts and lists. The order of arguments in an io call
// is therefore the format: the bytes carry no field names or version, so both halves must be built
// with the same fields, order and value sizes. Fields takes const structures from the Writer and
// mutable ones from the Reader, which is why each constraint strips const.
template <typename Io, typename Blip>
static void Fields(Io& io, Blip& blip) requires std::is_same_v<std::remove_const_t<Blip>, SimBlip>
{
    auto& [handle, infoType, position] = blip;
    io(handle, infoType, position);
}

template <typename Io, typename Entity>
static void Fields(Io& io, Entity& entity) requires std::is_same_v<std::remove_const_t<Entity>, SimEntity>
{
    auto& [handle, kind, model, position, heading, vehicle, seat, lastVehicle, characterType, createdByScript,
           randomProps, canBeDraggedOut, task, taskTarget, taskSpeed, weapons] = entity;
    io(handle, kind, model, position, heading, vehicle, seat, lastVehicle, characterType, createdByScript, randomProps,
       canBeDraggedOut, task, taskTarget, taskSpeed, weapons);
}

template <typename Io, typename Text>
static void Fields(Io& io, Text& text) requires std::is_same_v<std::remove_const_t<Text>, SimText>
{
    auto& [words, x, y, scale, font, colour] = text;
    io(words, x, y, scale, font, colour);
}

template <typename Io, typename Rect>
static void Fields(Io& io, Rect& rect) requires std::is_same_v<std::remove_const_t<Rect>, SimRect>
{
    auto& [centreX, centreY, width, height, colour] = rect;
    io(centreX, centreY, width, height, colour);
}

template <typename Io, typename Settings>
static void Fields(Io& io, Settings& settings) requires std::is_same_v<std::remove_const_t<Settings>, SimTextSettings>
{
    auto& [font, scale, colour, text] = settings;
    io(font, scale, colour, text);
}

template <typename Io, typename Memory>
static void Fields(Io& io, Memory& memory) requires std::is_same_v<std::remove_const_t<Memory>, SimAnswersMemory>
{
    auto& [text, blipCursor] = memory;
    io(text, blipCursor);
}

// The binding makes the build notice a new field, but not one that is named there and left out of
// the io call: that one would be lost in the copy.
template <typename Io, typename World>
static void Fields(Io& io, World& world) requires std::is_same_v<std::remove_const_t<World>, SimWorld>
{
    auto& [player, playerCharacter, dead, arrested, trueValue, screenWidth, screenHeight, textLineCount,
           textHeightPerScale, blipIterator, blips, entities, nextHandle, requestedModels, modelsLoadedAtOnce,
           loadedModels, sounds, texts, rects] = world;
    io(player, playerCharacter, dead, arrested, trueValue, screenWidth, screenHeight, textLineCount, textHeightPerScale,
       blipIterator, blips, entities, nextHandle, requestedModels, modelsLoadedAtOnce, loadedModels, sounds, texts,
       rects);
}

// A value without fields of its own (a number, a position, a colour) is its bytes; a text or
// a list is its length, then its items.
template <typename T> constexpr bool Plain = std::is_trivially_copyable_v<T> && !std::is_class_v<T>;
// A class, so the general rule would send it to Fields, which has no overload for it.
template <> constexpr bool           Plain<SimVec3> = true;

struct Writer {
    std::string* bytes;

    template <typename... Values> void operator()(const Values&... values) { (Put(values), ...); }

    // Structures go field by field even when trivially copyable, so their padding is never
    // written. A pointer would count as plain and be copied as a bare address.
    template <typename T> void Put(const T& value)
    {
        if constexpr (Plain<T>)
            bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
        else
            Fields(*this, value);
    }
    void Put(const std::string& text)
    {
        // A fixed 64-bit count, whatever size_t is: "abc" takes 8 + 3 = 11 bytes.
        Put(static_cast<uint64_t>(text.size()));
        bytes->append(text);
    }
    template <typename T> void Put(const std::vector<T>& items)
    {
        Put(static_cast<uint64_t>(items.size()));
        for (const T& item : items)
            Put(item);
    }
};

// Once good is false it stays false and at stops moving, so a failed read runs on harmlessly to
// its end and is checked once there.
struct Reader {
    const std::string& bytes;
    size_t             at = 0;
    bool               good = true;

    template <typename... Values> void operator()(Values&... values) { (Take(values), ...); }

    template <typename T> void Take(T& value)
    {
        if constexpr (Plain<T>) {
            // The subtraction cannot wrap, because at never passes the end. With 3 bytes left, a
            // 4-byte value clears good and keeps what it held.
            good = good && bytes.size() - at >= sizeof value;
            if (good)
                std::memcpy(&value, bytes.data() + at, sizeof value);
            at += good ? sizeof value : 0;
        } else {
            Fields(*this, value);
        }
    }
    // A length no longer than the bytes left, so that damaged bytes never ask for a huge list.
    uint64_t Length()
    {
        uint64_t length = 0;
        Take(length);
        good = good && length <= bytes.size() - at;
        return good ? length : 0;
    }
    void Take(std::string& text)
    {
        const uint64_t length = Length();
        text.assign(bytes, at, length);
        at += length;
    }
    template <typename T> void Take(std::vector<T>& items)
    {
        // With 10 bytes left, a count of 1000 gives an empty list and a failed read.
        items.resize(Length());
        for (T& item : items)
            Take(item);
    }
};

std::string WorldCopyBytes(const SimWorld& world, const SimAnswersMemory& memory)
{
    std::string bytes;
    Writer      writer{&bytes};
    writer(world, memory);
    return bytes;
}

bool WorldCopyRead(const std::string& bytes, SimWorld* world, SimAnswersMemory* memory)
{
    // Read into locals first, so that a failure halfway leaves the caller's world and memory
    // alone.
    SimWorld         readWorld;
    SimAnswersMemory readMemory;
    Reader           reader{bytes};
    reader(readWorld, readMemory);
    // Bytes left over are a failure too: 101 bytes of which 100 were read are refused.
    if (!reader.good || reader.at != bytes.size())
        return false;
    *world = std::move(readWorld);
    *memory = std::move(readMemory);
    return true;
}
