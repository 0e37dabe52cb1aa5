/*
 * Checks how AGF glass catalogs turn into a linked chain of materials and how names are then
 * looked up in it. The first test feeds literal text through Parse, which flattens the chain into
 * plain values, and compares those with a table of expected glasses. The later tests go through
 * real files and folders, where status codes, chain order and links matter as well. The folder
 * tests share the global CatalogMaterials chain, so state is reset before they load and again when
 * they finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/FakeServices.h"
#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {
namespace {

// Plain values copied out of a material, so that expected rows can be written as brace lists and
// results outlive the chain.
struct Glass {
  std::string name;
  int formula;
  std::vector<double> coef;  // leading coefficients; the rest must be 0
  double lo, hi;
};

// Runs the parser on a private chain that starts empty and returns its glasses in chain order.
// Trailing zero coefficients are cut, so a row lists just the leading ones; a zero between others
// stays, as in {1.0942, 0, 0.0108}.
std::vector<Glass> Parse(const std::string& text) {
  TMaterial* chain = nullptr;
  int n = ParseAgfCatalog(text, "CAT", &chain);
  std::vector<Glass> out;
  for (TMaterial* m = chain; m; m = m->FNext) {
    std::vector<double> c(m->FCoef.begin(), m->FCoef.end());
    while (!c.empty() && c.back() == 0) c.pop_back();
    out.push_back({m->FName, m->FFormula, c, m->FLambdaMin, m->FLambdaMax});
    EXPECT_EQ(m->FCatalog, "CAT");
  }
  // The parser's return value must equal the number of materials it linked, so rejected records
  // may not be counted.
  EXPECT_EQ(size_t(n), out.size());
  // Names and numbers were copied into out above, so nothing returned points into the chain.
  delete chain;
  return out;
}

// Widens ASCII by adding a zero byte to each character: "N" becomes 4E 00 in little endian and 00
// 4E in big endian. The zero has to be appended as a char, because the string literal "\0" would
// append nothing.
std::string Utf16(const std::string& ascii, bool bom, bool bigEndian) {
  std::string out = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// The closing line break matters: one case appends more records directly to this text.
const std::string kOne = "NM A 2 0 1.5 50\r\nCD 1 0.01\r\nLD 0.4 0.8\r\n";

TEST(AgfReader, RecordRules) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Glass> glasses;
  };
  // LD may come before or after CD, and a range read before CD waits for the glass that CD makes.
  // Hence a one-number LD before CD drops the waiting 0.4 to 0.8 and the glass gets the default
  // 0.35 to 0.75, while the same line after CD leaves the finished glass at 0.4 to 0.8. Bare
  // number lines continue the CD or LD above them: 4 + 4 + 2 values fill the ten coefficients, and
  // the 11 that follows is dropped.
  const Case cases[] = {
      {"NM CD LD", kOne, {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"LD before CD", "NM A 2\r\nLD 0.4 0.8\r\nCD 1 0.01\r\n", {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"reversed LD", "NM A 2\r\nLD 0.8 0.4\r\nCD 1\r\n", {{"A", 2, {1}, 0.4, 0.8}}},
      {"one-number LD before CD", "NM A 2\r\nLD 0.4 0.8\r\nLD 0.5\r\nCD 1\r\n", {{"A", 2, {1}, 0.35, 0.75}}},
      {"one-number LD after CD", "NM A 2\r\nLD 0.4 0.8\r\nCD 1\r\nLD 0.5\r\n", {{"A", 2, {1}, 0.4, 0.8}}},
      {"no LD", "NM A 1\r\nCD 2.25\r\n", {{"A", 1, {2.25}, 0.35, 0.75}}},
      {"twelve numbers keep ten", "NM A 11\r\nCD 1 2 3 4 5 6 7 8 9 10 11 12\r\n",
       {{"A", 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.35, 0.75}}},
      {"separators", "NM A 2\r\nCD 1,2;3/4|5 ,; 6\r\n", {{"A", 2, {1, 2, 3, 4, 5, 6}, 0.35, 0.75}}},
      {"number that does not convert ends the line", "NM A 2\r\nCD 1 x 3\r\n", {{"A", 2, {1}, 0.35, 0.75}}},
      {"CD without numbers", "NM A 2\r\nCD\r\n", {}},
      {"formula 0 and 14 make nothing; their LD leaves the glass before",
       kOne + "NM B 0\r\nCD 1\r\nLD 0.1 0.2\r\nNM C 14\r\nCD 1\r\nLD 0.1 0.2\r\n",
       {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"LD after the record sets the last glass", "NM A 2\r\nCD 1\r\nTD 1\r\nLD 0.3 2\r\n", {{"A", 2, {1}, 0.3, 2}}},
      {"lower-case keywords", "nm a 13\r\ncd 1\r\nld 0.4 0.8\r\n", {{"a", 13, {1}, 0.4, 0.8}}},
      {"NMX is no NM line", "NMX A 2\r\nCD 1\r\n", {}},
      {"commas belong to the name", "NM DICHLORODECANE-TE-1,10 2 000000.000 1.45934 55.16 0 1 -\r\nCD 1.0942E+00 0.0 1.08E-02\r\n",
       {{"DICHLORODECANE-TE-1,10", 2, {1.0942, 0, 0.0108}, 0.35, 0.75}}},
      {"semicolon belongs to the name", "NM A;B 2\r\nCD 1\r\n", {{"A;B", 2, {1}, 0.35, 0.75}}},
      {"name without anything after it", "NM A\r\nCD 1\r\n", {}},
      {"tab after keyword, leading blanks", "  NM\tA\t2\r\n\tCD\t1\r\n", {{"A", 2, {1}, 0.35, 0.75}}},
      {"long name keeps 37", "NM " + std::string(40, 'N') + " 2\r\nCD 1\r\n", {{std::string(37, 'N'), 2, {1}, 0.35, 0.75}}},
      {"CR only", "NM A 2\rCD 1\rLD 0.4 0.8\r", {{"A", 2, {1}, 0.4, 0.8}}},
      {"LF only", "NM A 2\nCD 1\nLD 0.4 0.8", {{"A", 2, {1}, 0.4, 0.8}}},
      {"wrapped CD (4, 4, 2)", "NM A 13\r\nCD 1 2 3 4\r\n5 6 7 8\r\n9 10\r\n11\r\nLD 0.4 0.8\r\n",
       {{"A", 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.4, 0.8}}},
      {"wrapped numbers after TD are ignored", "NM A 2\r\nCD 1\r\nTD 5\r\n6 7\r\n", {{"A", 2, {1}, 0.35, 0.75}}},
      {"signed and point-led continuations", "NM A 2\r\nCD 1\r\n-2 +3\r\n.5\r\n", {{"A", 2, {1, -2, 3, 0.5}, 0.35, 0.75}}},
      {"wrapped LD", "NM A 2\r\nCD 1\r\nLD 0.4\r\n0.8\r\n", {{"A", 2, {1}, 0.4, 0.8}}},
      {"CD numbers all on the next line", "NM A 2\r\nCD\r\n1 0.01\r\n", {{"A", 2, {1, 0.01}, 0.35, 0.75}}},
      {"UTF-16 LE with mark", Utf16(kOne, true, false), {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"UTF-16 BE with mark", Utf16(kOne, true, true), {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + kOne, {{"A", 2, {1, 0.01}, 0.4, 0.8}}},
      {"UTF-16 without mark yields nothing", Utf16(kOne, false, false), {}},
  };
  for (const Case& c : cases) {
    auto got = Parse(c.text);
    // The sizes must agree before the loop below indexes both vectors; a mismatch ends the whole
    // test, so later rows are not run.
    ASSERT_EQ(got.size(), c.glasses.size()) << c.what;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].name, c.glasses[k].name) << c.what;
      EXPECT_EQ(got[k].formula, c.glasses[k].formula) << c.what;
      // Doubles are compared exactly, so the reader must convert text to the same value as the
      // compiler does: 1.08E-02 has to equal the literal 0.0108.
      EXPECT_EQ(got[k].coef, c.glasses[k].coef) << c.what;
      EXPECT_EQ(got[k].lo, c.glasses[k].lo) << c.what;
      EXPECT_EQ(got[k].hi, c.glasses[k].hi) << c.what;
    }
  }
}

TEST(AgfReader, FileResultsAndChainOrder) {
  ResetProcessState();
  test::TempDir dir;
  test::WriteBytes(dir / "empty.agf", "");
  test::WriteBytes(dir / "One.agf", kOne);
  test::WriteBytes(dir / "Two.AGF", "NM B 1\r\nCD 2.25\r\nNM a 1\r\nCD 4\r\n");
  // A file that can't be found and one that holds nothing give different codes, and neither may
  // leave a material behind.
  EXPECT_EQ(LoadAgfCatalog(dir / "missing.agf").status, -1);
  EXPECT_EQ(LoadAgfCatalog(dir / "empty.agf").status, -2);
  EXPECT_EQ(CatalogMaterials, nullptr);
  // Read one file at a time or several at once, the chain is the same, and
  // joins what the chain held before.
  for (int threads : {1, 3}) {
    // Each pass must start from an empty chain, or the count of 3 below would include the previous
    // pass's glasses.
    ResetProcessState();
    auto loads = LoadCatalogFolder(dir.path() + "/", nullptr, false, threads);
    // Upper-case letters sort before lower-case ones, which puts empty.agf last. Both spellings of
    // the extension are picked up.
    ASSERT_EQ(loads.size(), 3u);  // One.agf, Two.AGF, empty.agf in byte order
    EXPECT_EQ(loads[0].file, "One.agf");
    EXPECT_EQ(loads[0].result, 1);
    EXPECT_EQ(loads[1].result, 2);
    EXPECT_EQ(loads[2].result, -2);
    ASSERT_EQ(CountMaterials(CatalogMaterials), 3u);
    EXPECT_EQ(CatalogMaterials->FName, "A");
    EXPECT_EQ(CatalogMaterials->FCatalog, "One");
    EXPECT_EQ(CatalogMaterials->FNext->FName, "B");
    EXPECT_EQ(CatalogMaterials->FNext->FNext->FCatalog, "Two");
    // Same names from two catalogs are both kept; the one nearer the head wins.
    EXPECT_EQ(FindMaterial(CatalogMaterials, "A")->FCatalog, "One");
    // Loading the same folder again doesn't replace or merge anything: 3 + 3 = 6, and the fourth
    // material is the first of the new batch, from One.
    LoadCatalogFolder(dir.path() + "/", nullptr, false, threads);
    ASSERT_EQ(CountMaterials(CatalogMaterials), 6u);
    EXPECT_EQ(CatalogMaterials->FNext->FNext->FNext->FCatalog, "One");
    // Walks the joined chain to prove that materials added by the second load also point to the
    // common head and to their true predecessor, across file borders too.
    const TMaterial* before = nullptr;
    for (const TMaterial* m = CatalogMaterials; m; before = m, m = m->FNext) {
      EXPECT_EQ(m->FHead, CatalogMaterials) << threads << " " << m->FName;
      EXPECT_EQ(m->FPrev, before) << threads << " " << m->FName;
    }
  }
  ResetProcessState();
}

// Real records of liebetraut.agf, MISC.AGF and NHG.agf.
TEST(AgfReader, RealRecordsWithCommasIndicesBelowOneAndNoData) {
  ResetProcessState();
  TMaterial* chain = nullptr;
  ASSERT_EQ(LoadAgfCatalog(test::DataPath("records/FLUIDS.AGF"), &chain).status, 7);
  // Expected materials in file order. An unusable record still takes its place, and both DUP
  // entries must appear.
  const struct {
    const char* name;
    int formula;
    bool usable;
  } expect[] = {{"DIBROMOHEXANE-1,6", 2, true}, {"DICHLORODECANE-TE-1,10", 2, true}, {"VACUUM", 2, true},
                {"IRG101", 1, false},           {"DUP", 1, true},                  {"DUP", 1, true},
                {"IRG102", 1, false}};
  const TMaterial* m = chain;
  for (const auto& e : expect) {
    // Stops before a null pointer is read if the chain is shorter than the table.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FName, e.name);
    EXPECT_EQ(m->FFormula, e.formula) << e.name;
    EXPECT_EQ(IsUsableGlass(*m), e.usable) << e.name;
    m = m->FNext;
  }
  // The d line in micrometres, the unit of the formulas. With a zero pole, each Sellmeier term's
  // fraction is 1 and just its coefficient remains.
  const double d = 0.5875618;
  // Sellmeier with zero poles: n^2 = 1 + 1.0942 + 0.0108 at every wavelength.
  EXPECT_NEAR(MaterialIndex(FindMaterial(chain, "DICHLORODECANE-TE-1,10"), d), std::sqrt(2.105), 1e-12);
  // VACUUM relative to air: the catalog's nd is 0.999728.
  EXPECT_NEAR(MaterialIndex(FindMaterial(chain, "VACUUM"), d), 0.999728, 5e-7);
  // A record without data is passed over by the lookup but kept in the chain.
  EXPECT_EQ(FindMaterial(chain, "IRG101"), nullptr);
  delete chain;
}

TEST(AgfReader, LookupPassesOverRecordsWithoutData) {
  ResetProcessState();
  LoadCatalogFolder(test::DataPath("records/"));
  // FLUIDS.AGF supplies seven of these, as the test above shows; the other two come from the rest
  // of the folder.
  ASSERT_EQ(CountMaterials(CatalogMaterials), 9u);
  // The lower-case query also shows that lookup ignores case.
  const TMaterial* irg = FindMaterial(CatalogMaterials, "irg101");
  ASSERT_NE(irg, nullptr);
  EXPECT_EQ(irg->FCatalog, "IRGLASS");  // the later record of the name
  EXPECT_EQ(FindMaterial(CatalogMaterials, "IRG102"), nullptr);  // shadows nothing, is nothing
  // Both DUP records in FLUIDS.AGF are usable, so position in the chain decides which one answers.
  EXPECT_EQ(FindMaterial(CatalogMaterials, "DUP")->FCoef[0], 2.25);
  ResetProcessState();
}

}  // namespace
}  // namespace zmx
