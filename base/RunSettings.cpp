/*
 * Splits a command line into tokens, sorts each by its beginning and writes the values it carries
 * into a TRunSettings. ScanCommandLine cuts the tokens, Examine sends each to the scan for its
 * kind, and dropped values are told in both languages through Ignored. Tokens take effect from
 * left to right, so a later option can replace or extend what an earlier one set. IsSlashOption
 * uses the same classification, which keeps both views of an option in step.
 */
#include "base/RunSettings.h"

#include <cstring>

#include "base/CText.h"
#include "base/SpectralLines.h"

namespace zmx {

TRunSettings RunSettings;

void ResetRunSettings() { RunSettings = TRunSettings{}; }

namespace {

constexpr std::string_view kTokenGaps = " \t\r\n,;";
// Commas and semicolons separate tokens but do not end one, so "/WAVE=0.55,0.63" stays whole for
// ScanWaves.
constexpr std::string_view kTokenEnds = " \t\r\n'\"";
// Signs count as gaps here, so each number begins with a digit or a point when it is read.
constexpr std::string_view kWaveGaps = " \t\r\n:,;=-+_";

constexpr std::string_view kRecalc = "/RECALC_COEFFICIENTS";
constexpr std::string_view kIgnore = "/IGNORE_NO_MATHERIAL";
constexpr std::string_view kIgnoreSpelled = "/IGNORE_NO_MATERIAL";  // the spelling users type
constexpr std::string_view kAllow = "/ALLOW_NO_SEQUENCE";
constexpr std::string_view kAsphere = "/ASPHERE_TOLERANCE";
constexpr std::string_view kLeaveOut = "/LEAVE_OUT";

// Spectral lines in the only order in which /L: may name them.
constexpr std::string_view kLineLetters = "CDEFG";

enum class TokenKind { Recalc, Ignore, Allow, Waves, Lines, Asphere, LeaveOut, Other };

// Flags may be cut short, down to "/R". Callers must pass at least two characters, since a lone
// "/" begins every name here. The options with values are told by their '=' or ':' or by a fixed
// beginning.
TokenKind Classify(std::string_view t) {
  if (IsPrefixOfNoCase(t, kRecalc)) return TokenKind::Recalc;
  if (IsPrefixOfNoCase(t, kIgnore) || IsPrefixOfNoCase(t, kIgnoreSpelled)) return TokenKind::Ignore;
  if (IsPrefixOfNoCase(t, kAllow)) return TokenKind::Allow;
  // "/ASPH" and more of the name, then '=' or ':' and the millimetres.
  size_t eq = t.find_first_of("=:");
  if (eq != std::string_view::npos && eq >= 5 && IsPrefixOfNoCase(t.substr(0, eq), kAsphere)) return TokenKind::Asphere;
  // "/LEAV" and more of the name, then '=' or ':' and the types.
  if (eq != std::string_view::npos && eq >= 5 && IsPrefixOfNoCase(t.substr(0, eq), kLeaveOut)) return TokenKind::LeaveOut;
  // The sizes matter to the scans: WaveNumbersStart subtracts 5 from the length, and ScanLines
  // reads t[3] unchecked.
  if (t.size() >= 6 && StartsWithNoCase(t, "/WAVE")) return TokenKind::Waves;
  if (t.size() >= 4 && (StartsWithNoCase(t, "/L:") || StartsWithNoCase(t, "/L="))) return TokenKind::Lines;
  return TokenKind::Other;
}

// Where the numbers of a /WAVE token begin: behind "/WAVE", "_", "LENGTH" and
// "S" as the scan accepts them.
size_t WaveNumbersStart(std::string_view t) {
  // Each part is stepped over only when something follows it. In "/WAVE_LENGTHS=0.55" p goes 5, 6,
  // 12, 13 and stops at the '='.
  size_t p = 5;
  if (t.size() - p >= 2 && t[p] == '_') ++p;
  if (t.size() - p > 6 && StartsWithNoCase(t.substr(p), "LENGTH")) p += 6;
  if (t.size() - p >= 2 && AsciiUpper(t[p]) == 'S') ++p;
  return p;
}

void Ignored(std::vector<TWords>* ignored, std::string_view token, const std::string& why, const std::string& russian) {
  if (ignored) ignored->push_back({std::string(token) + ": " + why, std::string(token) + ": " + russian});
}

// Appends to the wavelengths already stored, so several /WAVE tokens add up. The first bad value
// ends the scan of its token, but the values before it stay.
void ScanWaves(std::string_view t, TRunSettings& s, std::vector<TWords>* ignored) {
  size_t p = SkipSet(t, WaveNumbersStart(t), kWaveGaps);
  while (p < t.size() && (IsDigit(t[p]) || t[p] == '.')) {
    double v = 0;
    size_t after = ReadDouble(t, p, v);
    // A number running straight into another digit or point, as in "0.55.6", is malformed and must
    // not be stored as 0.55.
    bool glued = after < t.size() && (IsDigit(t[after]) || t[after] == '.');
    std::string value(t.substr(p, after - p));
    // Tested before the store below, which keeps the index within the 32 elements of Waves.
    if (s.WaveCount >= kMaxWaves)
      return Ignored(ignored, t,
                     "more than " + std::to_string(kMaxWaves) + " wavelengths; " + value +
                         " and those after it are ignored",
                     "больше " + std::to_string(kMaxWaves) + " длины волны; " + value +
                         " и следующие за ней не учитываются");
    // Both limits are excluded, and the negated form refuses NaN as well.
    if (!(v > 0.2 && v < 1.5) || glued)
      return Ignored(ignored, t,
                     value + " is no wavelength between 0.2 and 1.5 micrometres; it and those after it are ignored",
                     value + " - не длина волны от 0.2 до 1.5 мкм; она и следующие за ней не учитываются");
    s.Waves[size_t(s.WaveCount++)] = v;
    p = SkipSet(t, after, kWaveGaps);
  }
}

void ScanLines(std::string_view t, TRunSettings& s, std::vector<TWords>* ignored) {
  size_t last = kLineLetters.find(AsciiUpper(t[3]));
  if (last == std::string_view::npos)
    return Ignored(ignored, t, "the spectral lines are C, D, E, F and G, in that order; the option is ignored",
                   "спектральные линии - C, D, E, F и G, в этом порядке; параметр не учитывается");
  // Starts the list afresh, unlike /WAVE: "/WAVE=0.6 /L:CD" leaves two values, "/L:CD /WAVE=0.6"
  // three.
  s.WaveCount = 1;
  s.Waves[0] = kSpectralLines[last];
  for (size_t p = 4; p < t.size(); ++p) {
    size_t k = kLineLetters.find(AsciiUpper(t[p]));
    // Letters must move forward in kLineLetters, which also bars repeats and holds the count to
    // five. "/L:CFD" stores C and F, then reports "D".
    if (k == std::string_view::npos || k <= last)
      return Ignored(ignored, t,
                     "the spectral lines are C, D, E, F and G, in that order; '" + std::string(t.substr(p)) +
                         "' is ignored",
                     "спектральные линии - C, D, E, F и G, в этом порядке; «" + std::string(t.substr(p)) +
                         "» не учитывается");
    s.Waves[size_t(s.WaveCount++)] = kSpectralLines[k];
    last = k;
  }
}

// The types a model may be written without, by name (any letter case).
void ScanLeaveOut(std::string_view t, TRunSettings& s, std::vector<TWords>* ignored) {
  // The blank among the gaps matters only in a quoted token, as an unquoted one ends at a blank.
  constexpr std::string_view kGaps = ",;+ ";
  size_t p = SkipSet(t, t.find_first_of("=:") + 1, kGaps);
  if (p >= t.size())
    return Ignored(ignored, t, "no surface type named; PARAXIAL and JONESMAT may be left out",
                   "не названо ни одного типа поверхности; опустить можно PARAXIAL и JONESMAT");
  while (p < t.size()) {
    const size_t end = FindSet(t, p, kGaps);
    const std::string_view name = t.substr(p, end - p);
    if (EqualsNoCase(name, "PARAXIAL")) s.LeaveOut |= kLeaveOutParaxial;
    else if (EqualsNoCase(name, "JONESMAT")) s.LeaveOut |= kLeaveOutJones;
    else
      Ignored(ignored, t,
              std::string(name) + " cannot be left out: only PARAXIAL (an ideal lens in air) and JONESMAT (a Jones "
                                  "matrix on a plane face) hold no body that a model would miss",
              std::string(name) + " опустить нельзя: опускаются только PARAXIAL (идеальная линза в воздухе) и "
                                  "JONESMAT (матрица Джонса на плоской грани)");
    // A refused name does not end the scan: the names after it still count, and each refused one
    // gets its own sentence.
    p = SkipSet(t, end, kGaps);
  }
}

void Examine(std::string_view t, TRunSettings& s, std::vector<TWords>* ignored) {
  switch (Classify(t)) {
    case TokenKind::Recalc: s.RecalcCoefficients = true; break;
    case TokenKind::Ignore: s.IgnoreNoMaterial = true; break;
    case TokenKind::Allow: s.AllowNoSequence = true; break;
    case TokenKind::Asphere: {
      size_t p = t.find_first_of("=:") + 1;
      double v = 0;
      size_t end = ReadDouble(t, p, v);
      // Refuses a missing number, text behind it such as "0.1mm", a negative value and NaN. The
      // tolerance set before then stays.
      if (end == p || end != t.size() || !(v >= 0) || v > kMaxAsphereTolerance)
        Ignored(ignored, t, "the tolerance is a length in millimetres from 0 to 1000000; the option is ignored",
                "допуск - длина в миллиметрах от 0 до 1000000; параметр не учитывается");
      else
        s.AsphereTolerance = v + 0.0;  // -0 is 0
      break;
    }
    case TokenKind::LeaveOut: ScanLeaveOut(t, s, ignored); break;
    case TokenKind::Waves: ScanWaves(t, s, ignored); break;
    case TokenKind::Lines: ScanLines(t, s, ignored); break;
    case TokenKind::Other: break;
  }
}

}  // namespace

void ScanCommandLine(const char* text, TRunSettings& s, std::vector<TWords>* ignored) {
  if (!text) return;
  std::string_view line(text, std::strlen(text));
  size_t i = SkipSet(line, 0, kTokenGaps);
  while (i < line.size()) {
    char quote = 0;
    size_t end;
    if (line[i] == '\'' || line[i] == '"') {
      quote = line[i++];
      end = line.find(quote, i);
      // An unclosed quote takes the rest of the line as one token.
      if (end == std::string_view::npos) end = line.size();
    } else {
      end = FindSet(line, i, kTokenEnds);
    }
    if (end - i >= 2) Examine(line.substr(i, end - i), s, ignored);
    i = end;
    // The closing quote must be passed, or the next round would take it for an opening one.
    if (quote && i < line.size() && line[i] == quote) ++i;
    i = SkipSet(line, i, kTokenGaps);
  }
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string out;
  for (size_t k = 0; k < args.size(); ++k) {
    if (k) out += ' ';
    bool wrap = args[k].find_first_of(" \t") != std::string::npos;
    if (wrap) out += '"';
    out += args[k];
    if (wrap) out += '"';
  }
  return out;
}

bool IsSlashOption(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '/') return false;
  switch (Classify(arg)) {
    case TokenKind::Other: return false;
    case TokenKind::Waves: {
      // "/Wavefront/lens.zmx" is a path: a /WAVE option goes on with its numbers.
      size_t p = WaveNumbersStart(arg);
      // In "/Wavefront/lens.zmx" p stops at the 'f', which can begin no number, so the argument is
      // a path.
      return p >= arg.size() || IsOneOf(arg[p], kWaveGaps) || IsDigit(arg[p]) || arg[p] == '.';
    }
    default: return true;
  }
}

}  // namespace zmx
