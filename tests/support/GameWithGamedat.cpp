#include "tests/support/GameWithGamedat.hpp"

#include "tests/support/TemporaryFolderAt.hpp"

namespace tarnveil::fixtures {

namespace {

// A temporary folder made inside `dir`: the temporary folder is there for this one call.
TempGameFolder folderInside(const std::filesystem::path& dir) {
    const TemporaryFolderAt inside(dir);
    return TempGameFolder(false);
}

} // namespace

GameWithGamedat::GameWithGamedat(const GameBuilder& game, const std::optional<SaveGameBuilder>& start)
    : gameFolder(folderInside(parent.path())), gamedat(parent.path() / "GAMEDAT") {
    game.writeInto(gameFolder);
    if (start) start->write(gamedat);
}

} // namespace tarnveil::fixtures
