#pragma once

#include <filesystem>
#include <optional>

#include "core/data/GameFolder.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// A game folder and its "GAMEDAT" start state side by side inside one private parent, so a test
// only ever finds the "GAMEDAT" it wrote. Without a start state there is no "GAMEDAT" at all.
struct GameWithGamedat {
    TempGameFolder parent{false};
    TempGameFolder gameFolder;
    std::filesystem::path gamedat;

    explicit GameWithGamedat(const GameBuilder& game = GameBuilder::smallGame(),
                             const std::optional<SaveGameBuilder>& start = SaveGameBuilder::startState());

    GameFolder game() const { return gameFolder.folder(); }
    std::filesystem::path initgame() const { return gameFolder.path() / "INITGAME"; }
};

} // namespace tarnveil::fixtures
