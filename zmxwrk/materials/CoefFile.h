// The model coefficient file (.MMK) beside the executable: the twelve
// coefficients of the model-glass regression, kept between runs, and a
// comment line saying which catalog glasses they were fitted over, so that
// a start with other catalogs fits again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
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
  Implausible = -10, // the values are numbers, but give model glasses indices no glass has
};

// A CoefWriteResult: -2 when the path is a folder or volume label, or the
// file cannot be written (the old file then stays as it was).
int WriteModelCoefficients(const std::string& path);

// The file's bytes for the current coefficient sets.
std::string ModelCoefficientsText();
// One coefficient line as the file holds it: key (such as "MdK_A:") and the
// four values, each " %20.13le;".
std::string CoefficientLine(std::string_view key, const TModelSet& set);

// A CoefReadResult (source Coefficients; the line that decided a malformed
// file): Read when all twelve values were read and are plausible (they then
// replace MdK_A, MdK_B, MdK_C); otherwise the sets stay.
TResult ReadModelCoefficients(const std::string& path);
TResult ParseModelCoefficients(const std::string& text);

// Whether coefficient sets give model glasses believable indices: every
// value finite, and the correction to nd + t x below 1 in size from 0.4 to
// 0.7 micrometres for slopes t from 0 to 0.1 (fits over real catalogs stay
// below 0.06 there). 1e308 in every term fails, as a NaN would.
bool PlausibleModelSets(const TModelSet& A, const TModelSet& B, const TModelSet& C);

// Which catalog glasses a fit was made over: a digest of what decides the
// fit (every record's formula, coefficients and range, in chain order), with
// the number of records and the catalogs' names for people.
struct TCatalogRecord {
  uint64_t digest = 0;
  size_t glasses = 0;
  std::vector<std::string> catalogs;  // in load order, each once
};
TCatalogRecord RecordCatalogMaterials();

// The comment line that follows the MdK_C line to record it (the reader
// takes it as a comment): "# catalogs 0123456789abcdef: 5812 glasses of
// CDGM, SCHOTT".
std::string CatalogRecordLine(const TCatalogRecord& record);
// The digest a coefficient file's record line gives; nothing without one.
std::optional<uint64_t> RecordedCatalogDigest(const std::string& text);

// The file's bytes for the current sets with the record line, and writing
// them (a CoefWriteResult).
std::string ModelCoefficientsText(const TCatalogRecord& over);
int WriteModelCoefficients(const std::string& path, const TCatalogRecord& over);

// The executable's path with its extension replaced by ".MMK"; empty when
// the executable's path cannot be had or does not name a file.
std::string CoefficientFilePath();

// The coefficient file of both programs: beside the executable when its
// folder may be written, else in the user's data folder (dataFolder, with
// its trailing separator; empty: none), under the executable's name. An
// installed program (in a folder named bin, as /usr/bin or ~/.local/bin, or
// on Windows under %LOCALAPPDATA%\Programs or %ProgramFiles%, where its
// installer puts it) never writes beside itself, even where it may (as
// root, or in a per-user install): the data folder, or no file at all when
// there is none. So an uninstaller leaves the user's coefficient file alone.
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

// Why the start-up fitted.
enum class CoefficientFit {
  None,           // it did not
  Asked,          // /RECALC_COEFFICIENTS
  NoPath,         // there is no coefficient file path
  Unreadable,     // the file could not be read (readResult says why)
  OtherCatalogs,  // the file records other catalogs than those loaded
  Unrecorded,     // the file does not say which catalogs it was fitted over
};

// The coefficient file a start-up uses.
struct TCoefficientFile {
  std::string path;     // empty: none
  bool write = true;    // false: read, but never written (inspections)
  // Named by the user (zmxconv --mmk): a file that does not record its
  // catalogs is taken as it is, and its folder is not made. The default
  // file is the programs' own, fitted again unless it records the catalogs
  // loaded.
  bool chosen = false;
};

struct TCoefficientStart {
  CoefficientSource source = CoefficientSource::BuiltIn;
  CoefficientFit fit = CoefficientFit::None;
  int counted = 0;      // the glasses a fit counted
  int readResult = 0;   // the CoefReadResult of reading the file, when it was read
};

// The start-up decision: with no catalog glass loaded the file is read if
// there is one; otherwise /RECALC_COEFFICIENTS or no path fits (and writes
// when there is a path), and else the file is read, a failed read leading to
// a fit and a new file, as does a file fitted over other catalogs than those
// loaded. A fit is written with the record of the catalogs, the folder of
// the default file made first. The window and the command line both call this.
TCoefficientStart StartModelCoefficients(const TCoefficientFile& file);

// The same for the default file (or none), for callers that need only the source.
// counted, when given, receives the number of glasses a fit counted (0 without a fit).
CoefficientSource ApplyModelCoefficients(const std::string& path, int* counted = nullptr, bool write = true);

}  // namespace zmx
