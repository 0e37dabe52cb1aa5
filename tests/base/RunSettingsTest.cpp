/*
 * Checks how a command line becomes a TRunSettings: ScanCommandLine splits the line into tokens,
 * sets the switches and fills a wavelength list of limited size. JoinArguments turns separate
 * arguments into such a line, and IsSlashOption tells an option from a path that starts with a
 * slash. Scanning adds to the settings it is given, so a test that needs a clean start makes a new
 * object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RunSettings.h"

namespace zmx {
namespace {

struct Case {
  const char* line;
  bool recalc, ignore, allow;
  std::vector<double> waves;
};

std::string ManyWaves(int n) {
  // Gives values from 0.30 upwards in steps of 0.01, cut to two decimals. Even the 40th, 0.69, is
  // an accepted wavelength, so only the count can stop the scan.
  std::string s = "/WAVE=";
  for (int k = 0; k < n; ++k) s += (k ? "," : "") + std::to_string(0.3 + 0.01 * k).substr(0, 4);
  return s;
}

std::vector<double> Waves(const TRunSettings& s) {
  // Only the first WaveCount entries of the fixed array are in use, so the rest must stay out of
  // the comparison.
  return std::vector<double>(s.Waves.begin(), s.Waves.begin() + s.WaveCount);
}

TEST(RunSettings, CommandLineTable) {
  // Whitespace separates tokens and quotes hold one together, so /WAVE 0.55 yields a value only
  // when quoted. The first bad value ends its token: 0.15,0.55 gives nothing. A hyphen separates
  // values, except in an exponent such as 5e-1. Letters after /L: count only in the order C, D, E,
  // F, G, so dFc gives D and F. A valid /L replaces the list so far, while /WAVE appends to it.
  const Case cases[] = {
      {"/r", true, false, false, {}},
      {"/REC /Recalc_Coefficients", true, false, false, {}},
      {"/RECALC_COEFFICIENTSX", false, false, false, {}},
      {"/I", false, true, false, {}},
      {"/IGNORE_NO_MATERIAL", false, true, false, {}},  // the spelling users type is accepted too
      {"/IGNORE_NO_MATERIALS", false, false, false, {}},
      {"/ignore_no_matherial", false, true, false, {}},
      {"/a", false, false, true, {}},
      {"/", false, false, false, {}},
      {"\"/r\" '/i'", true, true, false, {}},
      {",; /r", true, false, false, {}},
      {",;/r;,", false, false, false, {}},
      {"x,/r", false, false, false, {}},
      {"/R,/I", false, false, false, {}},
      {"/R\t/I\r\n/A", true, true, true, {}},
      {"C:\\lens\\file.zmx /a", false, false, true, {}},
      {"/WAVE=0.48,0.55;0.65", false, false, false, {0.48, 0.55, 0.65}},
      {"/wavelengths:0.48-0.55-0.65", false, false, false, {0.48, 0.55, 0.65}},
      {"/WAVE_LENGTH=0.5 /waves=0.6 /WAVE_S=0.7", false, false, false, {0.5, 0.6, 0.7}},
      {"/WAVE=0.55", false, false, false, {0.55}},
      {"/WAVE", false, false, false, {}},
      {"/WAVE 0.55", false, false, false, {}},
      {"'/WAVE 0.55 0.65'", false, false, false, {0.55, 0.65}},
      {"\"/WAVE 0.55 0.65\" /r", true, false, false, {0.55, 0.65}},
      {"/WAVE=0.15,0.55", false, false, false, {}},
      {"/WAVE=0.55,1.6", false, false, false, {0.55}},
      {"/WAVE=0.55,0.5.6,0.7", false, false, false, {0.55}},
      {"/WAVE=0.2,1.5", false, false, false, {}},
      {"/WAVE=5e-1", false, false, false, {0.5}},
      {"/WAVE=.5 /WAVE=0.6", false, false, false, {0.5, 0.6}},
      {"/WAVE=-0.5", false, false, false, {0.5}},
      {"/L=FE", false, false, false, {0.4861327}},
      {"/L:CDF", false, false, false, {0.6562725, 0.5875618, 0.4861327}},
      {"/L:dFc", false, false, false, {0.5875618, 0.4861327}},
      {"/l:cdefg", false, false, false, {0.6562725, 0.5875618, 0.546074, 0.4861327, 0.4358343}},
      {"/L:", false, false, false, {}},
      {"/WAVE=0.5 /L:X", false, false, false, {0.5}},
      {"/WAVE=0.48,0.55 /L:C", false, false, false, {0.6562725}},
      {"/L:C /WAVE=0.5", false, false, false, {0.6562725, 0.5}},
  };
  for (const Case& c : cases) {
    TRunSettings s;
    ScanCommandLine(c.line, s);
    EXPECT_EQ(s.RecalcCoefficients, c.recalc) << c.line;
    EXPECT_EQ(s.IgnoreNoMaterial, c.ignore) << c.line;
    EXPECT_EQ(s.AllowNoSequence, c.allow) << c.line;
    EXPECT_EQ(Waves(s), c.waves) << c.line;
  }
}

TEST(RunSettings, WaveListHoldsAtMost31Values) {
  TRunSettings s;
  ScanCommandLine(ManyWaves(31).c_str(), s);
  EXPECT_EQ(s.WaveCount, 31);
  // The same settings are scanned again, so the full list from the first call is still there and
  // the new value finds no room.
  ScanCommandLine("/WAVE=0.9", s);  // a 32nd value ends the token
  EXPECT_EQ(s.WaveCount, 31);
  TRunSettings t;
  ScanCommandLine(ManyWaves(40).c_str(), t);
  EXPECT_EQ(t.WaveCount, 31);
}

TEST(RunSettings, NullLineScansNothing) {
  TRunSettings s;
  ScanCommandLine(nullptr, s);
  EXPECT_EQ(s.WaveCount, 0);
  EXPECT_FALSE(s.RecalcCoefficients);
}

TEST(RunSettings, ArgumentsJoinLikeAWindowsCommandLine) {
  // An argument with a blank or tab is put in quotes; without them the scanner would split it and
  // lose its wavelengths.
  EXPECT_EQ(JoinArguments({"/r", "/WAVE 0.55 0.65", "a\tb", "x"}), "/r \"/WAVE 0.55 0.65\" \"a\tb\" x");
  TRunSettings s;
  ScanCommandLine(JoinArguments({"/WAVE 0.55 0.65", "/i"}).c_str(), s);
  EXPECT_EQ(Waves(s), (std::vector<double>{0.55, 0.65}));
  EXPECT_TRUE(s.IgnoreNoMaterial);
}

TEST(RunSettings, SlashOptionsAreToldFromPaths) {
  EXPECT_TRUE(IsSlashOption("/r"));
  EXPECT_TRUE(IsSlashOption("/WAVE=0.5"));
  EXPECT_TRUE(IsSlashOption("/L:CD"));
  EXPECT_FALSE(IsSlashOption("/tmp/lens.zmx"));
  // Beginning like an option is not enough: this path starts with /Wave, and /waves/a.zmx even
  // with a whole option name, yet both are paths.
  EXPECT_FALSE(IsSlashOption("/Wavefront/lens.zmx"));
  EXPECT_FALSE(IsSlashOption("/waves/a.zmx"));
  EXPECT_TRUE(IsSlashOption("/WAVELENGTHS=0.5"));
  EXPECT_TRUE(IsSlashOption("/WAVE_0.5"));
  EXPECT_TRUE(IsSlashOption("/WAVES 0.5 0.6"));
  EXPECT_FALSE(IsSlashOption("/"));
  EXPECT_FALSE(IsSlashOption("lens.zmx"));
}

}  // namespace
}  // namespace zmx
