// The model-glass regression: for glasses given only by nd and vd,
//   n(l) = nd + t x + sum_k (MdK_A[k] t^2 + MdK_B[k] t + MdK_C[k]) x^k,
// x = 1/l - 1/0.5875618 (l in micrometres), t = K (nd - 1) / vd.
//
// It fits over the catalog glasses of CatalogMaterials with formulas 1 to 9
// whose data cover 0.4 to 0.7 micrometres, with vd in (30, 66) and indices in
// (1.4, 1.8) at the sampling wavelengths 0.7, C, d, F and g: each glass is
// written as nd + t x plus a degree-4 polynomial in x that reproduces its own
// index to 1e-4 from 0.4 to 0.7 micrometres, and each polynomial coefficient
// is described across glasses as a quadratic in t, by moments and a refining
// search.
//
// Measured over the 45 corpus catalogs (5,814 records, 3,491 counted): model
// glasses built from each counted glass's own nd and vd reproduce its catalog
// indices at the five sampling wavelengths with an RMS error of 7.7e-5 and a
// largest error of 9.7e-4 (LIGHTPATH ECO550_E at the g line); the built-in
// sets give 8.2e-5 and 9.1e-4 (`zmxconv fit -g DIR` prints both).
#pragma once

#include "zmxwrk/materials/Material.h"

namespace zmx {

// Root-mean-square deviation of a(t) = pa u^2 + pb u + pc - pa Vt (u = t - m)
// from FFit[i] over the glasses of chain (from the record given) that take
// part in the regression; 0 when none does.
double ModelSetResidual(int i, double pa, double pb, double pc, double m, double Vt, const TMaterial* chain);

// Derivative-free refinement of (pa, pb, pc) for FFit[i]; false with
// nothing changed when a pointer is missing, i is not 0 to 3, or range or
// span is not clearly above 0.
bool RefineModelSet(int i, double* pa, double* pb, double* pc, double m, double Vt, double range, double span,
                    const TMaterial* chain);

// Fits MdK_A, MdK_B, MdK_C over CatalogMaterials and sets each glass's FNd,
// FVd, FSlope and FFit. Returns the number of glasses counted (0 when none
// or when the sampling table could not be made, the sets then untouched).
int FitModelDispersion();

// How well model glasses built from each glass's own nd and vd reproduce its
// catalog indices at the five sampling wavelengths, over the glasses taking part.
struct ModelGlassQuality {
  int samples = 0;  // glasses times five wavelengths
  double rms = 0, largest = 0;
  const TMaterial* worstGlass = nullptr;
  double worstWavelength = 0;
};
ModelGlassQuality MeasureModelGlasses();

// A glass takes part in the regression across glasses.
bool TakesPart(const TMaterial& m);

}  // namespace zmx
