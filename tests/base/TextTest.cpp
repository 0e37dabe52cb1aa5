#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>

#include "base/CText.h"

namespace zmx {
namespace {

// Names that NTFS takes for one file get one key: Unicode's simple upper
// case of the plane's letters, each run's first and last member beside a
// neighbour it does not cover; other bytes as they are.
TEST(CText, FileNamesFoldAsNtfsFoldsThem) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"Lens.zmx", "LENS.ZMX"},
      {"Линза", "ЛИНЗА"},          // Cyrillic, a run of stride 1
      {"ёЁ", "ЁЁ"},                // the run below it
      {"ödem", "ÖDEM"},            // Latin-1
      {"÷", "÷"},                  // inside the Latin-1 letters, not one
      {"ÿ", "Ÿ"},                  // to another block
      {"āĀ", "ĀĀ"},                // Latin Extended-A: lower and upper alternate
      {"ķĸ", "Ķĸ"},                // the end of that run, then a letter without a capital
      {"ß", "ß"},                  // no simple upper case
      {"ἀ", "Ἀ"},                  // three bytes
      {"ａｚ", "ＡＺ"},              // the last run of the plane
      {"µ", "Μ"},                  // the micro sign is Greek Mu in upper case
      {"\xD0", "\xD0"},            // a lead byte without its follower
      {"\xC0\xB0", "\xC0\xB0"},    // an overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate
      {"\xF0\x9D\x90\x80", "\xF0\x9D\x90\x80"},  // beyond the plane: NTFS folds UTF-16 units alone
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperFileName(c.name), c.key) << c.name;
}

// Well-formed UTF-8, each limit beside its neighbour: the last character
// before the surrogates and the first of them, the last of Unicode and the
// first beyond, the least three-byte form and its overlong twin.
TEST(CText, WellFormedUtf8) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},                 {"Линза", true},           {"\xED\x9F\xBF", true},   {"\xED\xA0\x80", false},
      {"\xF4\x8F\xBF\xBF", true}, {"\xF4\x90\x80\x80", false}, {"\xE0\xA0\x80", true},   {"\xE0\x9F\xBF", false},
      {"\xC0\xB0", false},        {"\xE2\x82", false},        {"a\xE9", false},         {"\xE2\x82\xAC", true},
  };
  for (auto [text, well] : cases) EXPECT_EQ(IsWellFormedUtf8(text), well) << text;
}

TEST(CText, NumbersInCNotation) {
  struct Case {
    const char* text;
    double value;
    size_t used;
  };
  // Leading blanks count as used: "  7e1x" uses 5 and gives 70. An exponent without digits is left
  // unread, so "1e" uses 1.
  const Case cases[] = {
      {"1.5168", 1.5168, 6},   {"-0.02 rest", -0.02, 5}, {"+5", 5, 2},       {"  7e1x", 70, 5},
      {".5", 0.5, 2},          {"5.", 5, 2},             {"1e", 1, 1},        {"1E-3", 0.001, 4},
      {"INFINITY", 0, 0},      {"inf", 0, 0},            {"NAN", 0, 0},       {"0x1A", 0, 1},
      {".", 0, 0},             {"-", 0, 0},              {"", 0, 0},          {"abc", 0, 0},
      {"1e400", HUGE_VAL, 5},  {"1e-400", 0, 6},
  };
  for (const Case& c : cases) {
    // An impossible start value shows that 0 is stored even when nothing is read.
    double v = -99;
    size_t used = ReadDouble(c.text, 0, v);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(CText, NumbersIgnoreTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
      !std::setlocale(LC_NUMERIC, "Russian_Russia.1251"))  // Windows names it so
    GTEST_SKIP() << "no comma locale installed";
  double v = 0;
  // A reader that followed a comma locale would stop at the point and use 1 character, not 9.
  EXPECT_EQ(ReadDouble("0.5875618", 0, v), 9u);
  EXPECT_EQ(v, 0.5875618);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CText, Integers) {
  long v = 0;
  EXPECT_EQ(ReadInt("12 CMT", 0, v), 2u);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(ReadInt("-3", 0, v), 2u);
  EXPECT_EQ(v, -3);
  EXPECT_EQ(ReadInt("x", 0, v), 0u);
  EXPECT_EQ(v, 0);
  // Overflow is clamped to the largest long.
  ReadInt("99999999999999999999999", 0, v);
  EXPECT_EQ(v, LONG_MAX);
}

TEST(CText, CaseAndPrefixRules) {
  EXPECT_TRUE(IsPrefixOfNoCase("seq", "SEQ"));
  EXPECT_TRUE(IsPrefixOfNoCase("S", "SEQ"));
  EXPECT_FALSE(IsPrefixOfNoCase("SEQUENTIAL", "SEQ"));
  // The prefix comes second here, but first in IsPrefixOfNoCase.
  EXPECT_TRUE(StartsWithNoCase("glas N-BK7", "GLAS"));
  EXPECT_FALSE(StartsWithNoCase("GLA", "GLAS"));
  EXPECT_TRUE(EqualsNoCase("Mirror", "MIRROR"));
  EXPECT_FALSE(EqualsNoCase("MIRRORS", "MIRROR"));
}

}  // namespace
}  // namespace zmx
