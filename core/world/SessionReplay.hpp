#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnveil {

class GameResources;
class GameSession;

// Plays a session recording back into a fresh session, tick by tick, and compares the state digests at its
// checkpoints. Nothing in the running game calls it: it checks recordings.
namespace SessionReplay {

// A recording that cannot be played: unreadable (what is wrong) or of an unsupported format version.
class Failure : public std::runtime_error {
public:
    enum class Kind { unreadable, unsupported };

    static Failure unreadable(const std::string& text) { return Failure(Kind::unreadable, text, 0); }
    static Failure unsupported(std::int64_t version) { return Failure(Kind::unsupported, "", version); }

    Kind kind;
    std::string text;           // unreadable
    std::int64_t version = 0;   // unsupported

private:
    Failure(Kind k, const std::string& t, std::int64_t v)
        : std::runtime_error(k == Kind::unreadable ? "recording unreadable: " + t
                                                   : "recording format version " + std::to_string(v) + " is not supported"),
          kind(k), text(t), version(v) {}
};

struct Result {
    std::shared_ptr<GameSession> session;
    // "frame <t>: recorded <digest>, replayed <digest>" for each checkpoint that differs; empty when reproduced.
    std::vector<std::string> mismatches;
};

// Replays the recording folder; with `until`, stops at that tick (ticking on to it), else after the last line.
// Saves made during the replay go to a temporary folder of its own, removed when the replay ends, also when it
// fails; the session given back has no saves folder. Throws Failure, the read error of "session.jsonl", the error
// of restoring or starting the session, or the error of making the temporary saves folder.
Result replay(const std::filesystem::path& folder, std::shared_ptr<GameResources> resources,
              std::optional<std::int64_t> until = std::nullopt);

// A random UUID in its 36-character text form, from the system's cryptographic generator.
std::string randomUUID();

} // namespace SessionReplay

} // namespace tarnveil
