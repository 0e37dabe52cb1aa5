/*
 * Fits the model-glass coefficients to the loaded catalogs, reports how well they do beside the
 * built-in sets, and writes them to the coefficient file. The steps share globals: LoadCatalogs
 * fills the list CatalogMaterials, and the fit and the quality check work on the sets MdK_A, MdK_B
 * and MdK_C. The order therefore matters, because FitQuality measures whichever sets stand there
 * when it is called.
 */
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
  // worstGlass is null when no glass could be measured, so it is tested before its name and
  // catalog are read.
  ModelGlassQuality q = MeasureModelGlasses();
  if (!q.worstGlass) return Say("no glass counted", "ни одно стекло не учтено");
  return Fill(Say("RMS {}, largest {} ({} ({}) at {})", "СКО {}, наибольшее {} ({} ({}) на {})"),
              {JsonNumber(q.rms), JsonNumber(q.largest), Cp1251ToUtf8(q.worstGlass->FName),
               Cp1251ToUtf8(q.worstGlass->FCatalog), JsonNumber(q.worstWavelength)});
}

}  // namespace

int CmdFit(const FitOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (!MmkIsUsable(o.cat.mmk, err) || !LoadCatalogs(o.cat, dir, err)) return kExitUsage;
  // Loading can succeed and still leave no glass, for which the exit code differs from that of a
  // failed load.
  size_t loaded = CountMaterials(CatalogMaterials);
  if (loaded == 0) {
    err << "zmxconv: "
        << Fill(Say("no catalog glass in '{}': nothing to fit", "в «{}» нет стёкол каталогов: подбирать не по чему"),
                {Printable(dir.empty() ? "." : dir)})
        << "\n";
    return kExitNothing;
  }
  int counted = FitModelDispersion();
  out << Fill(Say("glasses counted: {} of {}", "учтено стёкол: {} из {}"), {std::to_string(counted), std::to_string(loaded)})
      << "\n";
  // Only a warning: 49 glasses give it, 50 do not, and in both cases the sets are still reported
  // and written.
  if (counted < kFewGlasses)
    err << "zmxconv: "
        << Fill(MessageLanguage() == Language::Russian
                    ? "предупреждение: в подборе участвовало стёкол: {} — меньше {} дают плохую модель стёкол, "
                      "заданных nd и vd; укажите папку полных каталогов: -g DIR"
                    : counted == 1 ? "warning: only {} glass took part in the fit; a set of fewer than {} fits model "
                                     "glasses poorly, so give the folder of the full catalogs with -g DIR"
                                   : "warning: only {} glasses took part in the fit; a set of fewer than {} fits "
                                     "model glasses poorly, so give the folder of the full catalogs with -g DIR",
                {std::to_string(counted), std::to_string(kFewGlasses)})
        << "\n";
  out << CoefficientLine("MdK_A:", MdK_A) << "\n" << CoefficientLine("MdK_B:", MdK_B) << "\n"
      << CoefficientLine("MdK_C:", MdK_C) << "\n";
  out << Say("model glasses from their own nd and vd at 0.7, C, d, F, g: ",
             "модельные стёкла по их собственным nd и vd на 0.7, C, d, F, g: ")
      << FitQuality() << "\n";
  // The built-in sets are about to replace the fitted ones in the globals, so the fitted ones are
  // kept here. They must be put back before the file is written, or the built-in sets would be
  // measured last and remain in force.
  const TModelSet fitted[3] = {MdK_A, MdK_B, MdK_C};
  SetBuiltinModelCoefficients();
  out << Say("the same with the built-in sets: ", "то же со встроенными наборами: ") << FitQuality() << "\n";
  MdK_A = fitted[0];
  MdK_B = fitted[1];
  MdK_C = fitted[2];
  std::string path = CoefficientPathOf(o.cat.mmk);
  // An empty path counts as a failed write, and nothing is then attempted.
  if (path.empty() || WriteModelCoefficients(path, RecordCatalogMaterials()) != 0) {
    err << "zmxconv: " << Fill(Say("cannot write the coefficient file '{}'", "не удаётся записать файл коэффициентов «{}»"),
                               {Printable(path)})
        << "\n";
    return kExitNothing;
  }
  out << Say("written: ", "записан: ") << Printable(path) << "\n";
  return kExitOk;
}

}  // namespace zmx::cli
