#pragma once

#include <string>
#include <string_view>

// Pure functions of what the player is shown.
namespace tarnveil::Presentation {

// The part of a caption written for `language`: texts mark versions with "/" and a code ("/GHallo"),
// English is the fallback and the text before the first marker the last resort.
std::string captionText(std::string_view text, std::string_view language);

} // namespace tarnveil::Presentation
