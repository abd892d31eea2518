/*
 * Keeps an ambience volume in step with an optional script global: get and set refresh the cached
 * copy, and changed compares the global with it, so a script's own write counts as a change until
 * the next get.
 */
#include "core/audio/AmbientBinding.hpp"

#include "core/script/ScriptVM.hpp"

namespace tarnveil {

namespace {

std::int64_t globalVolume(const ScriptVM* vm, const std::string& name) {
    if (!vm) return 0;
    const auto it = vm->globals.find(name);
    return it != vm->globals.end() && it->second.isInt() ? it->second.asInt() : 0;
}

} // namespace

std::int64_t AmbientBinding::get(const ScriptVM* vm) {
    if (variable) cache = globalVolume(vm, *variable);
    dirty = false;
    return cache;
}

void AmbientBinding::set(ScriptVM* vm, std::int64_t volume) {
    if (volume != cache) dirty = true;
    cache = volume;
    if (variable && vm) vm->setGlobal(*variable, ScriptValue(volume));
}

bool AmbientBinding::changed(const ScriptVM* vm) const {
    // Unbound, the flag raised by set is the only sign of a change, and get clears it.
    if (!variable) return dirty;
    return cache != globalVolume(vm, *variable);
}

} // namespace tarnveil
