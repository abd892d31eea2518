#include "sdl/SDLMessageBox.hpp"

namespace tarnveil::SDLMessageBox {

std::optional<int> show(SDL_Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                        bool warning, const Show& showBox) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == buttons.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, static_cast<int>(i), buttons[i].c_str()});
    }
    SDL_MessageBoxData box{};
    box.flags = warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    box.window = parent;
    box.title = "Tarnveil";
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (showBox(&box, &pressed) == 0) return pressed;
    if (!parent) return std::nullopt;
    // A parent limits SDL to the parent's own window system, whose boxes can fail (X servers without core
    // fonts) where another way of showing one (zenity) would work.
    box.window = nullptr;
    pressed = -1;
    if (showBox(&box, &pressed) == 0) return pressed;
    return std::nullopt;
}

} // namespace tarnveil::SDLMessageBox
