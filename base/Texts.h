// The user-visible Russian texts, in UTF-8; files that carry Russian text
// convert them to Windows-1251 where they are written.
#pragma once

#include <string>

namespace zmx {

// The text for a negative result of the lens-file reader, or null.
const char* ReaderMessage(int code);

// "В системе " n " модельных тел " and the extent text, as the window's
// information line shows it (empty extent text when there are no extents).
std::string InfoLine(size_t bodies, int extentCount, double zmin, double zmax, double rmax);

// The window's final text of a conversion of many files.
std::string ConvertedText(int total);

}  // namespace zmx
