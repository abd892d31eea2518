#include "core/screens/Presentation.hpp"

#include <algorithm>

namespace tarnveil::Presentation {

std::string captionText(std::string_view text, std::string_view language) {
    std::string_view part = text;
    std::string own(1, '/');
    own += language;
    if (const auto at = text.find(own); at != std::string_view::npos) part = text.substr(at + own.size());
    else if (const auto english = text.find("/E"); english != std::string_view::npos) part = text.substr(english + 2);
    else if (text.starts_with("/")) part = text.substr(std::min<std::size_t>(2, text.size()));
    return std::string(part.substr(0, part.find('/')));
}

} // namespace tarnveil::Presentation
