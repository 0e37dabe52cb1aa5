#include "app/cli/CliCommon.h"

#include "zmxwrk/Codec.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"

namespace zmx::cli {

namespace {

// Below this many glasses in the fit, the regression across glasses has
// little to go on.
constexpr int kFewGlasses = 50;

// How well model glasses built from each counted glass's own nd and vd
// reproduce that glass's indices at the five sampling wavelengths.
std::string FitQuality() {
  ModelGlassQuality q = MeasureModelGlasses();
  if (!q.worstGlass) return "no glass counted";
  return "RMS " + JsonNumber(q.rms) + ", largest " + JsonNumber(q.largest) + " (" +
         Cp1251ToUtf8(q.worstGlass->FName) + " (" + q.worstGlass->FCatalog + ") at " +
         JsonNumber(q.worstWavelength) + ")";
}

}  // namespace

int CmdFit(const FitOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (!MmkIsUsable(o.cat.mmk, err) || !LoadCatalogs(o.cat, dir, err)) return kExitUsage;
  size_t loaded = CountMaterials(CatalogMaterials);
  if (loaded == 0) {
    err << "zmxconv: no catalog glass in '" << (dir.empty() ? "." : dir) << "': nothing to fit\n";
    return kExitNothing;
  }
  int counted = FitModelDispersion();
  out << "glasses counted: " << counted << " of " << loaded << "\n";
  if (counted < kFewGlasses)
    err << "zmxconv: warning: only " << counted << (counted == 1 ? " glass" : " glasses")
        << " took part in the fit; a set of fewer than " << kFewGlasses
        << " fits model glasses poorly, so give the folder of the full catalogs with -g DIR\n";
  out << CoefficientLine("MdK_A:", MdK_A) << "\n" << CoefficientLine("MdK_B:", MdK_B) << "\n"
      << CoefficientLine("MdK_C:", MdK_C) << "\n";
  out << "model glasses from their own nd and vd at 0.7, C, d, F, g: " << FitQuality() << "\n";
  const TModelSet fitted[3] = {MdK_A, MdK_B, MdK_C};
  SetBuiltinModelCoefficients();
  out << "the same with the built-in sets: " << FitQuality() << "\n";
  MdK_A = fitted[0];
  MdK_B = fitted[1];
  MdK_C = fitted[2];
  std::string path = CoefficientPathOf(o.cat.mmk);
  if (path.empty() || WriteModelCoefficients(path, RecordCatalogMaterials()) != 0) {
    err << "zmxconv: cannot write the coefficient file '" << path << "'\n";
    return kExitNothing;
  }
  out << "written: " << path << "\n";
  return kExitOk;
}

}  // namespace zmx::cli
