/*
 * Turns a control name, a key or a right click into either a change of page or an action text for
 * the caller. `activate` brings the name to one canonical key and hands it to the handler of the
 * page in `screen`. A handler shows another page and returns none, returns a text with the page
 * still up, or ends through `closeWith` or `finish`. Volume and gamma steps take effect at once
 * through the hooks, but reach the settings only on OK. Escape and right click run through the
 * same handlers with `escaping` set for that one call.
 */
#include <algorithm>
#include <map>

#include "core/data/GameText.hpp"
#include "core/screens/Options.hpp"
#include "core/world/Settings.hpp"

namespace tarnveil {

namespace {

const std::map<std::string, std::string, std::less<>>& controlAliases() {
    static const std::map<std::string, std::string, std::less<>> aliases{
        {"EZYX", "EASY"},   {"MEDX", "MEDIUM"}, {"HRDX", "HARD"},      {"AOKX", "OK"},     {"ACAX", "CANCEL"},
        {"LCAX", "CANCEL"}, {"YESX", "YES"},    {"NOOX", "NO"},        {"SFPX", "SFX+"},   {"SFMX", "SFX-"},
        {"MSPX", "MUSIC+"}, {"MSMX", "MUSIC-"}, {"CRDX", "CREDITS"},   {"AUDX", "AUDIO"},  {"LODX", "LOAD"},
        {"SAVX", "SAVE"},   {"GMAX", "GAMMA"},  {"RETX", "RETURN"},    {"EXTX", "EXIT"},   {"GMPX", "GAMMA+"},
        {"GMMX", "GAMMA-"}, {"SFXX", "SFX"},    {"MSCX", "MUSIC"},     {"SBTX", "SUBTITLES"}, {"LLFX", "LEFT"},
        {"LRTX", "RIGHT"},  {"LOKX", "OK"},     {"LNWX", "NEW"},       {"DETX", "DETAIL"},
    };
    return aliases;
}

// Makes asset names, button names and meanings equal. The suffix goes first, so that the alias
// table sees the bare asset: "sfpx_button" becomes "SFPX", then "SFX+". "SE3X" becomes "SLOT3"; a
// name without an alias passes through in upper case.
std::string normalise(const std::string& name) {
    std::string key = GameText::upper(name);
    constexpr std::string_view suffix = "_BUTTON";
    if (key.ends_with(suffix)) key.erase(key.size() - suffix.size());
    if (const auto alias = controlAliases().find(key); alias != controlAliases().end()) key = alias->second;
    if (key.size() == 4 && key.starts_with("SE") && key[2] >= '0' && key[2] <= '9' && key[3] == 'X')
        key = std::string("SLOT") + key[2];
    return key;
}

// The slot a "SLOT" key names: 1…9, or none for anything else, also digits too many for any integer.
std::optional<std::int64_t> slotNumber(std::string_view key) {
    if (!key.starts_with("SLOT") || key.size() == 4) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : key.substr(4)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        // Leaving at the first value above 9 keeps `n` at 99 or less however long the digits run.
        // "SLOT12" stops here with 12, while "SLOT07" gives 7.
        if (n > 9) return std::nullopt;
    }
    return n >= 1 ? std::optional(n) : std::nullopt;
}

std::string audioText(std::int64_t sfx, std::int64_t music) {
    return "audio:" + std::to_string(sfx) + "," + std::to_string(music);
}

} // namespace

std::optional<std::string> Options::activate(const std::string& name) {
    const std::string key = normalise(name);
    // Cleared before the checks, so even an ignored control leaves no earlier action behind.
    lastAction.reset();
    if (closed || !screen) return std::nullopt;
    // A reference into `screen`, which a handler may change by showing another page. Each branch
    // returns straight from its handler, so `page` is not read afterwards.
    const std::string& page = *screen;
    if (page == "main") return actOnMain(key);
    if (page == "load" || page == "save") return actOnSlots(key);
    if (page == "difficulty") return actOnDifficulty(key);
    if (page == "audio") return actOnAudio(key);
    if (page == "gamma") return actOnGamma(key);
    if (page == "credits") return actOnCredits(key);
    if (page == "confirm") return actOnConfirm(key);
    return std::nullopt;
}

