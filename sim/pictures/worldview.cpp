// Index:
//   [SECTION] Shapes
//   [SECTION] What the map shows
//   [SECTION] Map
//   [SECTION] Legend
//   [SECTION] Picture
#include "sim/pictures/worldview.h"

#include <algorithm>
#include <array>
#include <cmath>

// clang-format off
constexpr uint32_t Backdrop[4]  = { 20,  26,  34, 255};
constexpr uint32_t Ground[4]    = { 36,  48,  42, 255};
constexpr uint32_t Edge[4]      = { 90, 110, 100, 255};
constexpr uint32_t Grid[4]      = { 48,  62,  54, 255};
constexpr uint32_t TextColour[4] = {225, 230, 235, 255};
constexpr uint32_t DimText[4]   = {150, 160, 170, 255};
// clang-format on

constexpr int    LegendLeft = WorldMapLeft + WorldMapSize + 22, LegendRight = WorldViewWidth - 16;
constexpr int    LabelPixels = 13, LegendPixels = 15, TitlePixels = 20;
constexpr double PiOver180 = 3.14159265358979323846 / 180.0;

// [SECTION] Shapes

struct Point {
    double x, y; // pixels
};

// Covers x0 to x1 - 1 and y0 to y1 - 1. BlendPixel drops whatever falls outside the picture, so a
// box may hang over its edge.
static void FillBox(Picture* picture, int x0, int y0, int x1, int y1, const uint32_t colour[4])
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            BlendPixel(picture, x, y, colour, 255);
}

// Every pixel whose centre lies within width / 2 of the segment, its edge smoothed; with dashes,
// 8 pixels drawn and 6 left out along the way.
static void Segment(Picture* picture, Point a, Point b, double width, const uint32_t colour[4], bool dashed = false)
{
    // The smoothed edge ends half a pixel beyond width / 2, so a reach of width / 2 + 1 keeps the
    // box scanned below from cutting it off.
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy), reach = width / 2 + 1;
    const int    x0 = static_cast<int>(std::floor(std::min(a.x, b.x) - reach));
    const int    x1 = static_cast<int>(std::ceil(std::max(a.x, b.x) + reach));
    const int    y0 = static_cast<int>(std::floor(std::min(a.y, b.y) - reach));
    const int    y1 = static_cast<int>(std::ceil(std::max(a.y, b.y) + reach));
    for (int y = std::max(y0, 0); y <= std::min(y1, picture->height - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, picture->width - 1); ++x) {
            const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
            // How far along the segment the nearest point to this pixel's centre lies. Clamping it
            // to the ends makes them round, and a length of 0 leaves the distance to a alone,
            // which Disc relies on.
            const double along = length > 0 ? std::clamp((px * dx + py * dy) / length, 0.0, length) : 0.0;
            if (dashed && std::fmod(along, 14.0) > 8.0)
                continue;
            const double cx = length > 0 ? along * dx / length : 0.0, cy = length > 0 ? along * dy / length : 0.0;
            // Coverage falls from 1 to 0 over one pixel across the edge. With a width of 3, a
            // distance of 1 gives 1, 1.5 gives 0.5 (blended as 128 of 255) and 2 gives 0.
            const double coverage = std::clamp(width / 2 + 0.5 - std::hypot(px - cx, py - cy), 0.0, 1.0);
            if (coverage > 0)
                BlendPixel(picture, x, y, colour, static_cast<unsigned>(std::lround(coverage * 255)));
        }
}

// A segment of no length is all round end, so its width is the disc's diameter.
static void Disc(Picture* picture, Point centre, double radius, const uint32_t colour[4])
{
    Segment(picture, centre, centre, radius * 2, colour);
}

static void Ring(Picture* picture, Point centre, double radius, double width, const uint32_t colour[4])
{
    // The circle is drawn as 48 chords; at a radius of 9 they stray from it by about 0.02 pixels.
    // The radius runs to the middle of the line, so a width of 3 there inks from 7.5 to 10.5.
    constexpr int steps = 48;
    for (int i = 0; i < steps; ++i) {
        const double from = i * 2 * 3.14159265358979323846 / steps, to = (i + 1) * 2 * 3.14159265358979323846 / steps;
        Segment(picture, {centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)},
                {centre.x + radius * std::cos(to), centre.y + radius * std::sin(to)}, width, colour);
    }
}

