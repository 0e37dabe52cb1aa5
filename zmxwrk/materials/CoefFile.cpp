/*
 * Keeps the twelve coefficients of the model-glass regression in a text file between runs, and
 * decides at start-up whether they may be used with the loaded catalogs. StartModelCoefficients
 * digests CatalogMaterials, reads the file and compares the digest with the one on the file's
 * record line; when they differ it fits again and, if allowed, writes the file. Reading and
 * fitting both replace the shared sets MdK_A, MdK_B and MdK_C, which the writer then prints. The
 * catalogs must therefore be loaded before the start-up call, and the written text and the parser
 * must change together.
 */
#include "zmxwrk/materials/CoefFile.h"

#include <cmath>
#include <cstring>

#include "base/CText.h"
#include "base/FsPath.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"
#include "zmxwrk/Result.h"

namespace zmx {

namespace {

constexpr std::string_view kKeyGaps = " \t:=,;";

// It begins with '#', so ParseModelCoefficients skips the record line as a comment while
// RecordedCatalogDigest finds it.
constexpr std::string_view kRecordKey = "# catalogs ";

// 64-bit FNV-1a, fed little-endian whatever the machine, so that one
// catalog folder gives one digest on every platform.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  // Hashes the bits and not a printed value, so the smallest change of a coefficient changes the
  // digest, and 0.0 and -0.0 count as different.
  void Add(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Add(bits);
  }
};

int ReadCoefficientText(const std::string& path, std::string& text) {
  if (path.empty()) return int(CoefReadResult::NoPath);
  switch (Sys().ReadWholeFile(path, text)) {
    case ReadStatus::Ok: return int(CoefReadResult::Read);
    case ReadStatus::CannotOpen: return int(CoefReadResult::CannotOpen);
    case ReadStatus::Empty: return int(CoefReadResult::Empty);
    case ReadStatus::NoMemory: return int(CoefReadResult::NoMemory);
    case ReadStatus::ShortRead: return int(CoefReadResult::ShortRead);
  }
  return int(CoefReadResult::CannotOpen);
}

bool IsHex(char c) { return IsDigit(c) || (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'F'); }

}  // namespace

// Thirteen decimals make 14 significant digits, so a value read back can differ from the fitted
// one in its last bits.
std::string CoefficientLine(std::string_view key, const TModelSet& set) {
  std::string s(key);
  for (double x : set) s += " " + FormatE(x, 20, 13) + ";";
  return s;
}

// ParseModelCoefficients checks for these two opening lines and for the keys in the order A, B, C;
// a change here needs the same change there.
std::string ModelCoefficientsText() {
  return "Model: Inversion Range 4\r\nUse Polynom Range 2\r\n" + CoefficientLine("MdK_A:", MdK_A) + "\r\n" +
         CoefficientLine("MdK_B:", MdK_B) + "\r\n" + CoefficientLine("MdK_C:", MdK_C) + "\r\n";
}

namespace {
// The coefficient file replaced safely, after what a run killed while
// writing it left beside it is gone.
int WriteCoefficientText(const std::string& path, const std::string& text) {
  if (path.empty()) return int(CoefWriteResult::NoPath);
  RemoveStaleTemporaries(std::string(FolderOf(path)));
  return int(ReplaceTarget(path, text).Failed() ? CoefWriteResult::CannotWrite : CoefWriteResult::Written);
}
}  // namespace

int WriteModelCoefficients(const std::string& path) { return WriteCoefficientText(path, ModelCoefficientsText()); }

