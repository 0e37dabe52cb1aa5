// The optical proof of a written model: the file read back, its bodies
// traced as the model places them, with the model's own indices, to the
// design's image surface, beside the trace of the design itself with the
// same rays.
#pragma once

#include <string>
#include <string_view>

#include "base/Language.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/output/ModelReader.h"

namespace zmx {

struct TZmxSystem;

// The faces of a model read back, in the order the light meets them:
// each body's front and back (a mirror's one face; a lens with a mirror
// back is left through its front again), a face two bodies share met once,
// and after a reflection the lenses before it that lie in the light's way
// back, met again in reverse. Between the design's own object and image
// surfaces, at the model's colour wave. False, with why, when the model
// holds no such colour or no body.
bool ModelSurfaces(const TModelFile& model, const TTraceSystem& design, int wave, TTraceSystem& out, TWords& why);

// A spot growth this small (µm) is the rounding of the model's 15 digits,
// not a change of its optics: no limit refuses it.
inline constexpr double kSpotRounding = 1e-6;

struct TVerification {
  TWords failed;        // why the model could not be read back or traced (english empty: it was)
  TTraceReport design;  // the design's trace
  TTraceReport model;   // the model's, with the design's rays
  bool modelTraced = false;  // the model was read back and its faces made (model holds its trace)
  double eflChange;     // (model - design) / design; NaN where either is not finite
  double spotChange;    // µm: the largest growth of a field's RMS spot; infinite when the model loses a field's every ray
  double maxRayChange;  // µm: the largest distance between a ray's intercepts, over the rays both image
  int raysLost = 0;     // rays the design images and the model loses

  TVerification();
  // Whether the model is to be refused under --max-spot-change limit (µm):
  // its spot grows by more (beyond kSpotRounding), it loses rays the design
  // images, or it could not be proven at all.
  bool Refused(double limit) const;
  // Drops the rays of both traces, keeping every figure.
  void ForgetRays();
  // Why, for the user: the figures that broke the limit, in both languages.
  TWords RefusalWords(double limit) const;
};

// Reads the model's bytes (.LNZ or .VSG) back and traces it against design.
TVerification VerifyModel(const TZmxSystem& design, std::string_view modelBytes);

}  // namespace zmx
