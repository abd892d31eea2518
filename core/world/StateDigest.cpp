/*
 * Writes the whole game state out as text and hashes that text, so equal texts give equal digests.
 * A header line comes first, then one line for each figure, item, script global, script object and
 * process. The append helpers add to a single growing string, and the public functions wrap or
 * chain them. Script lines appear only while the script machine is still alive. The spelling and
 * order of the fields are part of the result, so changing either changes the digests.
 */
#include "core/world/StateDigest.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/data/Digest.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace StateText {

namespace {

// Goes before each element of a list but not before a value standing alone: a global holding 3
// prints int(3), a list holding 3 prints list([TarnveilCore.ScriptValue.int(3)]).
constexpr const char* debugPrefix = "TarnveilCore.ScriptValue.";

void appendInt(std::string& out, std::int64_t n) { out += std::to_string(n); }

void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

// An absent text becomes a bare dash, so the field keeps its place in the line.
void appendText(std::string& out, const std::optional<std::string>& text) { out += text ? *text : std::string("-"); }

// Declared ahead because the two functions call each other: a list writes its elements through
// appendPlain, which comes back to appendDebugList for a nested list.
void appendPlain(std::string& out, const ScriptValue& value);

void appendDebugList(std::string& out, const std::vector<ScriptValue>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += debugPrefix;
        appendPlain(out, values[i]);
    }
    out += ']';
}

void appendPlain(std::string& out, const ScriptValue& value) {
    switch (value.kind()) {
    case ScriptValue::Kind::Int:
        out += "int(";
        appendInt(out, value.asInt());
        break;
    case ScriptValue::Kind::Str:
        out += "str(";
        out += StateText::quoted(value.str());
        break;
    case ScriptValue::Kind::List:
        out += "list(";
        appendDebugList(out, value.items());
        break;
    }
    out += ')';
}

template <typename Ints>
void appendInts(std::string& out, const Ints& values) {
    out += '[';
    bool first = true;
    for (const auto v : values) {
        if (!first) out += ", ";
        first = false;
        // The cast lets one template serve the step, velocity and generator arrays, whatever
        // integer type they hold.
        appendInt(out, static_cast<std::int64_t>(v));
    }
    out += ']';
}

// A vector of 1, 2.5 and 0 prints SIMD3<Double>(1.0, 2.5, 0.0); an absent one prints a dash.
void appendVector(std::string& out, const std::optional<Vec3>& v) {
    if (!v) {
        out += '-';
        return;
    }
    out += "SIMD3<Double>(";
    out += number((*v)[0]);
    out += ", ";
    out += number((*v)[1]);
    out += ", ";
    out += number((*v)[2]);
    out += ')';
}

void appendFigure(std::string& out, const Figure& f) {
    out += "F ";
    out += f.name;
    out += ' ';
    out += f.type;
    out += ' ';
    appendVector(out, f.pos);
    out += ' ';
    out += number(f.heading);
    out += ' ';
    appendText(out, f.motion);
    for (const std::int64_t n : {f.idx, f.phase}) {
        out += ' ';
        appendInt(out, n);
    }
    for (const bool b : {f.loop, f.combat, f.spar, f.invulnerable, f.hidden, f.gravity, f.bouncy, f.finished, f.frozen,
                         f.falling}) {
        out += ' ';
        appendBool(out, b);
    }
    for (const std::int64_t n : {f.hold, f.vx, f.vy, f.vz}) {
        out += ' ';
        appendInt(out, n);
    }
    out += ' ';
    appendInts(out, f.step);
    out += ' ';
    appendText(out, f.enemy);
    out += '\n';
}

void appendItem(std::string& out, const Item& item) {
    out += "I ";
    out += item.key;
    out += ' ';
    out += item.type;
    out += ' ';
    appendText(out, item.owner);
    out += ' ';
    appendText(out, item.slot);
    out += ' ';
    appendVector(out, item.pos);
    out += ' ';
    appendBool(out, item.hidden);
    out += ' ';
    appendInts(out, item.vel);
    out += '\n';
}

} // namespace

std::string number(double value) {
    // NaN and the infinities leave first, since the steps below expect digits to work on.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero needs its own test because it lies below the lower bound. The upper bound is exclusive:
    // 1e16 itself takes the exponent form.
    const bool plainRange = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto format = plainRange ? std::chars_format::fixed : std::chars_format::scientific;
    // Without a precision argument, to_chars gives the fewest digits that read back as the same
    // double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    if (!plainRange) {
        // The exponent as Python writes it: a sign and at least two digits.
        const auto e = text.find('e');
        // For 2.5e-07 the mantissa is 2.5 and the exponent -07; the sign is taken off, 07 already
        // has two digits, and the parts join again as 2.5e-07.
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        const char sign = exponent[0] == '-' ? '-' : '+';
        if (exponent[0] == '-' || exponent[0] == '+') exponent.erase(0, 1);
        if (exponent.size() < 2) exponent.insert(exponent.begin(), '0');
        return mantissa + "e" + sign + exponent;
    }
    // The fixed form writes 12.0 as 12 and -0.0 as -0, so the ending is added here; 100.5 already
    // has its point.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
        case '\'':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string plain(const ScriptValue& value) {
    std::string out;
    appendPlain(out, value);
    return out;
}

std::string of(const World& world) {
    const auto vm = world.vm.lock();
    std::string out;
    // Only an estimate to save reallocations; a longer text still grows as needed.
    out.reserve(8192 + 256 * (world.figures.size() + world.items.size()));

    const auto rng = world.rng.state();
    out += "frames ";
    appendInt(out, world.frames);
    out += " tick ";
    // Without a script machine the tick reads 0 and the G, O and P lines below are left out.
    appendInt(out, vm ? vm->tick : 0);
    out += " level ";
    out += world.level;
    out += " camera ";
    appendText(out, world.camera);
    out += " player ";
    appendText(out, world.playerName());
    out += " rng ";
    appendInt(out, rng.index);
    out += ' ';
    appendInts(out, rng.mt);
    // The word is written only while god mode is on; otherwise the line holds nothing in its
    // place.
    if (world.godMode()) out += " god";
    out += '\n';

    // The keys come from the same container, so the result of find is used without a test, here
    // and for the items.
    for (const auto& key : world.figures.keys()) appendFigure(out, **world.figures.find(key));
    for (const auto& key : world.items.keys()) appendItem(out, **world.items.find(key));

    if (vm) {
        for (const auto& [name, value] : vm->globals) {
            out += "G ";
            out += name;
            out += ' ';
            appendPlain(out, value);
            out += '\n';
        }
        for (const auto& [name, record] : vm->objects) {
            out += "O ";
            out += name;
            out += ' ';
            appendDebugList(out, record);
            out += '\n';
        }
        for (const auto& p : vm->procs.ordered()) {
            out += "P ";
            appendInt(out, p->handle);
            out += ' ';
            out += p->block ? p->block->name : std::string("-");
            out += ' ';
            appendInt(out, p->pc);
            out += ' ';
            appendInt(out, p->wake);
            out += ' ';
            // Copied because appendDebugList takes a vector.
            appendDebugList(out, std::vector<ScriptValue>(p->locals.begin(), p->locals.end()));
            out += '\n';
        }
    }
    return out;
}

} // namespace StateText

std::string World::stateDigest() const {
    // Converted once over the finished text: ASCII stays as it is, and each byte from 0x80 up
    // becomes two.
    const std::string text = GameText::latin1ToUtf8(StateText::of(*this));
    return Sha256::hex(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace tarnveil