static void Arrow(Picture* picture, Point from, Point to, double width, const uint32_t colour[4])
{
    Segment(picture, from, to, width, colour);
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Too short to have a direction worth showing, and a length of 0 would divide by zero below;
    // what is left is a dot.
    if (length < 1)
        return;
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length, head = std::min(10.0, length / 2);
    // 0.87 and 0.5 are the cosine and sine of 30 degrees: each stroke of the head runs back from
    // the tip, turned that far to one side of the shaft. The head is at most half the shaft, so a
    // short arrow still reads as one.
    for (const double side : {-1.0, 1.0})
        Segment(picture, to, {to.x - head * (ux * 0.87 - side * uy * 0.5), to.y - head * (uy * 0.87 + side * ux * 0.5)},
                width, colour);
}

// [SECTION] What the map shows

struct Helicopter {
    // This and driver point into world.entities, and move into watch.moves, so a Helicopter is
    // good only while both lists stay as they are.
    const SimEntity*   vehicle;
    int                crew = 0;
    int                playerSeat = -2; // -2: the player is not aboard
    const SimEntity*   driver = nullptr;
    const VehicleMove* move = nullptr; // the last time it was flung
};

// The order of world.entities is kept, and the map and the legend both number the helicopters by
// their place in this list.
static std::vector<Helicopter> Helicopters(const SimWorld& world, const EventWatch& watch)
{
    std::vector<Helicopter> helicopters;
    for (const SimEntity& vehicle : world.entities) {
        if (vehicle.kind != SimVehicleEntity || !vehicle.createdByScript)
            continue;
        Helicopter helicopter{&vehicle};
        for (const SimEntity& character : world.entities) {
            if (character.kind != SimCharacterEntity || character.vehicle != vehicle.handle)
                continue;
            // The player is told apart by seat and left out of the crew count, but in the pilot's
            // seat still becomes the driver below.
            if (character.handle == world.playerCharacter)
                helicopter.playerSeat = character.seat;
            else
                ++helicopter.crew;
            if (character.seat == PilotSeat)
                helicopter.driver = &character;
        }
        // No early exit: a later move of the same vehicle replaces an earlier one.
        for (const VehicleMove& move : watch.moves)
            if (move.vehicle == vehicle.handle)
                helicopter.move = &move;
        helicopters.push_back(helicopter);
    }
    return helicopters;
}

// Without a player's character this gives a default entity rather than null, so callers need no
// check; it is static so that the reference outlives the call.
static const SimEntity& PlayerOf(const SimWorld& world)
{
    static const SimEntity nobody;
    for (const SimEntity& entity : world.entities)
        if (entity.handle == world.playerCharacter)
            return entity;
    return nobody;
}

// True only with someone in the pilot's seat, so callers may read driver->taskTarget after it
// without a null check.
static bool Flying(const Helicopter& helicopter)
{
    return helicopter.driver && helicopter.driver->task == SimTask::Drive;
}

// [SECTION] Map

struct MapFrame {
    double centreX, centreY, pixelsPerUnit;
};

// World y grows north while picture rows grow downwards, hence the minus. The centre lands at
// pixel (305, 335); at 5.7 pixels a unit, a point 10 units north of it lands at (305, 278).
static Point ToMap(const MapFrame& map, double x, double y)
{
    return {WorldMapLeft + WorldMapSize / 2.0 + (x - map.centreX) * map.pixelsPerUnit,
            WorldMapTop + WorldMapSize / 2.0 - (y - map.centreY) * map.pixelsPerUnit};
}

// Everything shown fits, with a margin; a lone point gets 100 units around it.
static MapFrame FitMap(const SimWorld& world, const std::vector<Helicopter>& helicopters)
{
    // The player's position comes first, so the list is never empty and points[0] below can be
    // read.
    std::vector<SimVec3> points = {PlayerOf(world).position};
    if (const SimBlip* marker = MapMarker(world))
        points.push_back(marker->position);
    for (const Helicopter& helicopter : helicopters) {
        points.push_back(helicopter.vehicle->position);
        if (Flying(helicopter))
            points.push_back(helicopter.driver->taskTarget);
        if (helicopter.move)
            points.push_back(helicopter.move->from);
    }
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const SimVec3& p : points) {
        minX = std::min(minX, static_cast<double>(p.x));
        maxX = std::max(maxX, static_cast<double>(p.x));
        minY = std::min(minY, static_cast<double>(p.y));
        maxY = std::max(maxY, static_cast<double>(p.y));
    }
    // The larger extent times 1.25 leaves a tenth of the map free on each side along that axis.
    // Points 1000 units apart give a span of 1250 and 0.456 pixels a unit. The floor of 100 also
    // keeps the division sound when all points coincide.
    const double span = std::max(std::max(maxX - minX, maxY - minY) * 1.25, 100.0);
    return {(minX + maxX) / 2, (minY + maxY) / 2, WorldMapSize / span};
}

