#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnveil::SDLMessageBox {

// SDL_ShowMessageBox, or what tests put in its place.
using Show = std::function<int(const SDL_MessageBoxData* box, int* pressed)>;

// One modal box titled "Tarnveil" over `parent` (or none): one button per title, its identifier its index, Return
// pressing the first and Escape the last. The pressed button's identifier, -1 when the box was closed without
// one, none when no box could be shown even without a parent.
std::optional<int> show(SDL_Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                        bool warning, const Show& showBox = SDL_ShowMessageBox);

} // namespace tarnveil::SDLMessageBox
