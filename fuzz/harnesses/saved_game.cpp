// A whole saved game: the ".IM1" file unpacked into a folder and its member files read as one state.
#include "core/data/FormatError.hpp"
#include "core/save/ClassNames.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveState.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "tests/support/GameExeWriter.hpp"
#include "tests/support/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace {

bool run(ByteView input) {
    static const std::optional<ClassNames> names = ClassNames::fromExe(fixtures::gameExecutable());
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    try {
        Im1::unpackTo(input, scratch.path() / "SAVE");
        const SaveState state = SaveState::load(scratch.path() / "SAVE", names ? &*names : nullptr);
        const auto objects = state.levelObjects();
        for (std::int64_t i = 0; i <= static_cast<std::int64_t>(objects.size()) + 1; ++i) (void)state.describeObj(i);
        (void)state.files();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    fixtures::SaveGameBuilder save;
    save.saveName = "Fuzz";
    return {Im1::pack(save.files(), Bytes(32, 1))};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("saved_game", run, seeds);
