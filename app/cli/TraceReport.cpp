/*
 * Turns the results of a ray trace, and of checking a model against its design, into JSON objects
 * and into text in the run's language. VerifyJson nests the object of TraceJson for the design and
 * the model, while VerifyText and TraceText share the figure functions for lengths, spots and
 * relative changes. Throughout, an empty English text in untraced or failed stands for success, so
 * these must be filled whenever something went wrong.
 */
#include "app/cli/TraceReport.h"

#include <cmath>

#include "app/cli/CliCommon.h"
#include "zmxwrk/lens/Asphere.h"

namespace zmx::cli {

namespace {

Json Numbers(const std::vector<int32_t>& v) { return Json::ArrayOf(v); }

// Decides the unit of the field coordinates for both the JSON and the text, so that the two agree.
bool Angles(const TTraceReport& r) { return r.fieldType == int(TFieldType::kAngle); }

}  // namespace

std::string MillimetreFigure(double v) {
  if (!std::isfinite(v)) return Say("infinite", "бесконечность");
  // Lengths below 1 mm in magnitude get the finer precision, 6 instead of 4, so that short ones
  // keep their figures.
  return TrimmedText(v, std::fabs(v) < 1 ? 6 : 4);
}

std::string MicrometreFigure(double v) { return std::isfinite(v) ? TrimmedText(v, 3) : "-"; }

std::string RelativeFigure(double v) {
  if (!std::isfinite(v)) return "-";
  // Changes this small are rounding noise: 4e-13 prints as 0, while 6e-13 prints as 6.00e-13.
  if (std::fabs(v) < 5e-13) return "0";  // the model's 15 digits
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2e", v);
  return buf;
}

Json TraceJson(const TTraceReport& r) {
  Json j = {{"traced", r.untraced.english.empty()}};
  // The reason stays in English whatever the run's language, so that programs reading the JSON get
  // the same text in every run.
  if (!r.untraced.english.empty()) j.Set("why", r.untraced.english);
  j.Set("wavelength", r.wavelength);
  const TParaxialData& p = r.paraxial;
  j.Set("efl", p.efl).Set("bfl", p.bfl).Set("paraxialImage", p.paraxialImage).Set("imageSurface", p.imageSurface);
  // The pupil is given only when r.spots is set, the same condition TraceText uses.
  if (r.spots) j.Set("entrancePupil", {{"diameter", r.pupilDiameter}, {"position", r.pupilPosition}});
  Json fields = Json::Array();
  // A lost chief ray has no landing point, so an empty Json value stands in its place instead of
  // coordinates.
  for (const TFieldSpot& f : r.fields)
    fields.Push({{"x", f.field.x},
                 {"y", f.field.y},
                 {"unit", Angles(r) ? "deg" : "mm"},
                 {"rays", f.rays},
                 {"lost", f.lost},
                 {"rmsSpot", f.rmsSpot},
                 {"centroid", Json::ArrayOf(std::vector<double>{f.centroidX, f.centroidY})},
                 {"chief", f.chiefLost ? Json() : Json::ArrayOf(std::vector<double>{f.chiefX, f.chiefY})}});
  j.Set("fields", fields);
  j.Set("fitted", Numbers(r.fitted)).Set("leftOut", Numbers(r.leftOut));
  return j;
}

Json VerifyJson(const TVerification& v) {
  // The model's figures count only if it was traced; otherwise the key stays, with an empty value.
  Json j = {{"design", TraceJson(v.design)}, {"model", v.modelTraced ? TraceJson(v.model) : Json()}};
  j.Set("eflChange", v.eflChange).Set("spotChange", v.spotChange).Set("maxRayChange", v.maxRayChange);
  j.Set("raysLost", v.raysLost);
  if (!v.failed.english.empty()) j.Set("failed", v.failed.english);
  return j;
}

std::string VerifyText(const TVerification& v) {
  // A failed check ends here with its reason, so no comparison figures are shown for it.
  if (!v.failed.english.empty())
    return Say("  not verified: ", "  не проверена: ") + v.failed.In(MessageLanguage()) + "\n";
  std::string t = Fill(Say("  verified: focal length {} mm, in the model {} mm (change {})",
                           "  проверена: фокусное расстояние {} мм, в модели {} мм (изменение {})"),
                       {MillimetreFigure(v.design.paraxial.efl), MillimetreFigure(v.model.paraxial.efl),
                        RelativeFigure(v.eflChange)});
  // Focal lengths can be compared even when the design's rays cannot be traced, so the line keeps
  // them and stops before the spots.
  if (!v.design.untraced.english.empty())
    return t + Say("; no spots: ", "; без пятен: ") + v.design.untraced.In(MessageLanguage()) + "\n";
  std::string design, model;
  // Fields are paired by index up to the shorter list. Spots of 1.2 and 3.4 become "1.2/3.4", and
  // one that is not finite shows as "-", which keeps the later ones in their places.
  for (size_t f = 0; f < v.design.fields.size() && f < v.model.fields.size(); ++f) {
    design += (f ? "/" : "") + MicrometreFigure(v.design.fields[f].rmsSpot);
    model += (f ? "/" : "") + MicrometreFigure(v.model.fields[f].rmsSpot);
  }
  t += Fill(Say("; RMS spot {} µm, in the model {} µm (growth {} µm); rays moved up to {} µm",
                "; СКО пятна {} мкм, в модели {} мкм (рост {} мкм); лучи сместились до {} мкм"),
            {design, model, MicrometreFigure(v.spotChange), MicrometreFigure(v.maxRayChange)});
  if (v.raysLost > 0) t += Fill(Say("; the model loses {} rays", "; модель теряет лучей: {}"), {std::to_string(v.raysLost)});
  return t + "\n";
}

std::string TraceText(const TTraceReport& r) {
  const TParaxialData& p = r.paraxial;
  std::string t;
  const std::string wave = TrimmedText(r.wavelength, 6);
  // No figures where the design's surfaces could not even be set up for the trace.
  const bool figures = p.lastFace > 0;
  // One finite value is enough for this line; the other then reads as infinite, as the focal
  // length of an afocal design would.
  if (figures && (std::isfinite(p.efl) || std::isfinite(p.bfl)))
    t += Fill(Say("  at {} µm: effective focal length {} mm, back focal distance {} mm\n",
                  "  на {} мкм: фокусное расстояние {} мм, задний фокальный отрезок {} мм\n"),
              {wave, MillimetreFigure(p.efl), MillimetreFigure(p.bfl)});
  // Both positions must be finite, since the line is there to set one against the other.
  if (figures && std::isfinite(p.paraxialImage) && std::isfinite(p.imageSurface))
    t += Fill(Say("  paraxial image {} mm after the last face; the image surface at {} mm\n",
                  "  параксиальное изображение в {} мм за последней гранью; поверхность изображения в {} мм\n"),
              {MillimetreFigure(p.paraxialImage), MillimetreFigure(p.imageSurface)});
  if (r.spots)
    t += Fill(Say("  entrance pupil: diameter {} mm, {} mm after surface 1\n",
                  "  входной зрачок: диаметр {} мм, в {} мм за поверхностью 1\n"),
              {MillimetreFigure(r.pupilDiameter), MillimetreFigure(r.pupilPosition)});
  int k = 0;
  for (const TFieldSpot& f : r.fields) {
    const std::string unit = Angles(r) ? "°" : Say(" mm", " мм");
    // The braced values are evaluated from left to right and fill the blanks in that order; ++k
    // numbers the fields from 1.
    std::string line = Fill(Say("  field {} ({}{}, {}{}): {} rays", "  поле {} ({}{}, {}{}): лучей {}"),
                            {std::to_string(++k), TrimmedText(f.field.x, 4), unit, TrimmedText(f.field.y, 4), unit,
                             std::to_string(f.rays)});
    if (f.lost > 0) line += Fill(Say(", {} lost", ", потеряно {}"), {std::to_string(f.lost)});
    // Without a finite spot the field still gets its line, with the ray counts alone.
    if (std::isfinite(f.rmsSpot)) line += Fill(Say(", RMS spot {} µm", ", СКО пятна {} мкм"), {MicrometreFigure(f.rmsSpot)});
    t += line + "\n";
  }
  // The reason comes last, after whatever figures could still be worked out, so an untraced design
  // may show its focal length first.
  if (!r.untraced.english.empty())
    t += Say("  not traced: ", "  не трассируется: ") + r.untraced.In(MessageLanguage()) + "\n";
  return t;
}

}  // namespace zmx::cli