// 1, 2 or 5 times a power of ten: about a fifth of the map.
static double GridStep(const MapFrame& map)
{
    // For a span of 1250 units rough is 250 and power 100; their ratio of 2.5 chooses 2, so the
    // step is 200. Rounding goes down, which puts the step between 8 and 20 percent of the map's
    // side.
    const double rough = WorldMapSize / map.pixelsPerUnit / 5, power = std::pow(10.0, std::floor(std::log10(rough)));
    return rough / power >= 5 ? 5 * power : rough / power >= 2 ? 2 * power : power;
}

static void DrawGround(Picture* picture, const MapFrame& map, Font* font)
{
    const int right = WorldMapLeft + WorldMapSize, bottom = WorldMapTop + WorldMapSize;
    FillBox(picture, WorldMapLeft, WorldMapTop, right, bottom, Ground);
    const double step = GridStep(map);
    // The pixel of the world's origin, on the map or far off it. The grid is counted from here, so
    // its lines stand at whole multiples of step in world coordinates.
    const Point  topLeft = ToMap(map, 0, 0);
    for (double x = std::fmod(topLeft.x - WorldMapLeft, step * map.pixelsPerUnit); x < WorldMapSize;
         x += step * map.pixelsPerUnit)
        if (x >= 0)
            FillBox(picture, WorldMapLeft + static_cast<int>(x), WorldMapTop, WorldMapLeft + static_cast<int>(x) + 1,
                    bottom, Grid);
    for (double y = std::fmod(topLeft.y - WorldMapTop, step * map.pixelsPerUnit); y < WorldMapSize;
         y += step * map.pixelsPerUnit)
        if (y >= 0)
            FillBox(picture, WorldMapLeft, WorldMapTop + static_cast<int>(y), right,
                    WorldMapTop + static_cast<int>(y) + 1, Grid);
    // The frame lies one pixel outside the map's square and so hides nothing of the map.
    FillBox(picture, WorldMapLeft - 1, WorldMapTop - 1, right + 1, WorldMapTop, Edge);
    FillBox(picture, WorldMapLeft - 1, bottom, right + 1, bottom + 1, Edge);
    FillBox(picture, WorldMapLeft - 1, WorldMapTop, WorldMapLeft, bottom, Edge);
    FillBox(picture, right, WorldMapTop, right + 1, bottom, Edge);
    // The scale and the north arrow, in the corners.
    const double bar = step * map.pixelsPerUnit;
    // The bar is one grid step long, so its label gives the size of the grid's cells too.
    Segment(picture, {WorldMapLeft + 12.0, bottom - 14.0}, {WorldMapLeft + 12.0 + bar, bottom - 14.0}, 2, TextColour);
    DrawLabel(picture, font, Units(step), WorldMapLeft + 12.0, bottom - 20.0, LabelPixels, TextColour);
    Arrow(picture, {right - 18.0, WorldMapTop + 40.0}, {right - 18.0, WorldMapTop + 14.0}, 2, TextColour);
    DrawLabel(picture, font, "N", right - 36.0, WorldMapTop + 30.0, LabelPixels, TextColour);
}

// Labels on the map are moved down past the ones already placed, so that two helicopters in
// one spot stay readable; the same words for the same spot, as two orders to one place give,
// are written once.
struct Labels {
    std::vector<std::array<double, 4>>         placed; // left, top, right, bottom
    // Holds the spot asked for, not where the label ended up, since repeats are recognised by the
    // spot.
    std::vector<std::pair<std::string, Point>> written;
};

