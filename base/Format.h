// printf-style number formats of the written files, produced without the C
// locale: the decimal separator is a point whatever LC_NUMERIC says.
#pragma once

#include <string>

namespace zmx {

// "%-#18.15lG": 15 significant digits, point and trailing zeros kept,
// exponent form below 1e-4 and from 1e15, left-justified in 18 characters.
std::string FormatG18(double v);
// Whether v, written by FormatG18, reads back as a finite number: a finite
// double within half a unit of the 15th digit of the largest one rounds up
// to "1.79769313486232E+308", which no reader takes for a number.
bool PrintsFinite(double v);
// "%W.Ple": exponent form with P digits after the point, right-aligned in W.
std::string FormatE(double v, int width, int precision);
// "%W.Plf": fixed form with P digits after the point, right-aligned in W.
std::string FormatF(double v, int width, int precision);
// A number a file gave, for people: "%.10g" ("0.6", "1e-05", "-250").
std::string FormatShort(double v);

// A length for people: four decimals without trailing zeros ("0.1381",
// "5"); three significant digits below 0.001 ("0.0000443"), an exponent
// below 1e-9.
std::string MillimetresText(double v);

// The smallest round tolerance that accepts a departure: two significant
// digits, rounded up ("0.0045" for 0.00443).
std::string ToleranceText(double departure);

// A number in fixed form with at most decimals digits after the point,
// trailing zeros and a trailing point removed ("-0.575735", "5").
std::string TrimmedText(double v, int decimals);

}  // namespace zmx
