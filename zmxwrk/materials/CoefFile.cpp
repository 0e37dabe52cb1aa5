#include "zmxwrk/materials/CoefFile.h"

#include "base/CText.h"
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
  if (path.empty()) return int(CoefWriteResult::NoPath);
  return int(ReplaceTarget(path, ModelCoefficientsText()) == 0 ? CoefWriteResult::Written : CoefWriteResult::CannotWrite);
}

int ParseModelCoefficients(const std::string& text) {
  enum State { Head, A, B, C, Done } state = Head;
  TModelSet sets[3];
  CoefReadResult failure = CoefReadResult::Read;
  ForEachLine(text, [&](std::string_view line, int) {
    if (line.empty() || IsOneOf(line[0], "#/-")) return true;  // comments stand anywhere
    switch (state) {
      case Head:
        if (StartsWithNoCase(line, "Model:")) {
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
        failure = CoefReadResult::Malformed;
        if (!StartsWithNoCase(line, kKeys[k])) return false;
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
        failure = CoefReadResult::Malformed;
        break;
    }
    return failure == CoefReadResult::Read;
  });
  if (failure != CoefReadResult::Read) return int(failure);
  if (state != Done) return int(CoefReadResult::Truncated);
  MdK_A = sets[0];
  MdK_B = sets[1];
  MdK_C = sets[2];
  return int(CoefReadResult::Read);
}

int ReadModelCoefficients(const std::string& path) {
  if (path.empty()) return int(CoefReadResult::NoPath);
  std::string text;
  switch (Sys().ReadWholeFile(path, text)) {
    case ReadStatus::Ok: break;
    case ReadStatus::CannotOpen: return int(CoefReadResult::CannotOpen);
    case ReadStatus::Empty: return int(CoefReadResult::Empty);
    case ReadStatus::NoMemory: return int(CoefReadResult::NoMemory);
    case ReadStatus::ShortRead: return int(CoefReadResult::ShortRead);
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

std::string DefaultCoefficientPath(const std::string& dataFolder) {
  std::string beside = CoefficientFilePath();
  if (beside.empty()) return beside;
  if (Sys().FolderWritable(std::string(FolderOf(beside)))) return beside;
  if (dataFolder.empty()) return beside;
  return dataFolder + std::string(FileNameOf(beside));
}

bool LooksLikeCoefficientFile(const std::string& text) {
  std::string t = text;
  DecodeToSingleByte(t);
  bool looks = true, seen = false;
  ForEachLine(t, [&](std::string_view line, int) {
    if (line.empty() || IsOneOf(line[0], "#/-")) return true;
    seen = true;
    looks = StartsWithNoCase(line, "Model:") || StartsWithNoCase(line, "Use Polynom") || StartsWithNoCase(line, "MdK_");
    return false;
  });
  return looks || !seen;
}

CoefficientSource ApplyModelCoefficients(const std::string& path, int* counted, bool write) {
  if (counted) *counted = 0;
  if (!CatalogMaterials) {
    return !path.empty() && ReadModelCoefficients(path) == 0 ? CoefficientSource::File : CoefficientSource::BuiltIn;
  }
  if (!RunSettings.RecalcCoefficients && !path.empty() && ReadModelCoefficients(path) == 0)
    return CoefficientSource::File;
  int n = FitModelDispersion();
  if (counted) *counted = n;
  if (path.empty() || !write) return CoefficientSource::Fitted;
  return WriteModelCoefficients(path) == 0 ? CoefficientSource::FittedAndWritten : CoefficientSource::FittedNotWritten;
}

}  // namespace zmx