// Walks the states Head, A, B, C, Done. The "Use Polynom" line leads out of Head, and each
// complete coefficient line leads one state on. The values gather in local sets, so a file that
// fails at any point leaves the shared ones alone.
TResult ParseModelCoefficients(const std::string& text) {
  enum State { Head, A, B, C, Done } state = Head;
  TModelSet sets[3];
  CoefReadResult failure = CoefReadResult::Read;
  int at = 0;  // the line that decided a failure
  ForEachLine(text, [&](std::string_view line, int number) {
    // The walk stops at the first failure, so this ends up as the line that caused it.
    at = number;
    if (line.empty() || IsOneOf(line[0], "#/-")) return true;  // comments stand anywhere
    switch (state) {
      case Head:
        if (StartsWithNoCase(line, "Model:")) {
          // 6 is the length of "Model:". The line itself is optional, but when present it must
          // name this model.
          size_t p = SkipSet(line, 6, kKeyGaps);
          if (!StartsWithNoCase(line.substr(p), "Inversion Range 4")) failure = CoefReadResult::OtherModel;
        } else if (StartsWithNoCase(line, "Use Polynom")) {
          state = A;
        } else {
          failure = CoefReadResult::UnknownLine;
        }
        break;
      case A:
      case B:
      case C: {
        static const char* const kKeys[] = {"MdK_A", "MdK_B", "MdK_C"};
        int k = int(state) - int(A);
        // Assumed until four numbers are in, so that the early returns below report it; a complete
        // line sets it back to Read.
        failure = CoefReadResult::Malformed;
        if (!StartsWithNoCase(line, kKeys[k])) return false;
        // 5 is the length of the key without its colon, which kKeyGaps then skips.
        size_t p = SkipSet(line, 5, kKeyGaps);
        int n = 0;
        while (n < 4 && p < line.size()) {
          double v;
          size_t q = ReadDouble(line, p, v);
          if (q == p) return false;
          sets[k][size_t(n++)] = v;
          p = SkipSet(line, q, " \t,;");
        }
        if (n < 4) return false;
        failure = CoefReadResult::Read;
        state = State(int(state) + 1);
        break;
      }
      case Done:
        // Comments were passed over above, so the record line may follow the MdK_C line but other
        // text may not.
        failure = CoefReadResult::Malformed;
        break;
    }
    return failure == CoefReadResult::Read;
  });
  if (failure != CoefReadResult::Read) return {ResultSource::Coefficients, int(failure), at};
  // No single line is at fault here, so none is given.
  if (state != Done) return {ResultSource::Coefficients, int(CoefReadResult::Truncated)};
  // Must come before the sets are replaced: a file can be well formed and still hold useless
  // values.
  if (!PlausibleModelSets(sets[0], sets[1], sets[2])) return {ResultSource::Coefficients, int(CoefReadResult::Implausible)};
  MdK_A = sets[0];
  MdK_B = sets[1];
  MdK_C = sets[2];
  return {ResultSource::Coefficients, int(CoefReadResult::Read)};
}

TResult ReadModelCoefficients(const std::string& path) {
  std::string text;
  int r = ReadCoefficientText(path, text);
  return r != 0 ? TResult{ResultSource::Coefficients, r} : ParseModelCoefficients(text);
}

bool PlausibleModelSets(const TModelSet& A, const TModelSet& B, const TModelSet& C) {
  for (const TModelSet* set : {&A, &B, &C})
    for (double v : *set)
      if (!std::isfinite(v)) return false;
  // Tries 11 slopes at 13 wavelengths, 143 points in all.
  for (int i = 0; i <= 10; ++i) {
    const double t = 0.01 * i;
    for (int j = 0; j <= 12; ++j) {
      // The wavelength falls from 0.7 at j = 0 to 0.7 - 0.025 * 12 = 0.4 at j = 12; x is its
      // reciprocal less that of the reference wavelength.
      const double x = 1 / (0.7 - 0.025 * j) - kInvLambdaD;
      // Written as a negated "less than" so that a NaN, which huge finite coefficients can produce
      // when infinities cancel, is refused too.
      if (!(std::fabs(ModelPolynomial(x, t, A, B, C)) < 1)) return false;
    }
  }
  return true;
}