static void Label(Picture* picture, Font* font, Labels* labels, const std::string& text, Point at)
{
    for (const auto& [words, where] : labels->written)
        if (words == text && std::hypot(where.x - at.x, where.y - at.y) < 1)
            return;
    labels->written.push_back({text, at});
    // A null picture only measures. The box is 3 pixels taller than the letters' size, room for
    // what hangs below the baseline.
    const double width = DrawLabel(nullptr, font, text, 0, 0, LabelPixels, TextColour), height = LabelPixels + 3;
    double       x = std::min(at.x + 10, WorldMapLeft + WorldMapSize - width - 4.0), top = at.y - height - 2;
    top = std::clamp(top, WorldMapTop + 2.0, WorldMapTop + WorldMapSize - height - 2.0);
    // Moving below one box can land on another already passed, so the list is gone through again
    // until nothing moves. It ends because top only grows, and a box once cleared is never met
    // again.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& box : labels->placed)
            if (x < box[2] && x + width > box[0] && top < box[3] && top + height > box[1]) {
                top = box[3] + 1;
                moved = true;
            }
    }
    labels->placed.push_back({x, top, x + width, top + height});
    DrawLabel(picture, font, text, x, top + LabelPixels, LabelPixels, TextColour);
}

// Later signs cover earlier ones, and labels are placed in the same order: the first keeps its
// spot and the rest make way. The player comes last and so stays visible on top.
static void DrawMap(Picture* picture, const SimWorld& world, const std::vector<Helicopter>& helicopters, Font* font)
{
    const MapFrame map = FitMap(world, helicopters);
    DrawGround(picture, map, font);
    Labels         labels;
    const SimBlip* marker = MapMarker(world);
    if (marker) {
        const Point at = ToMap(map, marker->position.x, marker->position.y);
        Ring(picture, at, 9, 3, WorldMarkerColour);
        Disc(picture, at, 3, WorldMarkerColour);
        Label(picture, font, &labels, "marker", at);
    }
    // Where vehicles went first, then the orders, then the helicopters over them.
    for (const Helicopter& helicopter : helicopters)
        if (helicopter.move) {
            const Point from = ToMap(map, helicopter.move->from.x, helicopter.move->from.y);
            const Point to = ToMap(map, helicopter.move->to.x, helicopter.move->to.y);
            Segment(picture, from, to, 3, WorldFlingColour, true);
            Disc(picture, from, 3, WorldFlingColour);
            Label(picture, font, &labels, "flung", {(from.x + to.x) / 2, (from.y + to.y) / 2});
        }
    for (const Helicopter& helicopter : helicopters)
        if (Flying(helicopter)) {
            const SimVec3& target = helicopter.driver->taskTarget;
            const Point    to = ToMap(map, target.x, target.y);
            Arrow(picture, ToMap(map, helicopter.vehicle->position.x, helicopter.vehicle->position.y), to, 2,
                  WorldOrderColour);
            // The map is flat, so the height of the order's target is given in words at the
            // arrow's tip.
            Label(picture, font, &labels, "height " + Number(target.z), to);
        }
    for (size_t i = 0; i < helicopters.size(); ++i) {
        const Point at = ToMap(map, helicopters[i].vehicle->position.x, helicopters[i].vehicle->position.y);
        // 15 pixels square, with the helicopter's own pixel in the middle.
        FillBox(picture, static_cast<int>(at.x) - 7, static_cast<int>(at.y) - 7, static_cast<int>(at.x) + 8,
                static_cast<int>(at.y) + 8, WorldHelicopterColour);
        Label(picture, font, &labels, std::to_string(i + 1) + ": crew " + std::to_string(helicopters[i].crew), at);
    }
    const SimEntity& player = PlayerOf(world);
    const Point      at = ToMap(map, player.position.x, player.position.y);
    const double     radians = player.heading * PiOver180;
    // Headings turn anticlockwise from north: 0 points up the picture and 90 to the left, which is
    // west. The arrow is 24 pixels long at any scale.
    Arrow(picture, at, {at.x - 24 * std::sin(radians), at.y - 24 * std::cos(radians)}, 3, WorldPlayerColour);
    Disc(picture, at, 6, WorldPlayerColour);
    Label(picture, font, &labels, "player", at);
}

// [SECTION] Legend

