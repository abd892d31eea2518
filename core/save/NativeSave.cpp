#include <filesystem>

#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/LevelIff.hpp"
#include "core/save/SaveState.hpp"
#include "core/save/SaveWrite.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

std::string slotFile(std::int64_t slot, const char* extension) { return "GAME" + std::to_string(slot) + extension; }

// What the player is shown: the system's words for a file-system failure, else the error's own text.
std::string userText(const std::exception& error) {
    if (const auto* system = dynamic_cast<const fs::filesystem_error*>(&error)) return system->code().message();
    return error.what();
}

// The "PLAY" record of the start state's "CHAOS.IFF", copied into a level that has none; none without the file.
std::optional<Bytes> playerTemplate(const GameFolder& game) {
    const auto gamedat = game.gamedat();
    if (!gamedat) return std::nullopt;
    const auto chaos = GameFolder(*gamedat).resolve("CHAOS.IFF");
    if (!chaos) return std::nullopt;
    for (const auto& chunk : LevelIff::parse(readWholeFile(*chaos)).chunks)
        if (chunk.id == "PLAY") return chunk.data;
    return std::nullopt;
}

// The whole ".IM1" file of the running game; throws the first failure. Only reads the World, but drawing the
// picture goes through the non-const renderer.
Bytes saveBytes(World& world, std::int64_t slot) {
    const GameFolder& game = world.resources->game();
    SaveWrite::BuildInput in;
    // A restored game builds on its own folder; a new game on the game's first copies of the levels.
    if (world.stateDirectory) {
        const GameFolder state(*world.stateDirectory);
        bool whole = true;
        for (const char* name : {"MISC.DAT", "SCRIPT.DAT", "VARS.DEF", "SOUNDS.DEF", "LISTS.FLX"})
            whole = whole && state.resolve(name).has_value();
        if (whole) in.base = SaveState::load(*world.stateDirectory);
        in.levelDir = *world.stateDirectory;
    } else {
        const auto initgame = game.initgame();
        if (!initgame) throw FormatError("INITGAME not found");
        in.levelDir = *initgame;
    }

    ExportedState state = world.exportState();
    in.slotName = slotFile(slot, ".IM1");
    in.level = world.level;
    in.camera = std::move(state.camera);
    in.autoCamera = state.autoCamera;
    in.variables = std::move(state.vars);
    in.lists = std::move(state.lists);
    in.positions = std::move(state.figures);
    in.game = game;
    in.itemStates = std::move(state.items);
    in.figureStates = std::move(state.figureStates);
    in.player = std::move(state.player);
    in.playerTemplate = playerTemplate(game);
    in.tasks = std::move(state.tasks);
    in.itemExtra = std::move(state.itemExtra);
    in.missiles = std::move(state.missiles);
    in.killed = std::move(state.killed);
    in.figureOrder = std::move(state.figureOrder);
    in.itemOrder = std::move(state.itemOrder);
    in.otherLevels = std::move(state.otherLevels);
    const auto files = SaveWrite::buildFiles(in);

    // The cut-scene frame, else the current camera's view; never the options, monitor or captions.
    Framebuffer picture;
    world.render(picture);
    return SaveWrite::packIM1(files, picture);
}

void saveFailed(World& world, std::int64_t slot, const std::exception& error) {
    world.warnOnce("save: slot " + std::to_string(slot) + ": " + error.what());
    world.fileError = World::FileError{false, slot, userText(error)};
}

} // namespace

std::optional<std::vector<std::uint8_t>> World::nativeSaveBytes(std::int64_t slot) {
    try {
        return saveBytes(*this, slot);
    } catch (const std::exception& error) {
        saveFailed(*this, slot, error);
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> World::saveNative(std::int64_t slot) {
    if (!savesDir) {
        warnOnce("save: no saves folder");
        fileError = FileError{false, slot, "There is no saves folder."};
        return std::nullopt;
    }
    auto bytes = nativeSaveBytes(slot);
    if (!bytes) return std::nullopt;
    // The only write: an earlier file of the slot stays whole until the new one is complete on disk.
    const fs::path target = *savesDir / slotFile(slot, ".IM1");
    try {
        fs::create_directories(*savesDir);
        writeFileAtomically(target, *bytes);
    } catch (const std::exception& error) {
        saveFailed(*this, slot, error);
        return std::nullopt;
    }
    return target;
}

std::shared_ptr<GameSession> World::loadNative(std::int64_t slot) {
    const std::string number = std::to_string(slot);
    std::error_code ignored;
    if (!savesDir || !fs::is_regular_file(*savesDir / slotFile(slot, ".IM1"), ignored)) {
        warnOnce("load: no save in slot " + number);
        fileError = FileError{true, slot, "There is no saved game in this slot."};
        return nullptr;
    }
    std::shared_ptr<GameSession> session;
    try {
        const fs::path file = *savesDir / slotFile(slot, ".IM1");
        session = GameSession::restoreSaved(resources, readWholeFile(file), *savesDir / slotFile(slot, ".d"), file);
    } catch (const std::exception& error) {
        warnOnce("load: slot " + number + ": " + error.what());
        fileError = FileError{true, slot, userText(error)};
        return nullptr;
    }
    session->world->savesDir = savesDir;
    session->world->configureSettings(settings);
    pendingLoad = session;
    return session;
}

} // namespace tarnveil
