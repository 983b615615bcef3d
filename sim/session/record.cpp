#include "sim/session/record.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "sim/basics/utf8.h"
#include "sim/system/system.h"
#include "sim/world/words.h"

static void WritePendingFrames(Recording* recording)
{
    // In waits that a session may hold: an idle hour at a high frame rate is more than one.
    while (recording->pendingFrames) {
        Step wait;
        wait.kind = StepKind::Wait;
        wait.duration = {static_cast<uint32_t>(std::min<uint64_t>(recording->pendingFrames, MaxWaitFrames)), true};
        recording->text += StepLine(wait) + "\n";
        recording->pendingFrames -= wait.duration.amount;
    }
}

// The step, then as a comment the virtual time it happens at, for a reader looking for a moment.
static void Line(Recording* recording, const std::string& step)
{
    WritePendingFrames(recording);
    recording->text +=
        step + std::string(step.size() < 24 ? 24 - step.size() : 1, ' ') + "# " + Seconds(SimTime(), 3) + "\n";
}

// The ini step's file as the replay finds it: a copy of the bytes the plugin reads, beside the
// record and named from it (the step names it relative to the record, as a session's ini steps
// are read); without a record file, or should the copy fail, the file itself by its full path.
static std::string KeptBeside(Recording* recording, const std::string& ini)
{
    const std::string full = FullPath(ini);
    const std::string path = full.empty() ? ini : full;
    if (recording->path.empty())
        return path;
    std::ifstream     from(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
    const size_t      slash = recording->path.find_last_of(PathSeparators());
    const std::string file = recording->path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string name = file.substr(0, file.rfind('.')) + "." + std::to_string(++recording->inisKept) + ".ini";
    std::ofstream     to(recording->path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name,
                         std::ios::binary | std::ios::trunc);
    to << bytes;
    return from && to ? name : path;
}

void StartRecording(Recording* recording, const std::string& ini, uint32_t fps, const PlayerPose& pose,
                    const SimWorld& world)
{
    std::vector<Step> start(4);
    start[0].kind = StepKind::Fps;
    start[0].fps = fps;
    start[1].kind = StepKind::Screen;
    start[1].width = static_cast<uint32_t>(world.screenWidth);
    start[1].height = static_cast<uint32_t>(world.screenHeight);
    start[2].kind = StepKind::Player;
    start[2].position = pose.position;
    start[2].heading = pose.heading;
    const SimBlip* marker = MapMarker(world);
    start[3].kind = marker ? StepKind::Marker : StepKind::MarkerOff;
    start[3].position = marker ? marker->position : SimVec3{0, 0, 0};
    for (const auto& [kind, on] : {std::pair{StepKind::Dead, world.dead}, {StepKind::Arrested, world.arrested}})
        if (on) {
            start.emplace_back();
            start.back().kind = kind;
            start.back().on = true;
        }
    recording->text = "# Recorded live with autoheli-sim play: each key and world change at the frame it came in.\n"
                      "# autoheli-sim run replays it frame for frame.\n";
    if (!ini.empty()) {
        Step iniStep;
        iniStep.kind = StepKind::Ini;
        iniStep.ini = KeptBeside(recording, ini);
        recording->text += StepLine(iniStep) + "\n";
    }
    for (const Step& step : start)
        recording->text += StepLine(step) + "\n";
    recording->pendingFrames = 0;
}

void RecordSessionSteps(Recording* recording, const Session& session)
{
    WritePendingFrames(recording);
    recording->text += "# The steps of " + Printable(session.path, 200) + ", run before live play:\n";
    for (const Step& step : session.steps) {
        if (step.kind != StepKind::Ini) {
            recording->text += StepLine(step) + "\n";
        } else if (AfterTheFirstFrame(session, step)) { // a save, kept as the header's ini is
            Step save = step;
            save.ini = KeptBeside(recording, IniStepPath(session, step));
            recording->text += StepLine(save) + "\n";
        }
    }
    recording->text += "# Live play:\n";
    recording->pendingFrames = 0;
}

void RecordFrame(Recording* recording)
{
    ++recording->pendingFrames;
}

void RecordKey(Recording* recording, uint32_t key, bool release)
{
    Step step;
    step.kind = release ? StepKind::Release : StepKind::Press;
    step.key = key;
    RecordStep(recording, step);
}

void RecordStep(Recording* recording, const Step& step)
{
    Line(recording, StepLine(step));
}

std::string FinishRecording(Recording* recording)
{
    WritePendingFrames(recording);
    return recording->text + "# play ended at " + Seconds(SimTime(), 3) + "\n";
}
