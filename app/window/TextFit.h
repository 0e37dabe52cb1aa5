// How the labels' texts are laid out in their places, for every renderer
// alike: lines broken between words, never inside one, and the last line
// that fits elided. Widths come from the renderer's own measure of a text
// (UTF-8) in its font.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zmx {

using TMeasure = std::function<int(const std::string& utf8)>;

// The lines of text no wider than width, broken at blanks between words
// and at its own line ends; a word wider than a whole line (a long path)
// is broken after its last separator or hyphen that fits, else after the
// last character that fits. Blanks at a break are dropped.
std::vector<std::string> WrapWords(const std::string& text, int width, const TMeasure& measure);

// text in at most maxLines lines of width: wrapped as WrapWords does, the
// last line ending in "…" where more would be needed; *cut tells whether
// it was.
std::string FitText(const std::string& text, int width, int maxLines, const TMeasure& measure, bool* cut);

}  // namespace zmx
