#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"
#include "core/render/Motion.hpp"
#include "core/render/TextureAnim.hpp"

namespace tarnveil {

class ScriptProcess;
class World;
class WorldAssets;

// A GO walk task: the point to walk to, the walking motion and the arrival distance.
class Go {
public:
    Go(std::pair<double, double> target, double z, std::string motion, std::int64_t radius)
        : target(target), z(z), motion(std::move(motion)), radius(radius) {}

    std::pair<double, double> target;
    double z = 0;
    std::string motion;
    std::int64_t radius = 0;
};

// What a process waiting for a motion holds: none until the motion starts, then its motId; -1 when dropped.
class MotionToken {
public:
    std::optional<std::int64_t> id;
};

// A running CONFRONTENEMY task.
class ConfrontTask {
public:
    bool settled = false;
    std::int64_t count = 0;
};

// What drawing needs to pose a figure: the motion, its frames, the frame and how much of it has passed.
struct HeldPose {
    std::optional<std::string> motion;
    std::vector<MotionFrame> frames;
    std::int64_t idx = 0;
    double fraction = 0;
};

// A texture replacement set by APPLY.
struct Decal {
    std::string mode;
    std::optional<std::int64_t> frame;
    std::optional<std::string> prefix;

    bool operator==(const Decal&) const = default;
};

// One actor of the running game: the player's figure, every enemy and every other animated body.
class Figure {
public:
    Figure(std::string name, std::string type, std::shared_ptr<WorldAssets> assets, std::int64_t speed,
           std::int64_t elasticity);

    std::string name; // its key in World.figures
    std::string type;
    std::shared_ptr<WorldAssets> assets;
    std::optional<Vec3> pos; // none: not placed
    double heading = 0;      // degrees; faces (-sin h, -cos h)
    std::optional<std::string> motion;
    std::optional<std::vector<MotionFrame>> frames;
    std::int64_t idx = 0;
    bool loop = true;
    std::int64_t phase = 0; // grows by 512 per tick
    std::int64_t speed = 512;
    std::optional<Motion> motionInfo;
    std::shared_ptr<Go> go;

    struct AfterGo {
        std::string name;
        bool loop = true;
        std::shared_ptr<MotionToken> token;
    };
    std::optional<AfterGo> afterGo;

    std::optional<std::vector<std::string>> viewCams;
    std::optional<std::string> aiType;
    std::shared_ptr<ScriptProcess> aiProc;
    std::optional<std::string> enemy;
    bool combat = false;
    bool spar = false;
    bool invulnerable = false;
    bool hidden = false;
    bool exploded = false;
    bool hitDone = false;
    bool hoverMotion = false;
    std::shared_ptr<ConfrontTask> confront;
    bool stopped = false;
    bool unwaited = false;
    std::optional<HeldPose> heldPose;
    std::map<std::string, Decal> decals;
    std::optional<std::int64_t> recoilId;
    std::int64_t motId = 0;
    std::optional<std::int64_t> duration;
    std::int64_t durId = -1;
    std::string comboName;
    std::int64_t comboCount = 0;
    bool finished = false;
    bool frozen = false;
    bool noIdle = false;
    std::optional<std::string> taskName;
    bool rises = false;
    bool manualControl = false;
    bool gravity = true;
    bool bouncy = false;
    std::int64_t vz = 0;
    bool falling = false;
    bool teeter = false;
    std::int64_t vx = 0;
    std::int64_t vy = 0;
    std::array<std::int64_t, 3> step{0, 0, 0};
    std::int64_t elasticity = 200;
    std::pair<double, double> rootDelta{0, 0};
    bool rootMoved = false;
    bool rootStart = false;
    std::int64_t appliedRootZ = 0;
    bool arriving = false;
    std::int64_t hold = 0; // nested holds on the AI
    bool idleRequest = false;

    struct PendingIdle {
        std::string name;
        std::int64_t tick = 0;
    };
    std::optional<PendingIdle> pendingIdle;

    std::int64_t autoTurnCount = 0;
    std::optional<Vec3> prevPos;
    std::optional<Vec3> lastGood;
    bool rawSetPos = false;

