#include "zmxwrk/materials/CoefFile.h"

#include "app/sys/CText.h"
#include "app/sys/Format.h"
#include "app/sys/PathUtil.h"
#include "app/sys/RunSettings.h"
#include "app/sys/SysServices.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"

namespace zmx {

namespace {

constexpr std::string_view kKeyGaps = " \t:=,;";

}  // namespace

std::string CoefficientLine(std::string_view key, const TModelSet& set) {
  std::string s(key);
  for (double x : set) s += " " + FormatE(x, 20, 13) + ";";
  return s;
}

std::string ModelCoefficientsText() {
  return "Model: Inversion Range 4\r\nUse Polynom Range 2\r\n" + CoefficientLine("MdK_A:", MdK_A) + "\r\n" +
         CoefficientLine("MdK_B:", MdK_B) + "\r\n" + CoefficientLine("MdK_C:", MdK_C) + "\r\n";
}

int WriteModelCoefficients(const std::string& path) {
  if (path.empty()) return -1;
  return ReplaceTarget(path, ModelCoefficientsText()) == 0 ? 0 : -2;
}

int ParseModelCoefficients(const std::string& text) {
  enum State { Head, A, B, C, Done } state = Head;
  TModelSet sets[3];
  std::string_view t(text);
  size_t pos = SkipSet(t, 0, kLineBlanks);
  while (pos < t.size() && t[pos] != '\0') {
    size_t end = LineEnd(t, pos);
    std::string_view line = t.substr(pos, end - pos);
    line = line.substr(0, line.find('\0'));
    pos = SkipSet(t, end, kLineBlanks);
    if (line.empty() || IsOneOf(line[0], "#/-")) continue;  // comments stand anywhere
    switch (state) {
      case Head:
        if (StartsWithNoCase(line, "Model:")) {
          size_t p = SkipSet(line, 6, kKeyGaps);
          if (!StartsWithNoCase(line.substr(p), "Inversion Range 4")) return -7;
        } else if (StartsWithNoCase(line, "Use Polynom")) {
          state = A;
        } else {
          return -8;
        }
        break;
      case A:
      case B:
      case C: {
        static const char* const kKeys[] = {"MdK_A", "MdK_B", "MdK_C"};
        int k = int(state) - int(A);
        if (!StartsWithNoCase(line, kKeys[k])) return -6;
        size_t p = SkipSet(line, 5, kKeyGaps);
        int n = 0;
        while (n < 4 && p < line.size()) {
          double v;
          size_t q = ReadDouble(line, p, v);
          if (q == p) return -6;
          sets[k][size_t(n++)] = v;
          p = SkipSet(line, q, " \t,;");
        }
        if (n < 4) return -6;
        state = State(int(state) + 1);
        break;
      }
      case Done:
        return -6;
    }
  }
  if (state != Done) return -9;
  MdK_A = sets[0];
  MdK_B = sets[1];
  MdK_C = sets[2];
  return 0;
}

int ReadModelCoefficients(const std::string& path) {
  if (path.empty()) return -1;
  std::string text;
  switch (Sys().ReadWholeFile(path, text)) {
    case ReadStatus::Ok: break;
    case ReadStatus::CannotOpen: return -2;
    case ReadStatus::Empty: return -3;
    case ReadStatus::NoMemory: return -4;
    case ReadStatus::ShortRead: return -5;
  }
  return ParseModelCoefficients(text);
}

std::string CoefficientFilePath() {
  std::string exe = Sys().ExecutablePath();
  if (exe.empty() || !FileExists(exe)) return {};
  PathParts p = SplitPath(exe);
  p.ext = ".MMK";
  return JoinPath(p);
}

CoefficientSource ApplyModelCoefficients(const std::string& path, int* counted) {
  if (counted) *counted = 0;
  if (!CatalogMaterials) {
    return !path.empty() && ReadModelCoefficients(path) == 0 ? CoefficientSource::File : CoefficientSource::BuiltIn;
  }
  if (!RunSettings.RecalcCoefficients && !path.empty() && ReadModelCoefficients(path) == 0)
    return CoefficientSource::File;
  int n = FitModelDispersion();
  if (counted) *counted = n;
  if (path.empty()) return CoefficientSource::Fitted;
  return WriteModelCoefficients(path) == 0 ? CoefficientSource::FittedAndWritten : CoefficientSource::FittedNotWritten;
}

}  // namespace zmx