// The digest depends on the order of the chain, so the same catalogs loaded in another order count
// as others. Glass and catalog names stay out of it: renaming a catalog file without changing the
// load order keeps the digest.
TCatalogRecord RecordCatalogMaterials() {
  TCatalogRecord r;
  Digest d;
  for (const TMaterial* m = CatalogMaterials; m; m = m->FNext) {
    // The cast through uint32_t widens the formula without its sign.
    d.Add(uint64_t(uint32_t(m->FFormula)));
    for (double c : m->FCoef) d.Add(c);
    d.Add(m->FLambdaMin);
    d.Add(m->FLambdaMax);
    ++r.glasses;
    bool seen = false;
    for (const std::string& c : r.catalogs) seen = seen || c == m->FCatalog;
    if (!seen) r.catalogs.push_back(m->FCatalog);
  }
  d.Add(uint64_t(r.glasses));
  r.digest = d.h;
  return r;
}

std::string CatalogRecordLine(const TCatalogRecord& r) {
  static const char kHex[] = "0123456789abcdef";
  std::string line(kRecordKey);
  // Highest digit first and always 16 digits, as RecordedCatalogDigest expects: a digest of 31 is
  // written as fourteen zeros and "1f".
  for (int k = 15; k >= 0; --k) line += kHex[(r.digest >> (4 * k)) & 15];
  line += ": " + std::to_string(r.glasses) + (r.glasses == 1 ? " glass" : " glasses");
  for (size_t k = 0; k < r.catalogs.size(); ++k) line += (k == 0 ? " of " : ", ") + r.catalogs[k];
  return line;
}

// The first well-formed record line wins; one with a bad digit or without the colon is passed over
// as an ordinary comment.
std::optional<uint64_t> RecordedCatalogDigest(const std::string& text) {
  std::optional<uint64_t> found;
  ForEachLine(text, [&](std::string_view line, int) {
    // 17 is the 16 digits and the colon, so the fixed positions read below exist.
    if (!StartsWithNoCase(line, kRecordKey) || line.size() < kRecordKey.size() + 17) return true;
    std::string_view hex = line.substr(kRecordKey.size(), 16);
    uint64_t v = 0;
    for (char c : hex) {
      if (!IsHex(c)) return true;
      // Each digit moves the value up four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
      v = v << 4 | uint64_t(IsDigit(c) ? c - '0' : AsciiUpper(c) - 'A' + 10);
    }
    if (line[kRecordKey.size() + 16] != ':') return true;
    found = v;
    return false;
  });
  return found;
}

std::string ModelCoefficientsText(const TCatalogRecord& over) {
  return ModelCoefficientsText() + CatalogRecordLine(over) + "\r\n";
}

int WriteModelCoefficients(const std::string& path, const TCatalogRecord& over) {
  return WriteCoefficientText(path, ModelCoefficientsText(over));
}

std::string CoefficientFilePath() {
  std::string exe = Sys().ExecutablePath();
  if (exe.empty() || !FileExists(exe)) return {};
  PathParts p = SplitPath(exe);
  p.ext = ".MMK";
  return JoinPath(p);
}

namespace {

// Whether folder is inside one of the folders Windows installs programs in:
// %LOCALAPPDATA%\Programs (a per-user install), %ProgramFiles% and the
// 32-bit one. Unset variables name no folder (so never on POSIX).
bool InWindowsProgramFolder(std::string_view folder) {
  std::string local = EnvironmentValue("LOCALAPPDATA");
  if (!local.empty()) {
    AddTrailingSeparator(local, "\\");
    local += "Programs";
  }
  for (std::string root : {local, EnvironmentValue("ProgramFiles"), EnvironmentValue("ProgramFiles(x86)")}) {
    if (root.empty()) continue;
    // With the separator at its end, a root "C:\Program Files" does not match a folder "C:\Program
    // Files Extra".
    AddTrailingSeparator(root, "\\");
    // The root folder itself is not inside, and folder[i] below stays within its length.
    if (folder.size() <= root.size()) continue;
    bool inside = true;  // a prefix, either separator standing for the other
    for (size_t i = 0; i < root.size() && inside; ++i)
      inside = IsPathSeparator(root[i]) ? IsPathSeparator(folder[i]) : EqualsNoCase(root.substr(i, 1), folder.substr(i, 1));
    if (inside) return true;
  }
  return false;
}

}  // namespace

