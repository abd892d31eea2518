/*
 * Restores a random generator from JSON, draws from it and checks that its state survives another
 * trip through JSON. Text that is not JSON is rejected before that.
 */
#include <nlohmann/json.hpp>

#include "core/data/FormatError.hpp"
#include "core/world/PyRandom.hpp"
#include "fuzz/Harness.hpp"

using namespace tarnveil;

namespace random_state_harness {

namespace {

bool run(ByteView input) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const nlohmann::json json = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    if (json.is_discarded()) return false;
    try {
        PyRandom random;
        random.setState(PyRandom::State::fromJSON(json));
        // The draws move the generator on, so the state compared below is no longer the one just
        // loaded.
        for (int i = 0; i < 700; ++i) (void)random.randbelow(1000);
        if (!(PyRandom::State::fromJSON(random.state().toJSON()) == random.state())) std::abort();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    PyRandom random(1234);
    for (int i = 0; i < 100; ++i) (void)random.next32();
    const std::string text = random.state().toJSON().dump();
    return {Bytes(text.begin(), text.end())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("random_state", run, seeds);

} // namespace random_state_harness
