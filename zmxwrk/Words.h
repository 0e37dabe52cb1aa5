// The words users read: what every result code means (Describe, in
// Result.h) and the texts both front ends show, in UTF-8; files that carry
// Russian text convert it to Windows-1251 where they are written.
#pragma once

#include <cstddef>
#include <string>

#include "zmxwrk/Result.h"

namespace zmx {

// The window's Russian text for a negative result of the lens-file reader,
// or null when the reader has no such code.
const char* ReaderMessage(int code);

// "В системе " n " модельных тел " and the extent text, as the window's
// information line shows it (empty extent text when there are no extents).
std::string InfoLine(size_t bodies, int extentCount, double zmin, double zmax, double rmax);

// The window's final text of a conversion of many files.
std::string ConvertedText(int total);

}  // namespace zmx