std::string DefaultCoefficientPath(const std::string& dataFolder) {
  std::string beside = CoefficientFilePath();
  if (beside.empty()) return beside;
  std::string_view folder = FolderOf(beside);
  // Without the trailing separator FileNameOf gives the folder's own name: "/usr/bin/" becomes
  // "/usr/bin", and that gives "bin".
  std::string_view last = folder.substr(0, folder.empty() ? 0 : folder.size() - 1);
  const bool installed = EqualsNoCase(FileNameOf(last), "bin") || InWindowsProgramFolder(folder);
  if (!installed && Sys().FolderWritable(std::string(folder))) return beside;
  // Without a data folder, a program that is not installed still gets the path beside it though
  // the folder is not writable: a file there can be read, and a failed write is reported as
  // FittedNotWritten.
  if (dataFolder.empty()) return installed ? std::string() : beside;
  return dataFolder + std::string(FileNameOf(beside));
}

bool LooksLikeCoefficientFile(const std::string& text) {
  // Decoding works in place, so it needs a copy.
  std::string t = text;
  DecodeToSingleByte(t);
  bool looks = true, seen = false;
  ForEachLine(t, [&](std::string_view line, int) {
    if (line.empty() || IsOneOf(line[0], "#/-")) return true;
    seen = true;
    looks = StartsWithNoCase(line, "Model:") || StartsWithNoCase(line, "Use Polynom") || StartsWithNoCase(line, "MdK_");
    // The first line that is neither empty nor a comment decides; text with no such line passes
    // through seen.
    return false;
  });
  return looks || !seen;
}

TCoefficientStart StartModelCoefficients(const TCoefficientFile& file) {
  TCoefficientStart s;
  // Without glasses there is nothing to fit over, so even /RECALC_COEFFICIENTS has no effect here.
  // A failed read leaves the sets as they were and the source at BuiltIn.
  if (!CatalogMaterials) {
    if (!file.path.empty()) s.readResult = ReadModelCoefficients(file.path).status;
    if (!file.path.empty() && s.readResult == 0) s.source = CoefficientSource::File;
    return s;
  }
  const TCatalogRecord loaded = RecordCatalogMaterials();
  if (RunSettings.RecalcCoefficients) {
    s.fit = CoefficientFit::Asked;
  } else if (file.path.empty()) {
    s.fit = CoefficientFit::NoPath;
  } else {
    std::string text;
    s.readResult = ReadCoefficientText(file.path, text);
    if (s.readResult == 0) s.readResult = ParseModelCoefficients(text).status;
    if (s.readResult != 0) {
      s.fit = CoefficientFit::Unreadable;
    } else {
      const std::optional<uint64_t> recorded = RecordedCatalogDigest(text);
      // A recorded digest must match even for a file the user chose; being chosen only excuses a
      // missing record. By now the file's values are already in the shared sets, and the fit below
      // replaces them when the file is turned down.
      if (recorded ? *recorded == loaded.digest : file.chosen) {
        s.source = CoefficientSource::File;
        return s;
      }
      s.fit = recorded ? CoefficientFit::OtherCatalogs : CoefficientFit::Unrecorded;
    }
  }
  s.counted = FitModelDispersion();
  // Fitted also covers a file that may be read but not written.
  if (file.path.empty() || !file.write) {
    s.source = CoefficientSource::Fitted;
    return s;
  }
  if (!file.chosen) MakeFolders(std::string(FolderOf(file.path)));  // the user's data folder may not exist yet
  // A failed write does not undo the fit: this run goes on with the new sets, and only the file
  // lacks them.
  s.source = WriteModelCoefficients(file.path, loaded) == 0 ? CoefficientSource::FittedAndWritten
                                                             : CoefficientSource::FittedNotWritten;
  return s;
}

CoefficientSource ApplyModelCoefficients(const std::string& path, int* counted, bool write) {
  // The path is passed as not chosen, so a file without a record line is fitted again and its
  // folder may be made.
  TCoefficientStart s = StartModelCoefficients({path, write, false});
  if (counted) *counted = s.counted;
  return s.source;
}

}  // namespace zmx
