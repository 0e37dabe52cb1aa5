/*
 * Turns doubles into text with std::to_chars, setting infinities and NaN apart before any digits
 * are made. The finite rest takes scientific, fixed or general form and is then padded or stripped
 * of zeros. Two functions also read the digits back, because rounding can change whether a value
 * is finite or large enough.
 */
#include "base/Format.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "base/CText.h"

namespace zmx {

namespace {

std::string NonFinite(double v, bool upper) {
  std::string s = std::signbit(v) ? "-" : "";
  s += std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
  return s;
}

std::string ToChars(double v, std::chars_format fmt, int precision) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  return std::string(buf, r.ptr);
}

std::string PadLeft(std::string s, int width) {
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

}  // namespace

std::string FormatG18(double v) {
  constexpr int P = 15;
  std::string s;
  if (!std::isfinite(v)) {
    s = NonFinite(v, true);
  } else {
    // The exponent X that the E style would show decides the style.
    std::string e = ToChars(v, std::chars_format::scientific, P - 1);
    // atoi takes the sign along, so "e-05" gives -5. The exponent comes from the rounded text:
    // 999999999999999.9 rounds to 1.00000000000000e+15 and so takes the E style.
    int x = std::atoi(e.c_str() + e.find('e') + 1);
    if (x < P && x >= -4) {
      // Decimals fill up to 15 significant digits: 123.456 has x = 2, hence 12 decimals.
      s = ToChars(v, std::chars_format::fixed, P - 1 - x);
      if (s.find('.') == std::string::npos) s += '.';  // the '#' flag keeps the point
    } else {
      s = e;
      s[s.find('e')] = 'E';
    }
  }
  if (s.size() < 18) s.append(18 - s.size(), ' ');
  return s;
}

bool PrintsFinite(double v) {
  if (!std::isfinite(v)) return false;
  // The 14 must stay equal to P - 1 in FormatG18, or this would test another text than the one
  // written.
  const std::string e = ToChars(v, std::chars_format::scientific, 14);
  double back = 0;
  auto r = std::from_chars(e.data(), e.data() + e.size(), back, std::chars_format::scientific);
  return r.ec == std::errc() && std::isfinite(back);
}

std::string FormatE(double v, int width, int precision) {
  if (!std::isfinite(v)) return PadLeft(NonFinite(v, false), width);
  return PadLeft(ToChars(v, std::chars_format::scientific, precision), width);
}

std::string FormatF(double v, int width, int precision) {
  if (!std::isfinite(v)) return PadLeft(NonFinite(v, false), width);
  return PadLeft(ToChars(v, std::chars_format::fixed, precision), width);
}

std::string FormatShort(double v) {
  if (!std::isfinite(v)) return NonFinite(v, false);
  return ToChars(v, std::chars_format::general, 10);
}

std::string TrimmedText(double v, int decimals) {
  std::string s = FormatF(v, 0, decimals);
  // Without a point the zeros belong to the number: "100" must not become "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // -0.00001 at four decimals is "-0.0000", which strips down to "-0".
  return s == "-0" ? "0" : s;
}

std::string MillimetresText(double v) {
  const double a = std::fabs(v);
  if (a >= 0.001 || v == 0) return TrimmedText(v, 4);
  if (a < 1e-9) return FormatE(v, 0, 2);
  return TrimmedText(v, 2 - int(std::floor(std::log10(a))));  // three significant digits
}

std::string ToleranceText(double departure) {
  if (!(departure > 0) || !std::isfinite(departure)) return "0";
  // Two significant digits: steps of a tenth of the first digit's place.
  const int e = int(std::floor(std::log10(departure)));
  const int decimals = std::max(0, 1 - e);
  const double step = std::pow(10.0, e - 1);
  // Whole steps from just below the quotient, so that rounding in it adds none.
  double n = std::ceil(departure / step) - 1;
  // Judges the printed text, not the product, since printing may round below the departure.
  auto accepts = [&](double steps) {
    double back = 0;
    return ReadDouble(FormatF(steps * step, 0, decimals), 0, back) != 0 && back >= departure;
  };
  while (!accepts(n)) n += 1;
  const double t = n * step;
  return TrimmedText(t, decimals);
}

}  // namespace zmx