    struct StoredHull {
        std::int64_t tick = 0;
        std::array<std::int64_t, 3> lo{};
        std::array<std::int64_t, 3> hi{};
    };
    std::optional<StoredHull> storedHull;

    bool engineRequest = false;
    std::vector<std::pair<std::string, std::int64_t>> avoid; // (name, radius)
    std::int64_t zCap = 0;
    std::optional<std::int64_t> area;
    std::optional<Bytes> inTrig;
    std::optional<std::string> carrier;

    struct LimbHolder {
        std::string holder;
        std::string limb;
    };
    std::optional<LimbHolder> limbHolder;

    std::map<std::string, TextureAnim> anim;
    std::optional<std::int64_t> footOverride;
    bool noCollide = false;

    bool collisions() const { return !noCollide; }
    // Index of the last frame of the current motion; 0 without frames.
    std::int64_t lastFrame() const {
        return frames && !frames->empty() ? static_cast<std::int64_t>(frames->size()) - 1 : 0;
    }
    // Leaves the motion on its last frame, finished.
    void holdLastFrame() {
        loop = false;
        idx = lastFrame();
        finished = true;
    }
    // A dead figure's pose: the last frame, held still, never followed by an idle motion.
    void holdDeathPose() {
        holdLastFrame();
        frozen = true;
        noIdle = true;
        stopped = true;
    }
    // Whether the current motion is one of the type's motions and loops.
    bool currentMotionLoops() const;

    // The frame on show: frames[idx], idx kept within the frames; none without frames.
    const MotionFrame* frameOnShow() const;
    // Whether the current motion turns the figure (its root yaw carries the turn).
    bool turning() const { return motionInfo && (motionInfo->flags & 1) != 0; }

    // Motion changes (FigureMotion.cpp). Every start and every stop adds 1 to motId.
    // Starts the named motion of the figure's assets; false, changing nothing, when there is no such motion or
    // an unfinished DIE is playing. The old motion's turn goes into the heading and a rising or hovering one
    // leaves the figure at the height it reached.
    bool setMotion(const std::string& name, bool loop, bool freeze, bool engine, bool noIdle);
    // Holds the figure on its current frame (a one-frame motion, frozen and finished).
    void stopMotion();
    // Stops unless an unfinished DIE is playing, asking for the idle motion unless noIdle.
    void stopUnlessDying(bool dropConfront);
    // STAND, or ATK_STAND in combat, now; while the interpreter walks its processes only recorded in
    // pendingIdle, for the end of the walk.
    void requestIdle(const World& world);
    // Adds the turn a turning motion has made so far to the heading.
    void applyTurnFrames();
    // Whether a task motion (a recoil, DIE or SUPER_REC, or the named one) is still playing.
    bool isBusyWith(std::string_view name) const;
    // Drops the motion queued for the end of the GO walk; a process waiting for it is told it never starts.
    void releaseAfterGo();

    // Poses (FigurePose.cpp): the motion, frames, frame and fraction drawing needs; none without frames.
    std::optional<HeldPose> currentPose() const;
    // The frame and fraction of currentPose alone, read every frame without copying the frames.
    struct PoseAt {
        std::int64_t idx = 0;
        double fraction = 0;
    };
    std::optional<PoseAt> currentPoseAt() const;

    // Root motion (RootMotion.cpp).
    // The root height of the frame on show; while a new motion has not moved yet, that of the frame shown
    // before it.
    std::int64_t frameRootZ() const;
    // Turns a figure walking a GO task toward its target, 10 degrees a tick, the last few at once.
    void steerToGo();
};

// Whether a motion's frames close a loop: fewer than two frames, a first frame without limbs, or every limb
// angle of the last frame within 20 of the first (the root's yaw left out for a turning motion).
bool motionLoops(const std::vector<MotionFrame>& frames, bool turning);
// Whether a motion loops: its own flag when it has one, else whether its frames close a loop.
bool motionLoops(const Motion& motion);

} // namespace tarnveil
