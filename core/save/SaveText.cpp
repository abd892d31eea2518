/*
 * Classifies characters by plain comparisons, so the answers do not depend on the locale.
 */
#include "core/save/SaveText.hpp"

namespace tarnveil::SaveText {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace tarnveil::SaveText
