// Reader of ZEMAX lens files: designs (*.zmx) and lens catalogs (*.zmf).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Language.h"
#include "base/SpectralLines.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/materials/CatalogFolder.h"

namespace zmx {

// Results of ReadZmxFile below 1; a positive result is the number of systems kept.
enum class ZmxResult : int {
  CannotOpen = -1,
  Empty = -2,
  NoMemory = -3,
  ShortRead = -4,
  NoSystemMemory = -5,  // specified; never given, since running out of memory is fatal
  NotSequential = -6,
  NonStandardSurface = -7,
  NoSurfaces = -8,
  NoBody = -9,
  // A value that would reach a model is not a finite number (DISZ 1e999, a
  // model glass of nd 1e999, a position beyond the range of doubles).
  NotFinite = -10,
};

inline constexpr size_t kDropTextMax = 60;

// The wavelengths of a design that gives none (micrometres, longest first):
// hydrogen C, helium d, mercury e, hydrogen F, mercury g.
inline constexpr std::array<double, 5> kDefaultWavelengths = kSpectralLines;

// One thing that stands in the way of converting a design: its code, the
// line that says it, and the words, as TDropReason gives its first.
struct TBlocker {
  int code = 0;
  int line = 0;
  std::string text, textRu;
  double asphereDeparture = -1;  // aspheres beyond the tolerance: the first's departures
  TConicFit bestConic = {};
};

// Why one design was dropped: its code and the line that decided it.
struct TDropReason {
  int code = 0;
  int line = 0;
  // the line, cut to 60 characters, trailing blanks removed; or the reason
  // in words where the line alone would not say it (an even asphere, a
  // coordinate break inside glass, surfaces without semi-diameters)
  std::string text;
  // The same reason in Russian where text is in words of ours; empty where
  // text is the file's own line, which reads the same in every language.
  std::string textRu;
  int design = 0;    // the design's place in the file, from 1 (its VERS line, or the first line of a file without one)
  std::string name;  // its NAME when read before it was dropped
  // An even asphere beyond the tolerance: its departure from its base conic
  // and the conic that fits it best (departures below 0 for other reasons).
  double asphereDeparture = -1;
  TConicFit bestConic = {};
  // Every blocker of the design, the reason above first: when the reader
  // was asked for all of them, the design was read to its end for the
  // others (those that can be known with the first in the way); else the
  // reason alone.
  std::vector<TBlocker> blockers = {};

  // The reason as a reader of language reads it (Windows-1251, as text).
  const std::string& TextIn(Language language) const {
    return language == Language::Russian && !textRu.empty() ? textRu : text;
  }
};

// Reads the lens file at path and appends one TZmxSystem per design kept to
// ZmxSystems (the caller has released the previous file's chain). GCAT
// catalogs are looked for in catalogFolder. Returns the number of systems
// kept, or the code of the file's failure or of its last design. dropped,
// when given, receives one reason per design dropped; everyBlocker reads a
// design refused on to its end, for every blocker it has (info tells them).
int ReadZmxFile(const std::string& path, const std::string& catalogFolder,
                std::vector<TDropReason>* dropped = nullptr);
int ReadZmxFile(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped,
                bool everyBlocker = false);

// The same on the file's bytes in memory, with GCAT names resolved by
// catalogs: the result (source Lens) holds the count or the code, and for a
// refused file the line of the last design's reason.
TResult ParseZmx(std::string bytes, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped = nullptr,
                 bool everyBlocker = false);
inline TResult ParseZmx(std::string bytes, const std::string& catalogFolder,
                        std::vector<TDropReason>* dropped = nullptr) {
  return ParseZmx(std::move(bytes), FolderCatalogs(catalogFolder), dropped);
}


}  // namespace zmx
