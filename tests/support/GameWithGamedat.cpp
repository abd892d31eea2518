#include "tests/support/GameWithGamedat.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnveil::fixtures {

namespace {

// A temporary folder made inside `dir`: the temporary folder is where TMPDIR says, for this one call.
TempGameFolder folderInside(const std::filesystem::path& dir) {
    const char* old = std::getenv("TMPDIR");
    struct Restore {
        std::optional<std::string> saved;
        ~Restore() {
            if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
            else ::unsetenv("TMPDIR");
        }
    } restore{old ? std::optional<std::string>(old) : std::nullopt};
    ::setenv("TMPDIR", dir.c_str(), 1);
    return TempGameFolder(false);
}

} // namespace

GameWithGamedat::GameWithGamedat(const GameBuilder& game, const std::optional<SaveGameBuilder>& start)
    : gameFolder(folderInside(parent.path())), gamedat(parent.path() / "GAMEDAT") {
    game.writeInto(gameFolder);
    if (start) start->write(gamedat);
}

} // namespace tarnveil::fixtures