// Lines of at most the legend's width, broken at spaces.
static std::vector<std::string> Wrap(Font* font, const std::string& text, double width)
{
    std::vector<std::string> lines;
    std::string              line;
    size_t                   at = 0;
    while (at < text.size()) {
        const size_t      space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A word too wide by itself is not broken: with line empty it is taken anyway and gets a
        // line of its own.
        if (!line.empty() && DrawLabel(nullptr, font, longer, 0, 0, LegendPixels, TextColour) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = space == std::string::npos ? text.size() : space + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

struct Legend {
    Picture* picture;
    Font*    font;
    // Where the next line of text will stand; Entry moves it down as it writes.
    double   baseline;
    // Once set it stays set, so after the first entry that does not fit the later ones are dropped
    // too, even short ones.
    bool     full = false;
};

// One entry: a swatch in the colour of its sign on the map, then its words.
static void Entry(Legend* legend, const uint32_t* swatch, const std::string& text)
{
    const double textLeft = LegendLeft + 22, lineHeight = LegendPixels * 1.4;
    const auto   lines = Wrap(legend->font, text, LegendRight - textLeft);
    // The whole entry is measured before any of it is drawn, so none is cut in half. Lines are 21
    // pixels apart and the limit is 628: from a baseline of 570 two lines fit (612), three do not
    // (633).
    if (legend->full || legend->baseline + lineHeight * lines.size() > WorldViewHeight - 12) {
        if (!legend->full)
            DrawLabel(legend->picture, legend->font, "and more than there is room for", textLeft, legend->baseline,
                      LegendPixels, DimText);
        legend->full = true;
        return;
    }
    // An entry without a swatch is a remark that belongs to no sign on the map, and its words are
    // dimmed.
    if (swatch)
        FillBox(legend->picture, LegendLeft + 2, static_cast<int>(legend->baseline) - 11, LegendLeft + 14,
                static_cast<int>(legend->baseline) + 1, swatch);
    for (const std::string& line : lines) {
        DrawLabel(legend->picture, legend->font, line, textLeft, legend->baseline, LegendPixels,
                  swatch ? TextColour : DimText);
        legend->baseline += lineHeight;
    }
    legend->baseline += LegendPixels * 0.6;
}

static void DrawLegend(Picture* picture, const SimWorld& world, const EventWatch& watch,
                       const std::vector<Helicopter>& helicopters, Font* font)
{
    Legend legend{picture, font, WorldMapTop + LegendPixels + 2.0};
    Entry(&legend, nullptr, "From above, north (+y) up. A heading of 0 faces north, 90 west.");
    const SimEntity& player = PlayerOf(world);
    std::string      text = "The player's character at " + Position(player.position) + ", heading " +
                       Number(player.heading) + ", " +
                       (player.vehicle ? "in vehicle " + std::to_string(player.vehicle) + ", " + SeatName(player.seat)
                                       : std::string("on foot")) +
                       PlayerDoing(player, watch.names);
    Entry(&legend, WorldPlayerColour, text);
    const SimBlip* marker = MapMarker(world);
    Entry(&legend, WorldMarkerColour, marker ? "The map marker at " + Position(marker->position) : "No map marker.");
    if (helicopters.empty())
        Entry(&legend, nullptr, "No helicopter created yet.");
    for (size_t i = 0; i < helicopters.size(); ++i) {
        const Helicopter& h = helicopters[i];
        text = std::to_string(i + 1) + ": vehicle " + std::to_string(h.vehicle->handle) + ", a " +
               ModelName(h.vehicle->model, &watch.names) + ", at " + Position(h.vehicle->position) + ", crew " +
               std::to_string(h.crew);
        // The crew count leaves the player out, so a player aboard is mentioned separately.
        if (h.playerSeat != -2)
            text += ", the player in " + SeatName(h.playerSeat);
        if (Flying(h))
            text += "; " + TaskWords(SimTask::Drive) + " " + FlightTarget(h.driver->taskTarget);
        if (h.move)
            text += "; flung from " + Position(h.move->from);
        Entry(&legend, WorldHelicopterColour, text);
    }
}

// [SECTION] Picture

Picture RenderWorldView(const SimWorld& world, const EventWatch& watch, const std::string& title, Font* font)
{
    Picture picture;
    picture.width = WorldViewWidth;
    picture.height = WorldViewHeight;
    picture.rgb.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3, 0);
    // Has to come first: at full coverage it replaces every pixel.
    FillBox(&picture, 0, 0, picture.width, picture.height, Backdrop);
    DrawLabel(&picture, font, "The world at " + title, WorldMapLeft, 32, TitlePixels, TextColour);
    // Collected once for both halves of the picture, so that a number on the map and in the legend
    // means the same helicopter.
    const std::vector<Helicopter> helicopters = Helicopters(world, watch);
    DrawMap(&picture, world, helicopters, font);
    DrawLegend(&picture, world, watch, helicopters, font);
    return picture;
}
