/*
 * Carries out the two script statements that change textures. Neither draws: animate leaves an
 * entry in the animation table of a figure or item, and applyTexture leaves decals on a figure,
 * both keyed by upper-case texture name. Each checks the texture against the object's mesh first,
 * so a statement for a texture the mesh lacks changes no state. animate drops such a statement
 * silently, while applyTexture warns through the world.
 */
#include "core/render/TextureStatements.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/render/TextureAnimation.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Counted on the texture clock, which runs at two per tick, so 15 is seven and a half ticks.
constexpr std::int64_t kDefaultPeriod = 15;
// Tested for equality, not as a bit: RESET with INCREMENT gives 17 and does not rewind the frame,
// while RESET with LOOP is still 16.
constexpr std::int64_t kResetAlone = 16;

struct ModeWord {
    std::string_view word;
    std::int64_t value;
};
// The values of all words in a statement are OR-ed together. FREEZE and LOOP add nothing, and
// INCREMENT with DECREMENT gives the same 3 as RANDOM.
constexpr std::array<ModeWord, 9> kModeWords{{{"FREEZE", 0},
                                              {"INCREMENT", 1},
                                              {"DECREMENT", 2},
                                              {"RANDOM", 3},
                                              {"LOOP", 0},
                                              {"YOYO", 4},
                                              {"TO_LIMIT", 8},
                                              {"RESET", 16},
                                              {"ONCE", 32}}};

std::int64_t modeValue(const std::string& word) {
    const std::string upper = GameText::upper(word);
    for (const ModeWord& m : kModeWords)
        if (m.word == upper) return m.value;
    // An unknown word counts as 0 and so leaves the mode as the other words make it.
    return 0;
}

constexpr std::array<std::string_view, 4> kDecalModes{"DRAW", "DRAWONLY", "RESTORE", "CLEAR"};

} // namespace

void animate(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    if (args.size() < 2 || !args[1].isStr()) return;
    const World::ProcessObject object = world.resolveProcessObject(process, args[0]);
    const EORMesh* mesh = nullptr;
    std::map<std::string, TextureAnim>* table = nullptr;
    if (object.figure) {
        if (object.figure->assets) mesh = &object.figure->assets->assets.mesh;
        table = &object.figure->anim;
    } else if (object.item) {
        mesh = itemMesh(world, object.item->type);
        table = &object.item->anim;
    }
    // Also ends the call when the object is neither figure nor item. Past this point table is set,
    // because mesh only gets a value in branches that set both.
    if (!mesh) return;

    const std::string key = textureAnimKey(args[1].str());
    const std::vector<Bytes>* frames = nullptr;
    for (const auto& [index, textureFrames] : mesh->frames) {
        // The frame lists are keyed by texture index; one outside the texture list is skipped
        // before it is used as a subscript.
        if (index < 0 || static_cast<std::size_t>(index) >= mesh->textures.size()) continue;
        if (GameText::upper(mesh->textures[static_cast<std::size_t>(index)].name) == key) {
            frames = &textureFrames;
            break;
        }
    }
    if (!frames || frames->empty()) return;

    std::int64_t mode = 0;
    std::optional<std::int64_t> firstNumber;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Words and numbers may come in any order, and only the first integer counts: "INCREMENT",
        // 5, "YOYO", 9 gives mode 5 (1 | 4) and period 5.
        if (args[i].isStr()) mode |= modeValue(args[i].str());
        else if (args[i].isInt() && !firstNumber) firstNumber = args[i].asInt();
    }
    const std::int64_t period = firstNumber && *firstNumber >= 1 ? *firstNumber : kDefaultPeriod;

    TextureAnim entry;
    // A texture already in the table goes on from its current frame under the new mode; a new one
    // takes its frame count from the mesh.
    if (const auto existing = table->find(key); existing != table->end()) {
        entry.frame = existing->second.frame;
        entry.n = existing->second.n;
    } else {
        entry.n = static_cast<std::int64_t>(frames->size());
    }
    if (mode == kResetAlone) entry.frame = 0;
    entry.mode = mode;
    entry.period = period;
    // The first change is due one full period from now. Saturating keeps a huge period far in the
    // future, where a wrapped sum would be due at once.
    entry.next = saturatingAdd(textureClock(world), period);
    (*table)[key] = entry;
}

void applyTexture(World& world, const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args) {
    if (!figure) return;
    std::vector<std::string> words;
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].isStr()) words.push_back(args[i].str());
        else if (args[i].isInt()) numbers.push_back(args[i].asInt());
    }
    const std::string mode = words.empty() ? std::string() : GameText::upper(words[0]);
    const std::string target = words.size() < 2 ? std::string() : GameText::upper(words[1]);
    if (std::find(kDecalModes.begin(), kDecalModes.end(), mode) == kDecalModes.end()) {
        world.warnOnce("APPLY " + mode + ": unknown mode");
        return;
    }

    std::vector<std::string> names;
    // A figure without assets has no names, so even "ALL" ends in the warning below.
    if (figure->assets)
        for (const EORTexture& t : figure->assets->assets.mesh.textures) names.push_back(GameText::upper(t.name));
    std::vector<std::string> targets;
    if (target == "ALL") targets = names;
    else if (std::find(names.begin(), names.end(), target) != names.end()) targets = {target};
    if (targets.empty()) {
        world.warnOnce("APPLY " + figure->name + " " + target + ": no such texture");
        return;
    }

    for (const std::string& t : targets) {
        if (mode == "RESTORE") {
            figure->decals.erase(t);
        } else if (words.size() < 3) {
            // With only a mode and a target, CLEAR stores a decal without number or prefix, while
            // DRAW and DRAWONLY remove the decal just as RESTORE does.
            if (mode == "CLEAR") figure->decals[t] = Decal{"CLEAR", std::nullopt, std::nullopt};
            else figure->decals.erase(t);
        } else {
            // The fourth word overrides the prefix; otherwise it is the first three letters of the
            // figure's type, "KNI" for "KNIGHT". Of the third word only its presence matters here.
            const std::string prefix =
                words.size() >= 4 ? GameText::upper(words[3]) : GameText::upper(figure->type.substr(0, 3));
            figure->decals[t] = Decal{mode, numbers.empty() ? 0 : numbers.front(), prefix};
        }
    }
}

} // namespace tarnveil
