#include <gtest/gtest.h>


#include <cmath>
#include <functional>

#include "base/FakeServices.h"
#include "base/RunSettings.h"
#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"

namespace zmx {
namespace {

const double kWaves[5] = {0.7, 0.6562725, 0.5875618, 0.4861327, 0.4358343};

// A Conrady glass n = c0 + c1/l + c2/l^3.5 appended to CatalogMaterials; with
// c2 = 0 its nd and vd are exactly the ones asked for, up to rounding.
TMaterial* Conrady(const char* name, double nd, double vd, double c2 = 0, double lo = 0.35, double hi = 0.75) {
  double c1 = vd == 0 ? 0 : kFC * (nd - 1) / vd;
  double c[3] = {nd - c1 * kInvLambdaD - c2 / std::pow(0.5875618, 3.5), c1, c2};
  auto* m = new TMaterial(name, 5, CatalogMaterials, c, 3, lo, hi);
  if (!CatalogMaterials) CatalogMaterials = m;
  return m;
}

class ModelFit : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
};

TEST_F(ModelFit, ExclusionBounds) {
  struct Case {
    const char* what;
    std::function<TMaterial*()> make;
    bool used;
  };
  const Case cases[] = {
      {"no LD line", [] { return Conrady("A", 1.6, 50); }, true},
      {"range starts at 0.42", [] { return Conrady("B", 1.6, 50, 0, 0.42, 2); }, false},
      {"range ends at 0.65", [] { return Conrady("C", 1.6, 50, 0, 0.3, 0.65); }, false},
      {"vd just below 30", [] { return Conrady("D", 1.6, 29.999); }, false},
      {"vd just above 30", [] { return Conrady("E", 1.6, 30.001); }, true},
      {"vd just below 66", [] { return Conrady("F", 1.6, 65.999); }, true},
      {"vd just above 66", [] { return Conrady("G", 1.6, 66.001); }, false},
      {"index at 0.7 below 1.4", [] { return Conrady("H", 1.402, 40); }, false},
      {"index at g above 1.8 with nd below", [] { return Conrady("I", 1.79, 40); }, false},
      {"nF = nC", [] { return Conrady("J", 1.6, 0); }, false},
      {"formula above 9", [] { TMaterial* m = Conrady("K", 1.6, 50); m->FFormula = 12; return m; }, false},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    TMaterial* m = c.make();
    m->FNd = m->FVd = m->FSlope = 99;  // left from an earlier fit
    FitModelDispersion();
    EXPECT_EQ(m->FNd != 0, c.used) << c.what;
    if (!c.used) {
      EXPECT_EQ(m->FVd, 0) << c.what;
      EXPECT_EQ(m->FSlope, 0) << c.what;
    }
  }
  // The preconditions of the index cases hold.
  ResetProcessState();
  TMaterial* i = Conrady("I", 1.79, 40);
  EXPECT_LT(MaterialIndex(i, 0.5875618), 1.8);
  EXPECT_GE(MaterialIndex(i, 0.4358343), 1.8);
  TMaterial* h = Conrady("H", 1.402, 40);
  EXPECT_LE(MaterialIndex(h, 0.7), 1.4);
}

TEST_F(ModelFit, TwoUsableGlassesGiveZeros) {
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  delete CatalogMaterials->FNext->FNext;  // keep N-BK7 and F2
  EXPECT_EQ(FitModelDispersion(), 2);
  for (const TModelSet* s : {&MdK_A, &MdK_B, &MdK_C}) EXPECT_EQ(*s, TModelSet{});
}

TEST_F(ModelFit, CountedGlassesReproduceTheirOwnIndices) {
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  LoadAgfCatalog(test::SamplesPath("glass/SAMPLE.AGF"));
  for (int k = 0; k < 8; ++k) Conrady("C", 1.5 + 0.03 * k, 35 + 3 * k, 0.0001 * (k % 3));
  int counted = FitModelDispersion();
  EXPECT_GE(counted, 10);
  int checked = 0;
  for (const TMaterial* g = CatalogMaterials; g; g = g->FNext) {
    if (!TakesPart(*g)) continue;
    for (double l : kWaves) {
      double x = 1 / l - kInvLambdaD;
      double poly = g->FFit[0] * x + g->FFit[1] * x * x + g->FFit[2] * x * x * x + g->FFit[3] * x * x * x * x;
      EXPECT_NEAR(g->FNd + g->FSlope * x + poly, MaterialIndex(g, l), 1e-12) << g->FName << " at " << l;
    }
    EXPECT_NEAR(g->FVd, (g->FNd - 1) / (MaterialIndex(g, 0.4861327) - MaterialIndex(g, 0.6562725)), 1e-9);
    ++checked;
  }
  EXPECT_EQ(checked, counted);
  // A model glass from a counted glass's nd and vd lands at its nd exactly.
  const double nv[2] = {CatalogMaterials->FNd, CatalogMaterials->FVd};
  TMaterial model("M", 0, nullptr, nv, 2, 0.35, 0.75);
  EXPECT_NEAR(MaterialIndex(&model, 0.5875618), nv[0], 1e-15);
}

// Glasses whose FFit[0] is exactly the quadratic a(t) = 2 (t - m)^2 + 0.5 (t - m) + 0.1 - 2 Vt.
struct QuadraticChain {
  TMaterial* head = nullptr;
  double m = 0, Vt = 0;
  QuadraticChain(bool zeroFits = false) {
    const double ts[] = {0.005, 0.008, 0.01, 0.013, 0.02};
    for (double t : ts) m += t / 5;
    for (double t : ts) Vt += (t - m) * (t - m) / 5;
    for (double t : ts) {
      double c = 0;
      auto* g = new TMaterial("Q", 1, head, &c, 1, 0.35, 0.75);
      if (!head) head = g;
      g->FNd = 1.5;
      g->FVd = 50;
      g->FSlope = t;
      double u = t - m;
      g->FFit = {zeroFits ? 0 : 2 * u * u + 0.5 * u + 0.1 - 2 * Vt, zeroFits ? 0 : 0.3, 0, 0};
    }
  }
  ~QuadraticChain() { delete head; }
};

TEST(RefineModelSet, Cases) {
  QuadraticChain q;
  double pa = 2, pb = 0.5, pc = 0.1;
  EXPECT_EQ(ModelSetResidual(0, pa, pb, pc, q.m, q.Vt, q.head), 0);
  // At the minimum no probe improves: ten halvings, nothing changes.
  ASSERT_TRUE(RefineModelSet(0, &pa, &pb, &pc, q.m, q.Vt, 0.2, 0.015, q.head));
  EXPECT_EQ(pa, 2);
  EXPECT_EQ(pb, 0.5);
  EXPECT_EQ(pc, 0.1);
  // From elsewhere the residual never ends above where it started.
  const double starts[][3] = {{0, 0, 0}, {5, -1, 0.3}, {-3, 2, -0.2}, {2, 0.5, 0.2}};
  for (auto& s : starts) {
    double a = s[0], b = s[1], c = s[2];
    double before = ModelSetResidual(0, a, b, c, q.m, q.Vt, q.head);
    ASSERT_TRUE(RefineModelSet(0, &a, &b, &c, q.m, q.Vt, 0.2, 0.015, q.head));
    EXPECT_LE(ModelSetResidual(0, a, b, c, q.m, q.Vt, q.head), before);
  }
  // Refusals leave the values alone.
  double a = 1, b = 2, c = 3;
  EXPECT_FALSE(RefineModelSet(0, &a, &b, &c, q.m, q.Vt, 0, 0.015, q.head));
  EXPECT_FALSE(RefineModelSet(0, &a, &b, &c, q.m, q.Vt, 0.2, 0, q.head));
  EXPECT_FALSE(RefineModelSet(4, &a, &b, &c, q.m, q.Vt, 0.2, 0.015, q.head));
  EXPECT_FALSE(RefineModelSet(0, nullptr, &b, &c, q.m, q.Vt, 0.2, 0.015, q.head));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // Glasses whose fits are all 0 count for nothing: residual 0, no change.
  QuadraticChain zeros(true);
  EXPECT_EQ(ModelSetResidual(0, 1, 2, 3, zeros.m, zeros.Vt, zeros.head), 0);
  ASSERT_TRUE(RefineModelSet(0, &a, &b, &c, zeros.m, zeros.Vt, 0.2, 0.015, zeros.head));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(ModelSetResidual(0, 1, 2, 3, zeros.m, zeros.Vt, nullptr), 0);
}

class CoefficientFile : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
  test::TempDir dir;
};