// Once `closed` is set, `activate` ignores every control.
std::optional<std::string> Options::closeWith(const std::string& action) {
    closed = true;
    lastAction = action;
    return action;
}

std::optional<std::string> Options::actOnMain(const std::string& key) {
    if (key == "CREDITS") showCreditsPage();
    else if (key == "AUDIO") openAudioPage();
    else if (key == "EXIT") showConfirmPage(0, "exit");
    else if (key == "RETURN") return (flags & mustReload) ? std::nullopt : closeWith("return");
    else if (key == "LOAD") showSlotPage("load");
    else if (key == "SAVE") {
        if (!(flags & (mustReload | noSave))) showSlotPage("save");
    } else if (key == "GAMMA") {
        // Starts from the stored gamma; without settings the dialog's present value stays.
        if (settings) gamma = settings->gamma;
        showGammaPage(false);
    }
    return std::nullopt;
}

void Options::markSlot() { monitor->setFrame("SELG", slot); }

std::optional<std::string> Options::actOnSlots(const std::string& key) {
    const bool loading = screen == "load";
    if (key == "CANCEL" || key == "ESCAPE") return escaping ? closeWith("cancel") : finish("cancel");
    if (key == "OK") {
        if (loading) showConfirmPage(2, "load");
        else showConfirmPage(slotUsed && slotUsed(slot) ? 5 : 4, "save");
        return std::nullopt;
    }
    if (key == "NEW" && loading) {
        showConfirmPage(3, "new");
        return std::nullopt;
    }
    if (key.starts_with("SLOT")) {
        // A number outside 1 to 9 leaves `slot` as it was.
        if (const auto n = slotNumber(key)) slot = *n;
    } else if (key == "LEFT") {
        slot = std::max<std::int64_t>(slot - 1, 1);
    } else if (key == "RIGHT") {
        slot = std::min<std::int64_t>(slot + 1, 9);
    }
    markSlot();
    return std::nullopt;
}

std::optional<std::string> Options::actOnDifficulty(const std::string& key) {
    static const std::map<std::string, std::int64_t, std::less<>> levels{{"EASY", 0}, {"MEDIUM", 1}, {"HARD", 2}};
    const auto level = levels.find(key);
    // CANCEL is not among the levels, so Escape and right click get no answer here and the page
    // stays until a level is chosen.
    if (level == levels.end()) return std::nullopt;
    difficultyChoice = level->second;
    return closeWith("difficulty:" + std::to_string(level->second));
}

std::optional<std::string> Options::actOnAudio(const std::string& key) {
    // The last character of the key picks the step: "SFX-" lowers and "MUSIC+" raises by 10, held
    // within 0 to 100, while the bare names end in a letter and toggle. A toggle doesn't remember
    // the old level: 70 goes to 0, then to 100.
    const auto step = [](std::int64_t& volume, char how) {
        if (how == '-') volume = std::max<std::int64_t>(volume - 10, 0);
        else if (how == '+') volume = std::min<std::int64_t>(volume + 10, 100);
        else volume = volume != 0 ? 0 : 100;
    };
    if (key == "SFX" || key == "SFX+" || key == "SFX-" || key == "MUSIC" || key == "MUSIC+" || key == "MUSIC-") {
        const bool effects = key.starts_with("SFX");
        step(effects ? sfx : music, key.back());
        // Switching the sound effects off switches subtitles on.
        if (sfx == 0 && effects) subtitles = true;
        if (applyAudio) applyAudio(sfx, music);
        showAudioPage(true);
        lastAction = audioText(sfx, music);
        return lastAction;
    }
    if (key == "SUBTITLES") {
        subtitles = !subtitles;
        showAudioPage(true);
        return std::nullopt;
    }
    if (key == "OK") {
        if (settings) {
            settings->subtitles = subtitles;
            settings->sound = sfx;
            settings->music = music;
        }
        // From here on a Cancel returns to these volumes. The settings are filled in before
        // `onChange` runs, so it sees the new values.
        saved = {sfx, music};
        if (settings && settings->onChange) settings->onChange();
        if (applyAudio) applyAudio(sfx, music);
        return finish(audioText(sfx, music));
    }
    if (key == "CANCEL") {
        // The steps were already applied as they were made, so the old volumes must be applied
        // again and not just restored.
        sfx = saved.sfx;
        music = saved.music;
        if (applyAudio) applyAudio(sfx, music);
        return finish("cancel");
    }
    return std::nullopt;
}

