#include "sdl/SDLApp.hpp"

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace tarnveil {
namespace {

// The character type is the environment's when it names a usable one; otherwise UTF-8, so that SDL can hand the
// window manager a title with an em dash.
TEST(SDLApp, CharacterTypeIsTheEnvironmentsOrElseUTF8) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    struct Case {
        std::optional<std::string> lcAll;
        std::string chosen;
    };
    const Case cases[] = {
        {std::nullopt, "C.UTF-8"}, {"C", "C.UTF-8"}, {"POSIX", "C.UTF-8"},
        {"xx_XX.NOWHERE", "C.UTF-8"}, {"C.utf8", "C.utf8"},
    };
    for (const Case& c : cases) {
        if (c.lcAll)
            ::setenv("LC_ALL", c.lcAll->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        std::setlocale(LC_CTYPE, "C");
        EXPECT_EQ(SDLApp::useEnvironmentCharacterType(), c.chosen) << c.lcAll.value_or("(none)");
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), c.chosen);
    }
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

} // namespace
} // namespace tarnveil