TEST_F(CoefficientFile, WritesTheBuiltInSetsAndReadsThemBack) {
  std::string path = dir / "conv.MMK";
  ASSERT_EQ(WriteModelCoefficients(path), 0);
  EXPECT_EQ(test::ReadBytes(path), test::ReadBytes(test::DataPath("golden/Builtin.MMK")));
  MdK_A = MdK_B = MdK_C = TModelSet{};
  ASSERT_EQ(ReadModelCoefficients(path).status, 0);
  EXPECT_EQ(MdK_A, kBuiltinMdK_A);
  EXPECT_EQ(MdK_B, kBuiltinMdK_B);
  EXPECT_EQ(MdK_C, kBuiltinMdK_C);
  // A read-only file is replaced; a folder is refused and left alone.
  test::MakeReadOnly(path);
  MdK_A[0] = 1;
  ASSERT_EQ(WriteModelCoefficients(path), 0);
  EXPECT_NE(test::ReadBytes(path).find("MdK_A:  1.0000000000000e+00;"), std::string::npos);
  test::fs::create_directory(dir / "folder.MMK");
  EXPECT_EQ(WriteModelCoefficients(dir / "folder.MMK"), -2);
  EXPECT_TRUE(test::fs::is_directory(dir / "folder.MMK"));
  EXPECT_EQ(WriteModelCoefficients(""), -1);
  // A failed write leaves the old file.
  FakeServices fake;
  fake.writeLimit = 10;
  ScopedServices use(fake);
  std::string before = test::ReadBytes(path);
  EXPECT_EQ(WriteModelCoefficients(path), -2);
  EXPECT_EQ(test::ReadBytes(path), before);
}

