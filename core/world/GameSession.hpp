#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/data/Bytes.hpp"

namespace tarnveil {

class GameResources;
class ScriptVM;
class World;

// One running game: a World and the interpreter that runs the game's scripts against it. The host holds one at a
// time and replaces it whole for a new or a restored game.
class GameSession final {
public:
    // How long the host holds a still picture after pictureHoldDue() answers true, in seconds.
    static constexpr double pictureHold = 2.0;

    using Configure = std::function<void(GameSession&)>;

    // A bare session on the level: its scripts loaded, no handler spawned. Throws the error of the World's
    // creation, of the script definitions or of the level's script list.
    GameSession(std::shared_ptr<GameResources> resources, const std::string& level,
                std::optional<std::string> camera = std::nullopt,
                std::optional<std::filesystem::path> stateDirectory = std::nullopt);
    // A session over a World and an interpreter already attached to it (restored games).
    GameSession(std::shared_ptr<World> world, std::shared_ptr<ScriptVM> vm);
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // A new game on "TITLE": configure runs after the title scripts are loaded and before any of them runs, then
    // "TITLE_LOAD" and "GAME" are spawned. Throws, without calling configure, when the level, the definitions or
    // the script list cannot be read.
    static std::shared_ptr<GameSession> newGame(std::shared_ptr<GameResources> resources,
                                                const Configure& configure = nullptr);
    // A session restored from an unpacked saved-game folder; sets `origin`.
    static std::shared_ptr<GameSession> fromNativeState(std::shared_ptr<GameResources> resources,
                                                        const std::filesystem::path& directory);
    // The restore behind fromNativeState, the load key and the replay of a recording that began from a save.
    // Throws the error met while reading or decoding the folder.
    static std::shared_ptr<GameSession> restoreNative(std::shared_ptr<GameResources> resources,
                                                      const std::filesystem::path& directory);
    // A saved game's bytes unpacked into a fresh folder beside `folder` and restored from there; only then does
    // that folder take the place of `folder`, which the World and `origin` name. On failure the fresh folder goes
    // and `folder` stays as it was; the error is thrown. A missing member file is refused before anything is
    // written, naming `source`, the saved game the bytes came from (when given).
    static std::shared_ptr<GameSession> restoreSaved(std::shared_ptr<GameResources> resources, ByteView im1,
                                                     const std::filesystem::path& folder,
                                                     const std::filesystem::path& source = {});

    // One game tick: the scripts, then the world, then the default difficulty while autoDifficulty is on.
    void tick();
    // True once, on the first call after the options dialog closed while a still picture is shown and no FLIC is
    // open.
    bool pictureHoldDue();

    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    bool autoDifficulty = true;
    std::optional<std::filesystem::path> origin;

private:
    bool dialogWasOpen_ = false;
};

} // namespace tarnveil
