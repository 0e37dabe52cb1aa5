#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "base/Format.h"

namespace zmx {
namespace {

// FormatG18 keeps 15 significant digits and the point, and pads on the right to 18 characters.
// Longer results are not cut. Rounding comes first, so 9.999999999999999 becomes 10.0000000000000.
TEST(Format, G18LikePrintf) {
  const std::pair<double, const char*> cases[] = {
      {1.5168, "1.51680000000000  "},   {-1, "-1.00000000000000 "},    {0.5, "0.500000000000000 "},
      {0, "0.00000000000000  "},        {50, "50.0000000000000  "},     {100, "100.000000000000  "},
      {1e-5, "1.00000000000000E-05"},   {0.0001, "0.000100000000000000"}, {1e15, "1.00000000000000E+15"},
      {123456789012345, "123456789012345.  "}, {9.999999999999999, "10.0000000000000  "},
      {-2.5e-300, "-2.50000000000000E-300"},
  };
  for (auto [v, s] : cases) EXPECT_EQ(FormatG18(v), s) << v;
  EXPECT_EQ(FormatE(-0.1040762, 20, 13), "-1.0407620000000e-01");
  EXPECT_EQ(FormatE(0.4963118, 20, 13), " 4.9631180000000e-01");
  EXPECT_EQ(FormatF(1.5168, 6, 4), "1.5168");
  // The width is a minimum: 64.1700 takes seven characters although six were asked for.
  EXPECT_EQ(FormatF(64.17, 6, 4), "64.1700");
  EXPECT_EQ(FormatF(5, 3, 1), "5.0");
  EXPECT_EQ(FormatF(0.25, 6, 4), "0.2500");
}

// The largest double whose 15 digits read back finite, beside the next one
// up (from Python's correctly rounded '%.14e'), on either sign.
TEST(Format, WhatPrintsFiniteReadsBackFinite) {
  const std::pair<double, bool> cases[] = {
      {1.797693134862315e308, true},   {1.7976931348623151e308, false}, {-1.797693134862315e308, true},
      {-1.7976931348623151e308, false}, {1.7976931348623157e308, false}, {0, true},
      {4.9e-324, true},                {HUGE_VAL, false},              {std::nan(""), false},
  };
  for (auto [v, finite] : cases) EXPECT_EQ(PrintsFinite(v), finite) << v;
  EXPECT_EQ(FormatG18(1.797693134862315e308), "1.79769313486231E+308");
}

TEST(Format, PointWhateverTheLocale) {
  // The name is copied because later setlocale calls may overwrite the string returned.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8") &&
      !std::setlocale(LC_ALL, "Russian_Russia.1251"))  // Windows names it so
    GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(FormatG18(1.5168), "1.51680000000000  ");
  EXPECT_EQ(FormatE(0.5, 20, 13), " 5.0000000000000e-01");
  EXPECT_EQ(FormatF(25.4, 3, 1), "25.4");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace zmx