TEST_F(CoefficientFile, ReaderCases) {
  const std::string a = "MdK_A: 1e-4 2e-4 3e-4 4e-4\r\n", b = "MdK_B: 5e-4 6e-4 7e-4 8e-4\r\n", c = "MdK_C: 9e-4 10e-4 11e-4 12e-4\r\n";
  const std::string head = "Model: Inversion Range 4\r\nUse Polynom Range 2\r\n";
  struct Case {
    const char* what;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"as written", head + a + b + c, 0},
      {"no Model: line", "Use Polynom Range 2\r\n" + a + b + c, 0},
      {"lower case", "model: inversion range 4\r\nuse polynom\r\nmdk_a 1e-4 2e-4 3e-4 4e-4\r\nmdk_b=5e-4,6e-4,7e-4,8e-4\r\nmdk_c:9e-4;10e-4;11e-4;12e-4", 0},
      {"Model: repeated, separators", "Model:=,; Inversion Range 4 more\r\nMODEL: Inversion Range 4\r\n" + head.substr(26) + a + b + c, 0},
      {"Inversion Range 3", "Model: Inversion Range 3\r\n" + head.substr(26) + a + b + c, -7},
      {"Use Polynomial Range 5", "Use Polynomial Range 5\r\n" + a + b + c, 0},
      {"three numbers", head + a + "MdK_B: 5e-4 6e-4 7e-4\r\n" + c, -6},
      {"a word among the numbers", head + a + "MdK_B: 5e-4 x 7e-4 8e-4\r\n" + c, -6},
      {"separators without blanks", head + "MdK_A:1e-4,2e-4;3e-4,4e-4\r\n" + b + c, 0},
      {"a fifth number is ignored", head + "MdK_A: 1e-4 2e-4 3e-4 4e-4 5e-4\r\n" + b + c, 0},
      {"comments anywhere", "# c\r\n" + head + "// c\r\n" + a + "-- c\r\n" + b + c + "# after\r\n", 0},
      {"text after MdK_C", head + a + b + c + "more\r\n", -6},
      {"lines out of order", head + b + a + c, -6},
      {"unknown line first", "Hello\r\n" + head + a + b + c, -8},
      {"ends after MdK_B", head + a + b, -9},
      // Numbers, but no glass has such indices: refused as a NaN would be.
      {"1e308 in every term", head + "MdK_A: 1e308 1e308 1e308 1e308\r\nMdK_B: 1e308 1e308 1e308 1e308\r\n"
                              "MdK_C: 1e308 1e308 1e308 1e308\r\n", -10},
      {"beyond a double", head + a + b + "MdK_C: 1e309 0 0 0\r\n", -10},
      {"nan is no number", head + a + b + "MdK_C: nan 0 0 0\r\n", -6},
      // The correction's limit of 1 where |x| is largest, x(0.4) = 0.7980514:
      // C1 x below 1.2530 at t = 0, C4 x^4 below 2.4654, B1 0.1 x below
      // 12.530, A1 0.01 x below 125.30, either sign.
      {"C1 just inside", head + a + b + "MdK_C: 1.25 0 0 0\r\n", 0},
      {"C1 just outside", head + a + b + "MdK_C: 1.26 0 0 0\r\n", -10},
      {"C1 negative, outside", head + a + b + "MdK_C: -1.26 0 0 0\r\n", -10},
      {"C4 just inside", head + a + b + "MdK_C: 0 0 0 2.46\r\n", 0},
      {"C4 just outside", head + a + b + "MdK_C: 0 0 0 2.47\r\n", -10},
      {"B1 just inside", head + a + "MdK_B: 12.5 0 0 0\r\n" + c, 0},
      {"B1 just outside", head + a + "MdK_B: -12.6 0 0 0\r\n" + c, -10},
      {"A1 just inside", head + "MdK_A: -125 0 0 0\r\n" + b + c, 0},
      {"A1 just outside", head + "MdK_A: 126 0 0 0\r\n" + b + c, -10},
      {"LF only and no final line end", "Use Polynom\n" + std::string("MdK_A 1e-4 2e-4 3e-4 4e-4\nMdK_B 5e-4 6e-4 7e-4 8e-4\nMdK_C 9e-4 10e-4 11e-4 12e-4"), 0},
  };
  for (const Case& k : cases) {
    SetBuiltinModelCoefficients();
    EXPECT_EQ(ParseModelCoefficients(k.text).status, k.result) << k.what;
    if (k.result == 0 && std::string(k.what).find("just inside") != std::string::npos) continue;
    if (k.result == 0) {
      EXPECT_EQ(MdK_A, (TModelSet{1e-4, 2e-4, 3e-4, 4e-4})) << k.what;
      EXPECT_EQ(MdK_C, (TModelSet{9e-4, 10e-4, 11e-4, 12e-4})) << k.what;
    } else {
      EXPECT_EQ(MdK_B, kBuiltinMdK_B) << k.what;  // the sets stay on any failure
    }
  }
  // Where reading stopped: the line that decided, the first and the last.
  EXPECT_EQ(ParseModelCoefficients("Hello\r\n" + head).line, 1);
  EXPECT_EQ(ParseModelCoefficients(head + "MdK_A: 1 2\r\n").line, 3);
  EXPECT_EQ(ParseModelCoefficients(head + "MdK_A: 1e-4 2e-4 3e-4 4e-4\r\nMdK_B: x\r\n").line, 4);
  test::WriteBytes(dir / "empty.MMK", "");
  EXPECT_EQ(ReadModelCoefficients("").status, -1);
  EXPECT_EQ(ReadModelCoefficients(dir / "missing.MMK").status, -2);
  EXPECT_EQ(ReadModelCoefficients(dir.path()).status, -2);
  EXPECT_EQ(ReadModelCoefficients(dir / "empty.MMK").status, -3);
}

