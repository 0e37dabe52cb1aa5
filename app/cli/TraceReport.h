// The figures of a ray trace as zmxconv shows them: the JSON object that
// `trace`, `info --json` and `convert --verify --json` carry (docs/json.md),
// and the text lines of `trace`.
#pragma once

#include <string>

#include "app/cli/Json.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/output/Verify.h"

namespace zmx::cli {

// efl, bfl, paraxialImage, imageSurface (mm), wavelength (µm),
// entrancePupil, fields (each with its rmsSpot in µm), fitted, leftOut;
// traced false and why where the design cannot be traced.
Json TraceJson(const TTraceReport& report);

// The verify object of info --json and convert --verify --json: design,
// model (each as TraceJson), eflChange, spotChange, maxRayChange, raysLost,
// and failed when the model could not be proven.
Json VerifyJson(const TVerification& v);

// What verifying one model gave, as one line for people after two blanks
// (in the run's language, ending in a newline).
std::string VerifyText(const TVerification& v);

// The text of one design's trace, each line indented by two blanks and
// ending in a newline, in the run's language.
std::string TraceText(const TTraceReport& report);

// A length in mm, a spot in µm, and a relative change for people.
std::string MillimetreFigure(double v);
std::string MicrometreFigure(double v);
std::string RelativeFigure(double v);

}  // namespace zmx::cli
