// The window's help (F1): its manual page, packaging/zmx2vestra.1, built
// into the program and shown as text, so that the help and `man zmx2vestra`
// never differ.
#pragma once

#include <string>

namespace zmx {

// A manual page's roff as plain text: sections headed, paragraphs filled
// into one line each, tagged paragraphs (.TP and the page's own .BUTTON
// and .WORDS, with their Russian words) as the tag on its line and the
// text indented under it; fonts, comments and macro definitions left out.
std::string ManualText(const std::string& roff);

// The window's manual page, as ManualText gives it.
std::string WindowManualText();

// The page's roff (generated from packaging/zmx2vestra.1 at build time).
extern const char* const kWindowManualPage;

}  // namespace zmx