TEST_F(CoefficientFile, StartUpDecision) {
  // What the file holds: damaged, the coefficients alone (as the file of an
  // earlier version, or one made by hand), or with the record of the
  // catalogs loaded, or of others.
  enum Stored { Damaged, Unrecorded, Same, Other };
  struct Case {
    bool catalogs, recalc, havePath;
    Stored stored;
    bool chosen;
    CoefficientSource source;
    CoefficientFit fit;
  };
  using S = CoefficientSource;
  using F = CoefficientFit;
  const Case cases[] = {
      {false, false, true, Unrecorded, false, S::File, F::None},
      {false, true, true, Unrecorded, false, S::File, F::None},
      {false, false, true, Damaged, false, S::BuiltIn, F::None},
      {false, false, false, Damaged, false, S::BuiltIn, F::None},
      {true, true, true, Same, false, S::FittedAndWritten, F::Asked},
      {true, false, false, Damaged, false, S::Fitted, F::NoPath},
      {true, true, false, Damaged, false, S::Fitted, F::Asked},
      {true, false, true, Same, false, S::File, F::None},
      {true, false, true, Same, true, S::File, F::None},
      {true, false, true, Damaged, false, S::FittedAndWritten, F::Unreadable},
      {true, false, true, Damaged, true, S::FittedAndWritten, F::Unreadable},
      // The catalogs changed since the fit: fitted again, chosen file or not.
      {true, false, true, Other, false, S::FittedAndWritten, F::OtherCatalogs},
      {true, false, true, Other, true, S::FittedAndWritten, F::OtherCatalogs},
      // No record: the programs' own file is fitted again, a chosen one kept.
      {true, false, true, Unrecorded, false, S::FittedAndWritten, F::Unrecorded},
      {true, false, true, Unrecorded, true, S::File, F::None},
  };
  const std::string sets = std::string("Use Polynom Range 2\r\n") +
                           "MdK_A: 1e-4 2e-4 3e-4 4e-4\r\nMdK_B: 5e-4 6e-4 7e-4 8e-4\r\nMdK_C: 9e-4 1e-3 1.1e-3 1.2e-3\r\n";
  for (const Case& c : cases) {
    ResetProcessState();
    LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
    const std::string record = CatalogRecordLine(RecordCatalogMaterials()) + "\r\n";
    const std::string stored = c.stored == Damaged      ? "damaged"
                               : c.stored == Unrecorded ? sets
                               : c.stored == Same       ? sets + record
                                                        : sets + "# catalogs 0123456789abcdef: 3 glasses of MINI\r\n";
    if (!c.catalogs) ResetProcessState();
    std::string path = dir / "conv.MMK";
    test::WriteBytes(path, stored);
    RunSettings.RecalcCoefficients = c.recalc;
    TCoefficientStart got = StartModelCoefficients({c.havePath ? path : "", true, c.chosen});
    const std::string what = std::to_string(c.catalogs) + std::to_string(c.recalc) + std::to_string(c.havePath) +
                             std::to_string(c.stored) + std::to_string(c.chosen);
    EXPECT_EQ(int(got.source), int(c.source)) << what;
    EXPECT_EQ(int(got.fit), int(c.fit)) << what;
    EXPECT_EQ(got.counted, c.fit == F::None ? 0 : 3) << what;
    std::string after = test::ReadBytes(path);
    if (c.source == S::File) {
      EXPECT_EQ(MdK_A, (TModelSet{1e-4, 2e-4, 3e-4, 4e-4})) << what;
    } else if (c.source == S::BuiltIn) {
      EXPECT_EQ(MdK_A, kBuiltinMdK_A) << what;
    }
    if (c.source == S::FittedAndWritten) {
      // Written with the record of the catalogs it was fitted over.
      EXPECT_EQ(after, ModelCoefficientsText() + record) << what;
    } else {
      EXPECT_EQ(after, stored) << what;
    }
  }
  // An inspection fits over other catalogs for itself and leaves the file.
  ResetProcessState();
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  const std::string other = sets + "# catalogs 0123456789ABCDEF: 3 glasses of MINI\r\n";
  test::WriteBytes(dir / "conv.MMK", other);
  TCoefficientStart inspect = StartModelCoefficients({dir / "conv.MMK", false, false});
  EXPECT_EQ(int(inspect.source), int(S::Fitted));
  EXPECT_EQ(int(inspect.fit), int(F::OtherCatalogs));
  EXPECT_EQ(test::ReadBytes(dir / "conv.MMK"), other);
  // The default file's folder is made; a chosen file's is not.
  EXPECT_EQ(int(StartModelCoefficients({dir / "made/conv.MMK", true, false}).source), int(S::FittedAndWritten));
  EXPECT_TRUE(test::fs::is_regular_file(dir / "made/conv.MMK"));
  EXPECT_EQ(int(StartModelCoefficients({dir / "not/conv.MMK", true, true}).source), int(S::FittedNotWritten));
  EXPECT_FALSE(test::fs::exists(dir / "not"));
}

