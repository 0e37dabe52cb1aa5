// The model coefficient file (.MMK) beside the executable: the twelve
// coefficients of the model-glass regression, kept between runs.
#pragma once

#include <string>
#include <string_view>

#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

enum class CoefWriteResult : int { Written = 0, NoPath = -1, CannotWrite = -2 };
enum class CoefReadResult : int {
  Read = 0,
  NoPath = -1,
  CannotOpen = -2,
  Empty = -3,
  NoMemory = -4,
  ShortRead = -5,
  Malformed = -6,    // a coefficient line missing or malformed, or a line after MdK_C
  OtherModel = -7,   // a Model: line names another model
  UnknownLine = -8,  // a line before the coefficients is neither Model: nor Use Polynom
  Truncated = -9,    // the file ends before the MdK_C line
};

// A CoefWriteResult: -2 when the path is a folder or volume label, or the
// file cannot be written (the old file then stays as it was).
int WriteModelCoefficients(const std::string& path);

// The file's bytes for the current coefficient sets.
std::string ModelCoefficientsText();
// One coefficient line as the file holds it: key (such as "MdK_A:") and the
// four values, each " %20.13le;".
std::string CoefficientLine(std::string_view key, const TModelSet& set);

// A CoefReadResult: Read when all twelve values were read (they then replace
// MdK_A, MdK_B, MdK_C); otherwise the sets stay.
int ReadModelCoefficients(const std::string& path);
int ParseModelCoefficients(const std::string& text);

// The executable's path with its extension replaced by ".MMK"; empty when
// the executable's path cannot be had or does not name a file.
std::string CoefficientFilePath();

// The coefficient file of the command line: beside the executable when its
// folder may be written, else in the user's data folder (dataFolder, with
// its trailing separator; empty: none), under the executable's name.
std::string DefaultCoefficientPath(const std::string& dataFolder);

// True when text may be a coefficient file, even a damaged one: empty, or
// its first line that is no comment begins with "Model:", "Use Polynom" or
// "MdK_". A file that is not one (a lens file given by mistake) must never
// be replaced by a coefficient file.
bool LooksLikeCoefficientFile(const std::string& text);

// What the start-up decision did.
enum class CoefficientSource {
  BuiltIn,           // no catalog glass and no readable file: the built-in sets
  File,              // read from the coefficient file
  Fitted,            // fitted; there is no coefficient file path
  FittedAndWritten,  // fitted and written to the coefficient file
  FittedNotWritten,  // fitted; writing the coefficient file failed
};

// The start-up decision: with no catalog glass loaded the file is read if
// there is one; otherwise /RECALC_COEFFICIENTS or no path fits (and writes
// when there is a path), and else the file is read, a failed read leading to
// a fit and a new file. The window and the command line both call this.
// counted, when given, receives the number of glasses a fit counted (0 without a fit).
// With write false the file is read but never written (inspections).
CoefficientSource ApplyModelCoefficients(const std::string& path, int* counted = nullptr, bool write = true);

}  // namespace zmx
