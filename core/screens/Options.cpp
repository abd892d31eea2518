/*
 * Runs the options dialog on a MonitorScreen of its own. The flags given to open choose a page;
 * the page methods hide the previous contents, show their buttons and replace the list of
 * controls, which hit testing, highlighting and activation then work from. The screen calls back
 * through the hooks set in installHooks, and actions from pressed and released controls wait in a
 * queue until update hands them out. Volumes, subtitles and gamma are working copies of the shared
 * settings.
 */
#include "core/screens/Options.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "core/data/FormatError.hpp"
#include "core/data/GameFolder.hpp"
#include "core/world/Settings.hpp"

namespace tarnveil {

namespace {

using State = MonitorScreen::State;

// These numbers serve both as picture frames and as the states passed to showButton. The two
// selected frames show a toggle that is on; a disabled button takes no highlight.
constexpr std::int64_t normalFrame = 1;
constexpr std::int64_t highlightFrame = 2;
constexpr std::int64_t selectedFrame = 3;
constexpr std::int64_t selectedHighlightFrame = 4;
constexpr std::int64_t disabledFrame = 5;

// A missing or unreadable font gives no value instead of an exception, so the dialog can be built
// without it.
std::optional<CaptionFont> loadCreditsFont(const GameFolder& game) {
    const auto found = game.resolve("DATA/1.FNT");
    if (!found) return std::nullopt;
    try {
        return CaptionFont(readWholeFile(*found));
    } catch (const FormatError&) {
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

} // namespace

// The order matters, because showConfirmPage picks a question by its index: 0 asks about leaving,
// 2 about loading and 5 about saving over a game.
const std::vector<std::string>& Options::questionKeys() {
    static const std::vector<std::string> keys{"QEXITTODOSSTR", "QRETURNTOGAMESTR", "QLOADGAMESTR",
                                               "QNEWGAMESTR",   "QSAVEGAMESTR",     "QSAVEOVERSTR"};
    return keys;
}

// Toggles have an on and an off look that must survive losing the highlight; other buttons simply
// return to the normal frame.
bool Options::isToggle(std::string_view asset) { return asset == "SFXX" || asset == "MSCX" || asset == "SBTX"; }

// Turns a value into one of eleven gauge frames: 0 to 9 give 1, 57 gives 6, 99 gives 10, and 100
// or more give 11.
std::int64_t Options::gauge(std::int64_t value) {
    if (value >= 100) return 11;
    // Division rounds toward zero, so -9 to -1 come out as frame 1 by themselves; lower values
    // would give 0 or less without this line.
    if (value < -9) return 1;
    return value / 10 + 1;
}

Options::Options() : closed(false) {}

// A null settings pointer is replaced by fresh settings, so the rest of the constructor can read
// them unchecked.
Options::Options(const GameFolder& game, std::int64_t difficultyLevel, std::shared_ptr<Settings> shared,
                 ApplyAudio audioCallback, ApplyGamma gammaCallback, SlotUsed slotCallback)
    : settings(shared ? std::move(shared) : std::make_shared<Settings>()) {
    monitor = std::make_shared<MonitorScreen>("OPTS", game);
    // Has to come before the credits are looked up, since the first lookup loads the archive of
    // the language set at that moment.
    monitor->setLanguage(settings->language);
    monitor->translucentKinds = {'X'};
    language = settings->language;
    strings = loadStrings(game, language);
    slotUsed = std::move(slotCallback);
    // Brings any number into the range 0 to 2, one for each of the three difficulty buttons.
    difficultyChoice = std::clamp<std::int64_t>(difficultyLevel, 0, 2);
    applyAudio = std::move(audioCallback);
    applyGamma = std::move(gammaCallback);
    sfx = settings->sound;
    music = settings->music;
    saved = {sfx, music};
    subtitles = settings->subtitles;
    gamma = settings->gamma;
    creditsFont = loadCreditsFont(game);
    const std::string creditsText = monitor->lookupText("CREDITS").value_or("");
    creditsLines = splitCreditLines(Bytes(creditsText.begin(), creditsText.end()));
    installHooks();
}

// The hooks capture the address of this object, so they are valid only while it stays in place; a
// copy or move would leave the screen calling the old one.
void Options::installHooks() {
    // The dialog owns the screen, so the screen's hooks can point back without owning it.
    monitor->pressAction = [this] { return pressControl(); };
    monitor->buttonsProvider = [this] { return activeControlNames(); };
    monitor->hoverOverride = [this] { trackHover(); };
    monitor->releaseAction = [this] { return releaseControl(); };
}

// The flags are tested in a fixed order and the first match decides: defaultFlag together with
// load shows the main page. With no known flag the main page appears as well. lastAction is
// cleared first, so the result holds an action only if showing the page set one.
std::optional<std::string> Options::open(std::int64_t pageFlags) {
    flags = pageFlags;
    closed = false;
    lastAction.reset();
    hovered.reset();
    // Follows the credits flag even when an earlier test wins and another page is shown.
    creditsMode = (pageFlags & credits) != 0;
    resumed = false;
    if (pageFlags & defaultFlag) showMainPage();
    else if (pageFlags & load) showSlotPage("load");
    else if (pageFlags & save) showSlotPage("save");
    else if (pageFlags & credits) showCreditsPage();
    else if (pageFlags & audio) openAudioPage();
    else if (pageFlags & (level | test | newGame | difficulty)) showDifficultyPage();
    else if (pageFlags & exit) showConfirmPage(0, "exit");
    else showMainPage();
    return lastAction;
}

// --- Showing pages ---

std::string Options::text(const std::optional<std::string>& textKey) const {
    // A missing key and an unknown one both give an empty text, which defineButton takes as
    // leaving the button's wording unchanged.
    if (!textKey) return {};
    const auto found = strings.find(*textKey);
    return found == strings.end() ? std::string() : found->second;
}

void Options::showButton(const std::string& asset, std::int64_t state, const std::optional<std::string>& textKey) {
    // No default highlight once the player has moved the mouse, nor while a page is drawn again.
    if (state == highlightFrame && (monitor->mouseMoved || redraw)) state = normalFrame;
    const auto e = monitor->element(asset);
    if (e) {
        e->active = true;
        e->frame = state;
        e->state = MonitorScreen::Element::stateFromRaw(state).value_or(State::normal);
    }
    // defineButton expects script numbers, which lie one above the State values, so the added 1 is
    // taken off again there: frame 5 is passed as 6 and ends as value 5.
    monitor->defineButton(asset, text(textKey), state + 1, isToggle(asset) ? 1 : 0);
    // Only the page's default button goes on from here, to take the focus and draw the pointer to
    // itself.
    if (state != highlightFrame) return;
    monitor->focus = asset;
    monitor->glide.reset();
    // In any other pointer state the button still gets the focus, but the pointer is left where it
    // is.
    if (monitor->pointerState != 0) return;
    MonitorScreen::Point centre{0, 0};
    if (e) centre = {e->x + e->width / 2, e->y + e->height / 2};
    // The same limits as in pointerMove, so a button at the edge cannot put the pointer where the
    // mouse could not.
    centre = {std::clamp<std::int64_t>(centre.x, 0, 319), std::clamp<std::int64_t>(centre.y, 14, 199)};
    monitor->pointer = centre;
    monitor->mouseWarp = centre;
}

void Options::showElements(const std::vector<std::string>& names) {
    for (const std::string& name : names) monitor->setFrame(name, 1);
}

// The highlight is worked out from the controls, so they must be replaced first; otherwise the
// focus could land on a button of the previous page.
void Options::setControls(std::vector<Control> list) {
    controls = std::move(list);
    refreshHighlight();
}

// Must run before a page sets its own name, because screen still has to tell here which page is
// being left.
void Options::beginPage() {
    // Play goes on behind the credits only; any other page holds the game again.
    if (screen == "credits") resumed = false;
    monitor->hideAll();
    monitor->setFrame("FRMA", 1);
}

void Options::showMainPage() {
    beginPage();
    showButton("EXTX", highlightFrame, "EXITSTR");
    showButton("CRDX", normalFrame, "CREDITSSTR");
    showButton("LODX", normalFrame, "LOADSTR");
    showButton("AUDX", normalFrame, "AUDIOSTR");
    showButton("GMAX", normalFrame, "GAMMACORRECTIONSTR");
    // Saving is barred by either flag, returning to the game only by mustReload. Both buttons stay
    // visible in their disabled frame.
    showButton("SAVX", (flags & (mustReload | noSave)) ? disabledFrame : normalFrame, "SAVESTR");
    showButton("RETX", (flags & mustReload) ? disabledFrame : normalFrame, "GAMESTR");
    setControls({{"EXTX", "EXIT"},
                 {"CRDX", "CREDITS"},
                 {"LODX", "LOAD"},
                 {"SAVX", "SAVE"},
                 {"AUDX", "AUDIO"},
                 {"GMAX", "GAMMA"},
                 {"RETX", "RETURN"}});
    screen = "main";
}

void Options::showDifficultyPage() {
    beginPage();
    showButton("EZYX", normalFrame, "LEVELEASYSTR");
    showButton("MEDX", normalFrame, "LEVELMEDSTR");
    showButton("HRDX", normalFrame, "LEVELHARDSTR");
    setControls({{"EZYX", "EASY"}, {"MEDX", "MEDIUM"}, {"HRDX", "HARD"}});
    screen = "difficulty";
}

// Takes the values from the settings again, so changes left over from an earlier visit do not show
// up, and remembers the volumes as they were on entry. showAudioPage alone draws the working
// values as they stand.
void Options::openAudioPage() {
    sfx = settings ? settings->sound : sfx;
    music = settings ? settings->music : music;
    saved = {sfx, music};
    subtitles = settings ? settings->subtitles : subtitles;
    showAudioPage(false);
}

void Options::showAudioPage(bool again) {
    // Set before any button is shown, so that on a redraw the OK button does not pull the pointer
    // away from the control the player is using. It is cleared at the end, or later pages would
    // lose their default highlight.
    redraw = again;
    beginPage();
    // Any volume other than 0 shows the toggle as on.
    showButton("SFXX", sfx != 0 ? selectedFrame : normalFrame, "SFXSTR");
    showButton("SFPX", normalFrame, std::nullopt);
    showButton("SFMX", normalFrame, std::nullopt);
    showButton("MSCX", music != 0 ? selectedFrame : normalFrame, "MUSICSTR");
    showButton("MSPX", normalFrame, std::nullopt);
    showButton("MSMX", normalFrame, std::nullopt);
    showButton("SBTX", subtitles ? selectedFrame : normalFrame, std::nullopt);
    showButton("AOKX", highlightFrame, "OKSTR");
    showButton("ACAX", normalFrame, "CANCELSTR");
    monitor->setGauge("SFXQ", gauge(sfx));
    monitor->setGauge("MSCQ", gauge(music));
    setControls({{"SFXX", "SFX"},
                 {"MSCX", "MUSIC"},
                 {"SBTX", "SUBTITLES"},
                 {"SFPX", "SFX+"},
                 {"SFMX", "SFX-"},
                 {"MSPX", "MUSIC+"},
                 {"MSMX", "MUSIC-"},
                 {"AOKX", "OK"},
                 {"ACAX", "CANCEL"}});
    screen = "audio";
    redraw = false;
}

void Options::showGammaPage(bool again) {
    // Works as on the audio page: a redraw after a change must not move the pointer to OK.
    redraw = again;
    beginPage();
    showButton("GMPX", normalFrame, std::nullopt);
    showButton("GMMX", normalFrame, std::nullopt);
    monitor->setGauge("GMAQ", gauge(gamma));
    showButton("AOKX", highlightFrame, "OKSTR");
    showButton("ACAX", normalFrame, "CANCELSTR");
    setControls({{"GMPX", "GAMMA+"}, {"GMMX", "GAMMA-"}, {"AOKX", "OK"}, {"ACAX", "CANCEL"}});
    screen = "gamma";
    redraw = false;
}

// Shows one question with YES and NO and keeps the action it concerns in confirmAction. An index
// beyond the list of questions makes at() throw.
void Options::showConfirmPage(std::size_t question, const std::string& action) {
    beginPage();
    confirmAction = action;
    showElements({"QSTY"});
    monitor->defineText("QSTL", text(questionKeys().at(question)), 0);
    if (question == 2 || question == 5) monitor->setFrame("SELG", 15);
    showButton("YESX", highlightFrame, "YESSTR");
    showButton("NOOX", normalFrame, "NOSTR");
    setControls({{"YESX", "YES"}, {"NOOX", "NO"}});
    screen = "confirm";
}

// Does not go through beginPage, which would draw the dialog's frame. The controls are cleared so
// that no button of the previous page can be hit, and the callback comes last, when the page's
// state is complete.
void Options::showCreditsPage() {
    monitor->hideAll();
    creditsMode = true;
    creditsPos = 0;
    creditsState = 0;
    creditsLockout = true;
    controls.clear();
    screen = "credits";
    if (onCreditsPage) onCreditsPage();
}

// One page for both loading and saving; the mode also becomes the page name in screen. The button
// for a new game is offered only when loading.
void Options::showSlotPage(const std::string& mode) {
    beginPage();
    const bool loading = mode == "load";
    showElements({"LLFX", "LRTX"});
    showButton("LOKX", normalFrame, loading ? "LOADSTR" : "SAVESTR");
    showButton("LCAX", normalFrame, "CANCELSTR");
    if (loading) showButton("LNWX", normalFrame, "NEWSTR");
    monitor->setFrame("SELG", slot);
    std::vector<Control> list;
    // Nine slot buttons, named from the digit: '1' gives the element SE1X with the meaning SLOT1.
    for (char d = '1'; d <= '9'; ++d) {
        const std::string asset = std::string("SE") + d + "X";
        monitor->setFrame(asset, 1);
        list.push_back({asset, std::string("SLOT") + d});
    }
    list.insert(list.end(), {{"LLFX", "LEFT"}, {"LRTX", "RIGHT"}, {"LOKX", "OK"}, {"LCAX", "CANCEL"}});
    if (loading) list.push_back({"LNWX", "NEW"});
    // Assigned directly, without setControls, so the highlight is not worked out until the pointer
    // is next tracked.
    controls = std::move(list);
    screen = mode;
}

// Decides where the dialog goes after an action: back to the main page if it was opened there, to
// the exit question if a game must be loaded first, and otherwise it closes. The action is
// returned and also kept in lastAction.
std::optional<std::string> Options::finish(const std::string& action) {
    if (flags & defaultFlag) showMainPage();
    else if (flags & mustReload) showConfirmPage(0, "exit");
    else closed = true;
    lastAction = action;
    return action;
}

// --- Highlight and pointer ---

void Options::unhighlight(const std::string& asset) {
    const auto e = monitor->element(asset);
    if (!e) return;
    const bool toggle = isToggle(asset);
    // Frame 2 becomes 1, and 4 becomes 3 for a toggle but 1 for other buttons. A toggle in any
    // other frame keeps it, while other buttons go to 1, disabled ones included, which is why
    // refreshHighlight passes only enabled buttons.
    std::int64_t frame = e->frame;
    if (frame == highlightFrame) frame = normalFrame;
    else if (frame == selectedHighlightFrame) frame = toggle ? selectedFrame : normalFrame;
    else if (!toggle) frame = normalFrame;
    monitor->setFrameAndState(asset, frame);
}

// Lights the button under the pointer and darkens the others. With the pointer on none of them,
// the focus stays on a visible button but that button loses its highlight.
void Options::refreshHighlight() {
    if (closed) return;
    std::vector<std::string> visible;
    for (const Control& c : controls) {
        const auto e = monitor->element(c.asset);
        if (e && e->active && e->frame != 0 && e->frame != disabledFrame) visible.push_back(c.asset);
    }
    if (visible.empty()) return;
    const std::string focus = monitor->focus.value_or("");
    // After this line the focus is sure to name a button of this page, so it can be dereferenced
    // below.
    if (std::find(visible.begin(), visible.end(), focus) == visible.end()) monitor->focus = visible.front();
    unhighlight(*monitor->focus);
    const auto hit = std::find_if(visible.begin(), visible.end(), [this](const std::string& asset) {
        const auto e = monitor->element(asset);
        return e->active && e->hitTest(monitor->pointer.x, monitor->pointer.y);
    });
    if (hit == visible.end()) return;
    for (const std::string& asset : visible) unhighlight(asset);
    const auto e = monitor->element(*hit);
    // A toggle that is on must go to frame 4 and not 2, or it would look switched off while
    // highlighted.
    const bool selectedToggle = isToggle(*hit) && (e->frame == selectedFrame || e->frame == selectedHighlightFrame);
    monitor->setFrameAndState(*hit, selectedToggle ? selectedHighlightFrame : highlightFrame);
    monitor->focus = *hit;
}

// Searches from the end of the list, so where controls overlap the one listed last wins.
std::optional<std::string> Options::controlAt(std::int64_t x, std::int64_t y) const {
    for (auto c = controls.rbegin(); c != controls.rend(); ++c) {
        const auto e = monitor->element(c->asset);
        if (e && e->active && e->hitTest(x, y)) return c->asset;
    }
    return std::nullopt;
}

// Only notes the control under the pointer; nothing is activated until the release. The result
// tells whether a control was hit.
bool Options::pressControl() {
    pressedControl = closed ? std::nullopt : controlAt(monitor->pointer.x, monitor->pointer.y);
    return pressedControl.has_value();
}

bool Options::releaseControl() {
    // Taking the value out also clears it, so one press can lead to one activation at most.
    const std::optional<std::string> pressed = std::exchange(pressedControl, std::nullopt);
    // The release has to fall on the control that was pressed; sliding off it before letting go
    // cancels the press.
    if (!pressed || closed || controlAt(monitor->pointer.x, monitor->pointer.y) != pressed) return false;
    const auto c = std::find_if(controls.begin(), controls.end(), [&](const Control& k) { return k.asset == *pressed; });
    if (c == controls.end()) return false;
    const std::string semantic = c->semantic; // the activation may change the page and its controls
    const auto action = activate(semantic);
    if (!action) return false;
    // Kept for the next update, since the hook itself can only report true or false.
    queued.push_back(*action);
    return true;
}

void Options::trackHover() {
    hovered = closed ? std::nullopt : controlAt(monitor->pointer.x, monitor->pointer.y);
    refreshHighlight();
}

std::vector<std::string> Options::activeControlNames() const {
    std::vector<std::string> names;
    for (const Control& c : controls) {
        const auto e = monitor->element(c.asset);
        if (e && e->active) names.push_back(c.asset);
    }
    return names;
}

// With input disabled nothing moves and the control found earlier is returned. Otherwise
// mouseMoved is set, which stops later pages from forcing their default highlight on the player.
std::optional<std::string> Options::pointerMove(std::int64_t x, std::int64_t y) {
    if (monitor->inputEnabled) {
        monitor->mouseMoved = true;
        monitor->glide.reset();
        if (monitor->pointerState == 0) {
            monitor->pointer = {std::clamp<std::int64_t>(x, 0, 319), std::clamp<std::int64_t>(y, 14, 199)};
            trackHover();
        }
    }
    return hovered;
}

// Moves the pointer and activates the control there at once, returning its action directly instead
// of through the queue that releaseControl fills.
std::optional<std::string> Options::click(std::int64_t x, std::int64_t y) {
    const auto h = pointerMove(x, y);
    if (!h) return std::nullopt;
    const auto c = std::find_if(controls.begin(), controls.end(), [&](const Control& k) { return k.asset == *h; });
    if (c == controls.end()) return std::nullopt;
    const std::string semantic = c->semantic;
    return activate(semantic);
}

bool Options::mouseDown() { return monitor->mouseDown(); }

void Options::mouseUp() { monitor->mouseUp(); }

std::vector<std::string> Options::update() {
    monitor->update();
    if (screen == "credits" && !closed) stepCredits();
    // Hands over the waiting actions and empties the queue in one step, so each is delivered once.
    return std::exchange(queued, {});
}

void Options::render(Framebuffer& into, const Framebuffer* underlay) { monitor->render(into, underlay); }

void Options::render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay, const HiResFrame* underlayHi) {
    monitor->render(into, pack, underlay, underlayHi);
}

} // namespace tarnveil