TEST_F(CoefficientFile, TheRecordFollowsWhatDecidesTheFit) {
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  const TCatalogRecord mini = RecordCatalogMaterials();
  EXPECT_EQ(mini.glasses, 3u);
  EXPECT_EQ(mini.catalogs, std::vector<std::string>{"MINI"});
  // The same catalog loaded anew gives the same digest; one coefficient,
  // one end of a range, the formula, a second catalog or another order
  // change it.
  ResetProcessState();
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  EXPECT_EQ(RecordCatalogMaterials().digest, mini.digest);
  const auto changed = [&](auto change) {
    ResetProcessState();
    LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
    change();
    return RecordCatalogMaterials().digest != mini.digest;
  };
  EXPECT_TRUE(changed([] { CatalogMaterials->FCoef[0] += 1e-12; }));
  EXPECT_TRUE(changed([] { CatalogMaterials->FNext->FNext->FCoef[9] = 1e-9; }));
  EXPECT_TRUE(changed([] { CatalogMaterials->FLambdaMax = 2.6; }));
  EXPECT_TRUE(changed([] { CatalogMaterials->FNext->FLambdaMin = 0.31; }));
  EXPECT_TRUE(changed([] { CatalogMaterials->FFormula = 1; }));
  EXPECT_TRUE(changed([] { std::swap(CatalogMaterials->FCoef, CatalogMaterials->FNext->FCoef); }));
  EXPECT_TRUE(changed([] { LoadAgfCatalog(test::DataPath("records/IRGLASS.AGF")); }));
  // A name alone decides nothing.
  EXPECT_FALSE(changed([] { CatalogMaterials->FName = "OTHER"; }));

  const std::string line = CatalogRecordLine(mini);
  EXPECT_EQ(line.rfind("# catalogs ", 0), 0u);
  EXPECT_EQ(line.substr(27), ": 3 glasses of MINI");
  const std::string hex = line.substr(11, 16);
  std::string upper = hex;
  for (char& ch : upper) ch = char(std::toupper(ch));
  const struct {
    std::string text;
    bool found;
  } cases[] = {
      {"Use Polynom\r\n" + line + "\r\n", true},
      {"# CATALOGS " + upper + ": 3 glasses\r\n", true},  // any letter case
      {"# catalogs " + hex + "\r\n", false},              // no colon
      {"# catalogs " + hex + " 3 glasses\r\n", false},    // nor here
      {"# catalogs " + hex.substr(1) + ": 3 glasses\r\n", false},  // 15 digits
      {"# catalogs " + hex.substr(0, 15) + "g: 3 glasses\r\n", false},
      {"# catalog " + hex + ": 3 glasses\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::optional<uint64_t> got = RecordedCatalogDigest(c.text);
    EXPECT_EQ(got.has_value(), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(*got, mini.digest) << c.text;
    }
  }
  // The file as written reads back: its record is a comment line.
  SetBuiltinModelCoefficients();
  EXPECT_EQ(ParseModelCoefficients(ModelCoefficientsText(mini)).status, 0);
}

TEST(CoefficientPath, BesideTheExecutable) {
  FakeServices fake;
  ScopedServices use(fake);
  test::TempDir dir;
  test::WriteBytes(dir / "conv.exe", "MZ");
  fake.executablePath = dir / "conv.exe";
  EXPECT_EQ(CoefficientFilePath(), dir / "conv.MMK");
  fake.executablePath = dir / "zmxconv";
  EXPECT_EQ(CoefficientFilePath(), "");  // does not exist
  test::WriteBytes(dir / "zmxconv", "");
  EXPECT_EQ(CoefficientFilePath(), dir / "zmxconv.MMK");
  // Where the executable's folder may not be written, the user's data folder.
  EXPECT_EQ(DefaultCoefficientPath("/data/zmx2vestra/"), dir / "zmxconv.MMK");
  fake.readOnlyFolders.insert(dir.path() + "/");
  EXPECT_EQ(DefaultCoefficientPath("/data/zmx2vestra/"), "/data/zmx2vestra/zmxconv.MMK");
  EXPECT_EQ(DefaultCoefficientPath(""), dir / "zmxconv.MMK");
  // Installed in a prefix's bin folder: the data folder even where the
  // folder may be written (as root), and no file at all without one.
  const struct {
    const char* folder;
    bool installed;
  } folders[] = {{"usr/bin", true}, {"usr/BIN", true}, {"bin", true}, {"usr/binx", false},
                 {"usr/sbin", false}, {"bin/usr", false}};
  for (const auto& f : folders) {
    test::fs::create_directories(dir / f.folder);
    const std::string exe = dir / f.folder + "/zmxconv";
    test::WriteBytes(exe, "");
    fake.executablePath = exe;
    EXPECT_EQ(DefaultCoefficientPath("/data/zmx2vestra/"), f.installed ? "/data/zmx2vestra/zmxconv.MMK" : exe + ".MMK")
        << f.folder;
    EXPECT_EQ(DefaultCoefficientPath(""), f.installed ? "" : exe + ".MMK") << f.folder;
  }
}

TEST(CoefficientPath, WhatIsACoefficientFile) {
  EXPECT_TRUE(LooksLikeCoefficientFile(""));
  EXPECT_TRUE(LooksLikeCoefficientFile("# comment\r\nmodel: Inversion Range 3\r\n"));
  EXPECT_TRUE(LooksLikeCoefficientFile("\r\nUse Polynom Range 2\r\nMdK_A: x\r\n"));
  EXPECT_TRUE(LooksLikeCoefficientFile("MdK_A: 1 2 3 4\r\n"));
  EXPECT_FALSE(LooksLikeCoefficientFile("VERS 190000 80 123457 L113\r\nMODE SEQ\r\n"));
  EXPECT_FALSE(LooksLikeCoefficientFile("\x89PNG\r\n"));
}


// Fits over catalogs made for the purpose, whose expected coefficient files
// tests/tools/model_fit_reference.py worked out on its own: FIT has glasses
// just either side of every threshold of the regression (weights 0.085 and
// 0.095 around the slope step's 0.09, 0.80/0.82 and 1.20/1.22 around the
// curvature window, one glass within the check's 1e-8 and one beyond),
// FITFEW has one glass only far enough from the mean slope (no slope step),
// FITFLAT has every weight 1 (no curvature step).
TEST_F(ModelFit, GoldenCoefficientsOverMadeCatalogs) {
  const struct {
    const char* name;
    int counted;
  } cases[] = {{"FIT", 15}, {"FITFEW", 20}, {"FITFLAT", 4}};
  for (const auto& c : cases) {
    ResetProcessState();
    ASSERT_GT(LoadAgfCatalog(test::DataPath(std::string("fit/") + c.name + ".AGF")).status, 0) << c.name;
    EXPECT_EQ(FitModelDispersion(), c.counted) << c.name;
    EXPECT_EQ(ModelCoefficientsText(), test::ReadBytes(test::DataPath(std::string("golden/") + c.name + ".MMK")))
        << c.name;
  }
}

}  // namespace
}  // namespace zmx