std::optional<std::string> Options::actOnGamma(const std::string& key) {
    if (key == "GAMMA-" || key == "GAMMA+") {
        // A step that would leave 0 to 100 is dropped, not shortened: 95 stays 95 on "GAMMA+", and
        // 5 stays 5 on "GAMMA-".
        if (key == "GAMMA-" && gamma >= 10) gamma -= 10;
        if (key == "GAMMA+" && gamma <= 90) gamma += 10;
        if (applyGamma) applyGamma(gamma);
        showGammaPage(true);
        lastAction = "gamma:" + std::to_string(gamma);
        return lastAction;
    }
    if (key == "OK") {
        if (settings) settings->gamma = gamma;
        if (settings && settings->onChange) settings->onChange();
        if (applyGamma) applyGamma(gamma);
        return finish("gamma:" + std::to_string(gamma));
    }
    if (key == "CANCEL") {
        // The settings still hold the gamma from before the steps, since only OK writes it.
        if (settings) gamma = settings->gamma;
        if (applyGamma) applyGamma(gamma);
        return finish("cancel");
    }
    return std::nullopt;
}

std::optional<std::string> Options::actOnCredits(const std::string& key) {
    // The first `stepCredits` lifts this lock; until then buttons and right clicks are ignored
    // too.
    if (creditsLockout) return std::nullopt;
    if (key == "RETURN" || key == "CANCEL" || key == "ESCAPE") return escaping ? closeWith("return") : finish("return");
    return std::nullopt;
}

std::optional<std::string> Options::actOnConfirm(const std::string& key) {
    if (key == "YES") {
        if (confirmAction == "exit") return closeWith("exit");
        if (confirmAction == "load" || confirmAction == "save")
            return closeWith(confirmAction + ":" + std::to_string(slot));
        // Any action but exit, load and save comes back marked, as in "unsupported:new".
        return closeWith("unsupported:" + confirmAction);
    }
    if (key == "NO" || key == "CANCEL" || key == "ESCAPE") {
        if (confirmAction == "load" || confirmAction == "save") {
            // Declining returns to the choice of slot, even on Escape, so leaving from this
            // question takes a second Escape.
            showSlotPage(confirmAction);
            return std::nullopt;
        }
        return escaping ? closeWith("cancel") : finish("cancel");
    }
    return std::nullopt;
}

// The main page answers to RETURN and not CANCEL, hence the two names. `escaping` makes the slot,
// credits and confirm pages close the dialog instead of going through `finish`. It must be reset
// on an exception as well, or a later Cancel button would act like Escape.
std::optional<std::string> Options::escape() {
    escaping = true;
    std::optional<std::string> result;
    try {
        result = activate(screen == "main" ? "RETURN" : "CANCEL");
    } catch (...) {
        escaping = false;
        throw;
    }
    escaping = false;
    return result;
}

std::optional<std::string> Options::key(const std::string& name) {
    if (!monitor->inputEnabled) return std::nullopt;
    const std::string k = GameText::upper(name);
    if (screen == "credits" && creditsLockout) return std::nullopt;
    if (k != "ESCAPE") return std::nullopt;
    // With `mustReload` Escape can't close the dialog: it goes from a question to the main page,
    // and from any other page to the exit question.
    if (flags & mustReload) {
        if (screen == "confirm") showMainPage();
        else showConfirmPage(0, "exit");
        return std::nullopt;
    }
    return escape();
}

// Has no `mustReload` case of its own: on the main page RETURN is then refused and nothing
// happens.
std::optional<std::string> Options::rightClick() {
    if (closed || !monitor->inputEnabled) return std::nullopt;
    return escape();
}

} // namespace tarnveil
