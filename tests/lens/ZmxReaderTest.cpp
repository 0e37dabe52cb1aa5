#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>

#include "base/FakeServices.h"
#include "base/RunSettings.h"
#include "tests/lens/LensTestUtil.h"
#include "base/Format.h"
#include "zmxwrk/output/LnzWriter.h"

namespace zmx {
namespace {

using test::Crlf;
using test::Design;
using test::ReadText;

// Fixture for tests that work on process-wide state. A test may load catalogs, change settings and
// leave systems behind without handing them to its neighbour.
class ZmxReader : public ::testing::Test {
 protected:
  // The reset runs on both sides of a test: before it, because another suite in the same binary
  // may have left state behind, and after it, so that an ASSERT that returns early still leaves
  // nothing over.
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
};

// The worked design: a singlet of N-BK7 at three wavelengths.
TEST_F(ZmxReader, WorkedSingletEndToEnd) {
  // The catalog has to be loaded before the lens is read, because the glass name is resolved
  // during the read. The second half of this test shows the outcome without it.
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  std::vector<TDropReason> dropped;
  ASSERT_EQ(ReadZmxFile(test::DataPath("Singlet.zmx"), "", &dropped), 1);
  EXPECT_TRUE(dropped.empty());
  const TZmxSystem* s = ZmxSystems;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FNext, nullptr);
  EXPECT_EQ(s->FName, "Singlet");
  // Wavelengths are held longest first, and the names follow that order by position, so entry 1 is
  // Green at 0.5875618 both here and in the index table checked below.
  EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.6562725, 0.5875618, 0.4861327}));
  EXPECT_EQ(test::WaveNames(s), (std::vector<std::string>{"Red", "Green", "Blue"}));
  auto surfs = test::Surfaces(s);
  ASSERT_EQ(surfs.size(), 4u);
  EXPECT_EQ(surfs[0]->FZ, 0);
  EXPECT_EQ(surfs[1]->FZ, 0);
  EXPECT_EQ(surfs[2]->FZ, 5);
  // Vertex positions are running sums of the thicknesses before them: surface 1 adds 5 to reach 5,
  // and the gap of 45 behind the lens puts the last surface at 50.
  EXPECT_EQ(surfs[3]->FZ, 50);
  auto bodies = test::Bodies(s);
  ASSERT_EQ(bodies.size(), 1u);
  const TZmxTelo* b = bodies[0];
  EXPECT_EQ(b->FZ, 0);
  EXPECT_EQ(b->FThickness, 5);
  EXPECT_EQ(b->FSemi1, 12.5);
  EXPECT_EQ(b->FSemi2, 12.5);
  EXPECT_EQ(b->FCurv1, 0.02);
  EXPECT_EQ(b->FCurv2, -0.02);
  EXPECT_EQ(b->FKind, 0);
  EXPECT_EQ(b->FMaterialName, "N-BK7");
  // The assertion guards the dereference on the next line. The material is a pointer into a loaded
  // catalog, while FMaterialName is the text taken from the GLAS line.
  ASSERT_NE(b->FMaterial, nullptr);
  EXPECT_EQ(b->FMaterial->FCatalog, "MINI");
  ASSERT_NE(b->FIndices, nullptr);
  // Entry 1 is the middle of the three wavelengths, 0.5875618, where N-BK7 has its nominal index
  // of 1.5168. The tolerance of 5e-6 is half a unit of the fifth decimal, so the dispersion
  // formula and the wavelength order are both tested.
  EXPECT_NEAR(b->FIndices->entries[1].Value, 1.5168, 5e-6);

  // Without a catalog that knows N-BK7 the design has no body: -9, and the
  // reason names the GLAS line.
  ResetProcessState();
  dropped.clear();
  EXPECT_EQ(ReadZmxFile(test::DataPath("Singlet.zmx"), "", &dropped), -9);
  EXPECT_EQ(ZmxSystems, nullptr);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 13);
  EXPECT_EQ(dropped[0].text, "GLAS N-BK7 0 0 1.5168 64.17");
}

// Separates the ways a read fails before any line rule matters: -1 for a file that is not there,
// -2 for one without bytes, and -8 for text in which no design with enough surfaces is found. The
// encoding cases use one design, so only the bytes around its characters differ.
TEST_F(ZmxReader, FileResults) {
  test::TempDir dir;
  test::WriteBytes(dir / "empty.zmx", "");
  EXPECT_EQ(ReadZmxFile(dir / "missing.zmx", ""), -1);
  EXPECT_EQ(ReadZmxFile(dir / "empty.zmx", ""), -2);
  EXPECT_EQ(ReadText("NAME x\r\nSURF 0\r\n"), -8);  // no VERS line
  std::string utf16;
  // Makes little-endian UTF-16 by putting a zero byte behind each ASCII character. The zero has to
  // be appended as a char: the string literal "\0" would count as empty and add nothing.
  for (char c : Design()) utf16 += std::string(1, c) + '\0';
  EXPECT_EQ(ReadText(utf16), -8);  // UTF-16 without a byte-order mark
  // The mark FF FE tells the reader to decode two bytes per character. Without it the same bytes
  // gave -8 on the line before, so the encoding is taken from the mark and not inferred from the
  // zero bytes.
  EXPECT_EQ(ReadText("\xFF\xFE" + utf16), 1);
  EXPECT_EQ(ReadText("\xEF\xBB\xBF" + Design()), 1);
}

// One row of the table below: a lens text, the command line in force while it is read, and what
// must come out.
struct LineCase {
  const char* what;
  std::string text;
  // Scanned as a command line before the read; an empty string leaves the defaults. Switches may
  // be shortened, as the rows do with /A for /ALLOW_NO_SEQUENCE and /I for /IGNORE_NO_MATHERIAL.
  const char* settings;
  // A positive value is the number of designs kept, a negative one the code of the refusal. The
  // loop also derives from its sign whether a drop reason is expected.
  int result;
  // Looks at the first kept system. It is null in rows where the result alone says everything,
  // such as the MODE and TYPE rows.
  std::function<void(const TZmxSystem*)> check;
};

TEST_F(ZmxReader, LineRules) {
  // k is the position among the surfaces kept, not the SURF number; the two differ once a surface
  // is left out. Using at() turns a missing surface into a failing exception instead of a read
  // past the end.
  auto surf = [](const TZmxSystem* s, size_t k) { return test::Surfaces(s).at(k); };
  // Design().substr(8) cuts off "VERS 1" and its line end, 6 + 2 characters, so a row can supply
  // its own first line. The length limits are hit exactly: "NAME " and 251 letters make 256
  // characters. For the notes, the line end put before each note counts too: 2 + 2000 leaves 44 of
  // 2046 characters, so the second note is cut short and the third finds no room.
  const LineCase cases[] = {
      {"keywords ignore case and blanks", "  vers 1\r\n\tname  Lower  \r\n" + Design().substr(8), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FName, "Lower"); }},
      {"NAMEX is no NAME line", Design("NAMEX x\r\n"), "", 1, [](const TZmxSystem* s) { EXPECT_EQ(s->FName, ""); }},
      {"the first NAME stays", Design("NAME A\r\nNAME B\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FName, "A"); }},
      {"an empty NAME leaves the name empty", Design("NAME\r\nNAME   \r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FName, ""); }},
      {"a NAME line of 256 characters is ignored", Design("NAME " + std::string(251, 'x') + "\r\nNAME B\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FName, "B"); }},
      {"notes", Design("NOTE A\r\nNOTE\r\nNOTE B\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FNotes, "\r\nA\r\nB"); }},
      {"notes stop at 2046 characters", Design("NOTE " + std::string(2000, 'a') + "\r\nNOTE " + std::string(100, 'b') + "\r\nNOTE c\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(s->FNotes.size(), 2046u); }},
      {"UNIT CM scales lengths and curvatures", Design("UNIT CM\r\n"), "", 1,
       [&](const TZmxSystem* s) {
         // Centimetres scale lengths by 10, so DISZ 5 becomes 50 and DIAM 10 becomes 100. A
         // curvature is one over a length and goes the other way, 0.02 / 10 = 0.002. It is
         // compared with DOUBLE_EQ because that result is rounded.
         EXPECT_EQ(surf(s, 1)->FThickness, 50);
         EXPECT_EQ(surf(s, 1)->FSemiDiameter, 100);
         EXPECT_DOUBLE_EQ(surf(s, 1)->FCurvature, 0.002);
       }},
      {"UNIT M is millimetres", Design("UNIT M\r\n"), "", 1, [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FThickness, 5); }},
      {"UNIT IN", Design("UNIT IN\r\n"), "", 1, [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FThickness, 5 * 25.4); }},
      {"UNIT 2.5", Design("UNIT 2.5\r\n"), "", 1, [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FThickness, 12.5); }},
      {"UNIT 0.0001 is 1", Design("UNIT 0.0001\r\n"), "", 1, [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FThickness, 5); }},
      {"WAVL sorted longest first", Design("WAVL 0.48 0.65 0.55\r\n"), "", 1,
       [](const TZmxSystem* s) {
         EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.65, 0.55, 0.48}));
         // Names are given after sorting, by place and count. The value 0.55 stands last on the
         // line but is the middle one of three, so it is Green.
         EXPECT_EQ(test::WaveNames(s), (std::vector<std::string>{"Red", "Green", "Blue"}));
       }},
      {"WAVL values within 3.7e-9 of each other keep their order", Design("WAVL 0.55 0.550000002 0.55000001\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.55000001, 0.55, 0.550000002})); }},
      {"WAVL separators and a second WAVL ignored", Design("WAVL 0.5,0.6;0.7/0.8|0.9\r\nWAVL 0.4\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.9, 0.8, 0.7, 0.6, 0.5})); }},
      {"WAVL of 31 values gives the five defaults",
       Design("WAVL" + [] { std::string w; for (int k = 0; k < 31; ++k) w += " 0.5"; return w; }() + "\r\n"), "", 1,
       [](const TZmxSystem* s) {
         // A line of 31 values is not shortened to what fits; the whole line is set aside and the
         // default list stands. The row with 31 command-line waves follows the same rule and falls
         // back to WAVL.
         EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.6562725, 0.5875618, 0.546074, 0.4861327, 0.4358343}));
         EXPECT_EQ(test::WaveNames(s), (std::vector<std::string>{"Red", "Yellow", "Green", "Blue", "Magenta"}));
       }},
      {"/WAVE overrides WAVL", Design("WAVL 0.48 0.65\r\n"), "/WAVE=0.55", 1,
       [](const TZmxSystem* s) {
         // The command-line list replaces the file's list and is not merged with it. One wave
         // remains, and a single wave is named Green, where the two from WAVL would have been Red
         // and Blue.
         EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.55}));
         EXPECT_EQ(test::WaveNames(s), (std::vector<std::string>{"Green"}));
       }},
      {"WAVM slots up to the FTYP count", Design("FTYP 0 0 1 3 0 0 0\r\nWAVM 1 0.4861327 1\r\nWAVM 2 0.5875618 1\r\nWAVM 3 0.6562725 1\r\nWAVM 4 0.55 1\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.6562725, 0.5875618, 0.4861327})); }},
      {"WAVM with a missing slot keeps the defaults", Design("FTYP 0 0 1 3 0 0 0\r\nWAVM 1 0.48 1\r\nWAVM 3 0.65 1\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s).size(), 5u); }},
      {"WAVL wins over WAVM", Design("WAVL 0.5\r\nFTYP 0 0 1 1 0 0 0\r\nWAVM 1 0.6 1\r\n"), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.5})); }},
      {"command-line waves win over WAVM", Design("FTYP 0 0 1 1 0 0 0\r\nWAVM 1 0.6 1\r\n"), "/L:C", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.6562725})); }},
      {"31 command-line waves are not used", Design("WAVL 0.5\r\n"),
       "/WAVE=0.3,0.31,0.32,0.33,0.34,0.35,0.36,0.37,0.38,0.39,0.4,0.41,0.42,0.43,0.44,0.45,0.46,0.47,0.48,0.49,0.5,0.51,0.52,0.53,0.54,0.55,0.56,0.57,0.58,0.59,0.6", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::WaveValues(s), (std::vector<double>{0.5})); }},
      {"SURF numbers and comments", Crlf({"VERS 1", "SURF 0", "SURF 5 FRONT,x", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2",
                                         "DIAM 10", "SURF", "DIAM 1"}), "", 1,
       [](const TZmxSystem* s) {
         auto v = test::Surfaces(s);
         // An ASSERT inside the lambda leaves only the lambda, which is enough to keep the indexed
         // reads below within the vector; the loop over the rows goes on.
         ASSERT_EQ(v.size(), 4u);
         // Numbers must rise along the chain. 5 is taken as written although 1 to 4 are missing;
         // the following "SURF 2" is not above 5 and becomes 6; a SURF without a number becomes 7.
         // The comment ends at the comma, so "FRONT,x" leaves FRONT.
         EXPECT_EQ(v[1]->FIndex, 5);
         EXPECT_EQ(v[1]->FComment, "FRONT");
         EXPECT_EQ(v[2]->FIndex, 6);
         EXPECT_EQ(v[3]->FIndex, 7);
       }},
      {"a comment keeps 38 characters", Crlf({"VERS 1", "SURF 0", "SURF 1 " + std::string(45, 'c'), "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                                              "SURF 2", "DIAM 10", "SURF 3", "DIAM 1"}), "", 1,
       [](const TZmxSystem* s) { EXPECT_EQ(test::Surfaces(s)[1]->FComment, std::string(38, 'c')); }},
      {"DIAM 0 surfaces are left out but keep their room",
       Crlf({"VERS 1", "SURF 0", "DISZ 1", "SURF 1", "DISZ 2", "SURF 2", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
             "SURF 3", "DISZ 3", "DIAM 10", "SURF 4"}), "", 1,
       [](const TZmxSystem* s) {
         auto v = test::Surfaces(s);
         ASSERT_EQ(v.size(), 4u);  // SURF 1 left out, the last surface kept whatever its DIAM
         // The thickness of a surface left out is added to the one kept before it, 1 + 2 = 3, so
         // the surfaces behind do not move. SURF 2 therefore starts at 3, SURF 3 at 3 + 5 = 8 and
         // SURF 4 at 8 + 3 = 11. SURF 0 has no DIAM either and stays, as the head of the chain.
         EXPECT_EQ(v[0]->FThickness, 3);
         EXPECT_EQ(v[1]->FIndex, 2);
         EXPECT_EQ(v[1]->FZ, 3);
         EXPECT_EQ(v[3]->FZ, 11);
         // The numbers of the file survive the omission: the fourth surface kept is still called
         // 4, and messages can name it as the file does.
         EXPECT_EQ(v[3]->FIndex, 4);
       }},
      {"DISZ INFINITY is 0", Design(), "", 1, [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 0)->FThickness, 0); }},
      {"a repeated CURV overrides", Design("", "CURV 0.01\r\n"), "", 1,
       [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FCurvature, 0.01); }},
      {"MODE SEQ and its prefixes pass", Design("MODE S\r\nMODE seq\r\n"), "", 1, nullptr},
      {"MODE SEQUENTIAL drops", Design("MODE SEQUENTIAL\r\n"), "", -6, nullptr},
      {"MODE NSC drops", Design("MODE NSC\r\n"), "", -6, nullptr},
      {"MODE NSC passes with /ALLOW_NO_SEQUENCE", Design("MODE NSC\r\n"), "/A", 1, nullptr},
      {"TYPE standard passes", Design("", "TYPE standard\r\n"), "", 1, nullptr},
      {"TYPE EVENASPH with terms drops", Design("", "TYPE EVENASPH\r\nPARM 2 1e-5\r\n"), "", -7, nullptr},
      {"TYPE EVENASPH without terms is its base conic", Design("", "TYPE EVENASPH\r\nPARM 1 0\r\n"), "", 1, nullptr},
      {"two surfaces drop", Crlf({"VERS 1", "SURF 0", "SURF 1", "DIAM 1"}), "", -8, nullptr},
      {"GLAS ___BLANK 1 becomes MODEL", Design("", "GLAS ___BLANK 1 0 1.5 50\r\n"), "", 1,
       [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FGlass, "MODEL 1 0 1.5 50"); }},
      {"GLAS without numbers kept as the name", Design("", "GLAS MIRRORX\r\n"), "/I", 1,
       [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FGlass, "MIRRORX "); }},
      {"GLAS catalog glass keeps numbers only with /IGNORE_NO_MATHERIAL", Design("", "GLAS N-BK7 0 0 1.5168 64.17\r\n"), "/I", 1,
       [&](const TZmxSystem* s) { EXPECT_EQ(surf(s, 1)->FGlass, "N-BK7 0 0 1.5168 64.17"); }},
      {"GLAS without a name is ignored", Design("", "GLAS\r\n"), "", 1,
       [&](const TZmxSystem* s) { EXPECT_EQ(GlassWord(surf(s, 1)->FGlass), "MODEL"); }},
  };
  for (const LineCase& c : cases) {
    // Settings pile up across scans, so each row starts from the defaults. Otherwise a /WAVE from
    // one row would override the WAVL lines of the rows after it.
    ResetRunSettings();
    ScanCommandLine(c.settings);
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(c.text, &dropped), c.result) << c.what;
    // A row that was refused against expectation has no system to inspect. The mismatch is already
    // reported by the line above, so the check is skipped rather than run on a null pointer.
    if (c.check && ZmxSystems) c.check(ZmxSystems);
    if (c.result > 0) {
      EXPECT_TRUE(dropped.empty()) << c.what;
    } else {
      // The refused texts in the table hold one design each, and a refused design gives one
      // reason, however many of its lines would be grounds for it.
      EXPECT_EQ(dropped.size(), 1u) << c.what;
    }
  }
  ResetRunSettings();
}

// Counterpart to the /I row of the table. With the catalog loaded and no switch set, the numbers
// behind the glass name are dropped, because the indices come from the catalog.
TEST_F(ZmxReader, GlasWithCatalogGlassAndNoFlag) {
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  ASSERT_EQ(ReadText(Design("", "GLAS N-BK7 0 0 1.5168 64.17\r\n")), 1);
  EXPECT_EQ(test::Surfaces(ZmxSystems)[1]->FGlass, "N-BK7");
}

TEST_F(ZmxReader, LensCatalogWithADroppedDesign) {
  std::string zmf = Design("NAME First\r\n") + Design("NAME Second\r\n", "TYPE USERSURF\r\n") + Design("NAME Third\r\n");
  std::vector<TDropReason> dropped;
  ASSERT_EQ(ReadText(zmf, &dropped), 2);
  ASSERT_NE(ZmxSystems, nullptr);
  EXPECT_EQ(ZmxSystems->FName, "First");
  ASSERT_NE(ZmxSystems->FNext, nullptr);
  EXPECT_EQ(ZmxSystems->FNext->FName, "Third");
  EXPECT_EQ(ZmxSystems->FNext->FNext, nullptr);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].code, -7);
  EXPECT_EQ(dropped[0].text, "TYPE USERSURF");
  int lines = 0;
  for (size_t p = 0; p < zmf.find("TYPE USERSURF"); ++p) lines += zmf[p] == '\n';
  EXPECT_EQ(dropped[0].line, lines + 1);

  // Dropped first: the head moves on; all dropped: the last design's code.
  dropped.clear();
  EXPECT_EQ(ReadText(Design("MODE NSC\r\n") + Design("NAME B\r\n"), &dropped), 1);
  EXPECT_EQ(ZmxSystems->FName, "B");
  EXPECT_EQ(ReadText(Design("MODE NSC\r\n") + Design("", "TYPE USERSURF\r\n")), -7);
  // -8 for too few surfaces names the design's VERS line.
  dropped.clear();
  EXPECT_EQ(ReadText(Crlf({"VERS 123 4", "SURF 0", "SURF 1"}), &dropped), -8);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 1);
  EXPECT_EQ(dropped[0].text, "VERS 123 4");
}

// The reader's lens with surface 1 an even asphere of these lines.
std::string AsphereDesign(const std::string& parms, const std::string& header = "", const char* type = "EVENASPH") {
  return Design(header, "TYPE " + std::string(type) + "\r\n" + parms);
}

TEST_F(ZmxReader, EvenAspheresWithoutTermsAreTheirBaseConic) {
  ASSERT_EQ(ReadText(Design()), 1);
  // The text is built now and kept as a string, because the next ReadText releases the system it
  // was built from.
  const std::string standard = BuildLnz(*ZmxSystems, "L");
  ASSERT_EQ(ReadText(AsphereDesign("PARM 1 0\r\nPARM 8 0\r\n")), 1);
  EXPECT_EQ(BuildLnz(*ZmxSystems, "L"), standard);
  // Three states have to be told apart: a departure of 0 is an asphere whose terms are all zero,
  // -1 on surface 2 marks a surface that is no asphere, and a negative departure in FBestConic
  // means no fit was run.
  EXPECT_EQ(test::Surfaces(ZmxSystems)[1]->FAsphereDeparture, 0);
  EXPECT_LT(test::Surfaces(ZmxSystems)[1]->FBestConic.departure, 0);  // nothing fitted
  EXPECT_EQ(test::Surfaces(ZmxSystems)[2]->FAsphereDeparture, -1);
}

// The tolerance the message proposes is the fitted departure rounded up to two significant digits:
// 0.000855188 gives 0.00086 and 0.000590937 gives 0.0006. Rounding to nearest or downwards could
// propose a value that the reader then refuses. The row named "largest inside" has zero departure
// at the rim, 0.1 - 0.1, so a check of the rim alone would miss its 0.025.
TEST_F(ZmxReader, EvenAspheresAreRefusedWithBothDeparturesAndTheTolerance) {
  // Departures from tests/tools/asphere_fit_reference.py (the reader's lens:
  // CURV 0.02, DIAM 10): r^4 1e-5 departs from the sphere by 0.1 at the rim
  // and from its best conic by 0.000855188236; 1e-3 r^2 - 1e-5 r^4 by 0.025
  // at r = sqrt(50) and 0.000590936766; in centimetres ten times 0.000855...
  const struct {
    const char* what;
    // Both are lines of the file, so the terms are in the file's unit. With UNIT CM the same 1e-5
    // at r = 10 gives 0.1 cm, reported as 1 mm.
    std::string header, parms;
    const char* type;
    // A value of -1 means that no tolerance is set. 0 is a real limit and refuses these terms too,
    // since their best conic still departs by more than nothing.
    double tolerance;
    // The beginning of the expected text, not necessarily all of it. The last two rows give only
    // its first words, since they test the decision and not the wording.
    const char* reason;
  } cases[] = {
      {"r^4 term", "", "PARM 2 1e-5\r\n", "EVENASPH", -1,
       "surface 1: even asphere departs from its base conic by 0.1 mm; the conic that fits it best departs by 0.000855 "
       "mm: convert with --asphere-tolerance 0.00086 (/ASPHERE_TOLERANCE=0.00086) to write that conic"},
      {"lower case", "", "PARM 2 1e-5\r\n", "evenasph", -1,
       "surface 1: even asphere departs from its base conic by 0.1 mm; the conic that fits it best departs by 0.000855 "
       "mm: convert with --asphere-tolerance 0.00086 (/ASPHERE_TOLERANCE=0.00086) to write that conic"},
      {"largest inside", "", "PARM 1 1e-3\r\nPARM 2 -1e-5\r\n", "EVENASPH", -1,
       "surface 1: even asphere departs from its base conic by 0.025 mm; the conic that fits it best departs by "
       "0.000591 mm: convert with --asphere-tolerance 0.0006 (/ASPHERE_TOLERANCE=0.0006) to write that conic"},
      {"in centimetres", "UNIT CM\r\n", "PARM 2 1e-5\r\n", "EVENASPH", -1,
       "surface 1: even asphere departs from its base conic by 1 mm; the conic that fits it best departs by 0.0086 mm: "
       "convert with --asphere-tolerance 0.0086 (/ASPHERE_TOLERANCE=0.0086) to write that conic"},
      {"beyond the tolerance", "", "PARM 2 1e-5\r\n", "EVENASPH", 0.000855188236 - 1e-7, "surface 1: even asphere"},
      {"a tolerance of 0", "", "PARM 2 1e-5\r\n", "EVENASPH", 0, "surface 1: even asphere"},
  };
  for (const auto& c : cases) {
    // Has to be set before the read: the decision to keep or refuse the design is made while the
    // text is parsed.
    RunSettings.AsphereTolerance = c.tolerance;
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(AsphereDesign(c.parms, c.header, c.type), &dropped), -7) << c.what;
    ASSERT_EQ(dropped.size(), 1u) << c.what;
    EXPECT_EQ(dropped[0].text.substr(0, std::string(c.reason).size()), c.reason) << c.what;
    EXPECT_EQ(dropped[0].line, c.header.empty() ? 9 : 10) << c.what;  // the TYPE line
    // The fit is handed out with the refusal, so a caller can get at the number without taking the
    // message apart.
    EXPECT_GT(dropped[0].bestConic.departure, 0) << c.what;
  }
  RunSettings.AsphereTolerance = -1;
}

TEST_F(ZmxReader, EvenAspheresWithinTheToleranceAreWrittenAsTheirBestConic) {
  const std::string text = AsphereDesign("PARM 2 1e-5\r\n");
  // One limit just above the departure and one far above it. Both must give the same conic,
  // because the tolerance decides only whether the fit is accepted and does not influence the fit.
  for (double tolerance : {0.000855188236 + 1e-7, 0.01}) {
    RunSettings.AsphereTolerance = tolerance;
    ASSERT_EQ(ReadText(text), 1) << tolerance;
    const TZmxSurf* s = test::Surfaces(ZmxSystems)[1];
    EXPECT_NEAR(s->FAsphereDeparture, 0.1, 1e-12);
    EXPECT_NEAR(s->FBestConic.departure, 0.000855188236, 1e-9);
    // The surface, its body and the model carry the best conic (c 0.0201766472626, k 7.20872002674).
    EXPECT_NEAR(s->FCurvature, 0.0201766472626, 1e-12);
    EXPECT_NEAR(s->FConic, 7.20872002674, 1e-8);
    const TZmxTelo* b = test::Bodies(ZmxSystems)[0];
    // Exact equality is right here: with light travelling forward the direction is 1, and the body
    // takes the surface's fitted values unchanged.
    EXPECT_EQ(b->FCurv1, s->FCurvature);
    EXPECT_EQ(b->FConic1, s->FConic);
    EXPECT_EQ(b->FCurv2, -0.02);  // the standard back face as the file gives it
    const std::string lnz = BuildLnz(*ZmxSystems, "L");
    // The model holds a radius and one plus the conic constant, not the curvature and the constant
    // themselves: 1 / 0.0201766 is about 49.562, and 1 + 7.20872 is 8.20872. Searching for the
    // neighbouring lines as one string also fixes their order.
    EXPECT_NE(lnz.find("    nil\r\n    " + FormatG18(1 / s->FCurvature) + "\r\n    1\r\n    " + FormatG18(1 + s->FConic) +
                       "\r\n"),
              std::string::npos)
        << lnz;
  }
  // The exact limit accepts, the double just below refuses.
  const double limit = test::Surfaces(ZmxSystems)[1]->FBestConic.departure;
  // The limit is taken from the fit itself and not from the rounded reference number, since the
  // comparison includes equality and a difference in the last bit would decide it.
  RunSettings.AsphereTolerance = limit;
  EXPECT_EQ(ReadText(text), 1);
  RunSettings.AsphereTolerance = std::nextafter(limit, 0.0);
  EXPECT_EQ(ReadText(text), -7);

  // After a mirror the light travels back: the face's curvature is the
  // best conic's times the direction, -1.
  RunSettings.AsphereTolerance = 0.01;
  // Surface 1 is a mirror and makes a body too, so the lens is body 1. Its thicknesses are
  // negative because light runs towards -z behind the mirror.
  ASSERT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ 30", "SURF 1", "GLAS MIRROR", "DISZ -20", "DIAM 12", "SURF 2",
                           "TYPE EVENASPH", "CURV 0.02", "PARM 2 1e-5", "DISZ -5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                           "SURF 3", "CURV -0.02", "DISZ -40", "DIAM 10", "SURF 4", "DIAM 1"})),
            1);
  ASSERT_EQ(test::Bodies(ZmxSystems).size(), 2u);
  EXPECT_NEAR(test::Bodies(ZmxSystems)[1]->FCurv1, -0.0201766472626, 1e-12);
  // Only the curvature changes sign with the direction. The sag of a conic holds the conic
  // constant next to the square of the curvature, so mirroring the shape leaves the constant at
  // 7.20872.
  EXPECT_NEAR(test::Bodies(ZmxSystems)[1]->FConic1, 7.20872002674, 1e-8);
  EXPECT_EQ(test::Bodies(ZmxSystems)[1]->FDir, -1);
  RunSettings.AsphereTolerance = -1;
}

TEST_F(ZmxReader, ADesignOfSeveralAspheresNamesTheToleranceForAll) {
  // Surface 1 as above (best 0.000855); surface 2 the "largest inside" lens
  // mirrored, CURV -0.02 with every term negated: the same departure, 0.000591.
  const std::string both = Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE EVENASPH", "CURV 0.02",
                                 "PARM 2 1e-5", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2", "TYPE EVENASPH",
                                 "CURV -0.02", "PARM 1 -1e-3", "PARM 2 1e-5", "DISZ 40", "DIAM 10", "SURF 3", "DIAM 1"});
  const struct {
    // -1 refuses both aspheres. 0.0007 lies between their departures of 0.000591 and 0.000855, so
    // the second passes and the message must speak of one asphere only.
    double tolerance;
    int line;
    const char* reason;
  } cases[] = {
      {-1, 5,
       "surface 1: even asphere departs from its base conic by 0.1 mm; the conic that fits it best departs by 0.000855 "
       "mm, and those of 1 more even asphere of the design by up to 0.000591 mm: convert with --asphere-tolerance "
       "0.00086 (/ASPHERE_TOLERANCE=0.00086) to write their conics"},
      {0.0007, 5,
       "surface 1: even asphere departs from its base conic by 0.1 mm; the conic that fits it best departs by 0.000855 "
       "mm: convert with --asphere-tolerance 0.00086 (/ASPHERE_TOLERANCE=0.00086) to write that conic"},
  };
  for (const auto& c : cases) {
    RunSettings.AsphereTolerance = c.tolerance;
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(both, &dropped), -7) << c.tolerance;
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].line, c.line);
    EXPECT_EQ(dropped[0].text, c.reason);
    EXPECT_NEAR(dropped[0].asphereDeparture, 0.1, 1e-12);
    EXPECT_NEAR(dropped[0].bestConic.departure, 0.000855188236, 1e-9);
  }
  // The second refused alone names the second, at its TYPE line.
  std::string swapped = both;
  // find meets surface 1's term first and sets it to zero, which makes that surface its plain base
  // conic. The limit of 0.0005 is below 0.000591, so surface 2 is now the only one refused, and
  // its TYPE line is the twelfth.
  swapped.replace(swapped.find("PARM 2 1e-5"), 11, "PARM 2 0");
  RunSettings.AsphereTolerance = 0.0005;
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(swapped, &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 12);
  EXPECT_EQ(dropped[0].text.substr(0, 74),
            "surface 2: even asphere departs from its base conic by 0.025 mm; the conic");
  RunSettings.AsphereTolerance = 0.0009;
  ASSERT_EQ(ReadText(both), 1);
  // Both fits are within 0.0009. The r^2 term acts like a change of curvature by twice its
  // coefficient, so -0.02 - 2 * 0.001 = -0.022 is already close to the fitted value.
  EXPECT_NEAR(test::Bodies(ZmxSystems)[0]->FCurv2, -0.022142964403, 1e-11);  // the other sign
  // Three: the worst of those after the first, wherever it stands.
  const std::string surf3 = Crlf({"SURF 3", "TYPE EVENASPH", "PARM 2 1e-7", "DISZ 1", "DIAM 10"});  // about 0.00008
  std::string three = both;
  // The new surface goes in front of the old SURF 3. The search from the end then finds the old
  // one and renames it to 4, while the inserted block keeps its number.
  three.insert(three.find("SURF 3"), surf3);
  three.replace(three.rfind("SURF 3"), 6, "SURF 4");
  RunSettings.AsphereTolerance = -1;
  dropped.clear();
  EXPECT_EQ(ReadText(three, &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  // The third asphere departs far less than the second, so the count rises to 2 but the figure
  // stays at 0.000591. Taking the last one's departure instead of the largest would fail here.
  EXPECT_NE(dropped[0].text.find("those of 2 more even aspheres of the design by up to 0.000591 mm"), std::string::npos)
      << dropped[0].text;
  // The last surface, a mirror without a DIAM line, has its predecessor's
  // semi-diameter, 10: its flat base with r^4 1e-5 departs from its best
  // conic by 0.008405614577.
  const std::string mirror = Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                                   "SURF 2", "DISZ 20", "DIAM 10", "SURF 3", "TYPE EVENASPH", "GLAS MIRROR", "PARM 2 1e-5"});
  dropped.clear();
  EXPECT_EQ(ReadText(mirror, &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NEAR(dropped[0].bestConic.departure, 0.008405614577, 1e-9);
  // A design after a refused one starts afresh.
  RunSettings.AsphereTolerance = -1;
  // The first design is refused and the plain one behind it is kept. If the refusal or its list of
  // aspheres carried over, the result would be negative.
  EXPECT_EQ(ReadText(AsphereDesign("PARM 2 1e-5\r\n") + Design()), 1);
  // A sag beyond the range of numbers is refused as such.
  dropped.clear();
  // PARM 8 belongs to r^16, so at r = 10 the sag is 1e300 * 1e16 = 1e316, above the largest double
  // of about 1.8e308. No conic can be fitted to that, hence -10 and not the -7 that a tolerance
  // could lift.
  EXPECT_EQ(ReadText(AsphereDesign("PARM 8 1e300\r\n"), &dropped), -10);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "surface 1: the even asphere's sag within its semi-diameter is beyond the range of numbers");
  RunSettings.AsphereTolerance = -1;
}

TEST_F(ZmxReader, OneReadingFitsAThousandAspheres) {
  // A thousand aspheres (the lens's front face, each a little other) fit;
  // the next one, in another design, refuses it saying why.
  std::string many = "VERS 1\r\nSURF 0\r\n";
  // The r^4 coefficient is k times 1e-9, so the largest departure from the base sphere is 1e-6 *
  // 1e4 = 0.01. Glass on odd surfaces only makes lenses with gaps between them.
  for (int k = 1; k <= 1000; ++k)
    many += "SURF " + std::to_string(k) + "\r\nTYPE EVENASPH\r\nCURV 0.02\r\nPARM 2 " + std::to_string(k) +
            "e-9\r\nDISZ 1\r\nDIAM 10\r\n" + (k % 2 ? "GLAS MODEL 1 0 1.5 50\r\n" : "");
  many += "SURF 1001\r\nDIAM 1\r\n";
  // A limit of 1 mm lets the fitted aspheres through, so the only ground left for a refusal is the
  // number of fits.
  RunSettings.AsphereTolerance = 1;
  std::vector<TDropReason> dropped;
  // The count of fits runs over the whole text and does not begin again with a design: the 1001st
  // asphere is the first of design 2, and that design alone is lost.
  EXPECT_EQ(ReadText(many + AsphereDesign("PARM 2 1e-5\r\n"), &dropped), 1);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].design, 2);
  EXPECT_EQ(dropped[0].text, "surface 1: even asphere not fitted: the file holds more than 1000 even aspheres with "
                             "terms, the most one reading fits");
  // A design refused already tells the aspheres left unfitted.
  RunSettings.AsphereTolerance = -1;
  // Puts two more aspheres in front of the closing surface, which the next statement renames from
  // 1001 to 1003. The design then holds 1002 aspheres with terms: the one named, 999 more that
  // were fitted, and 2 beyond the limit.
  many.insert(many.rfind("SURF 1001"), "SURF 1001\r\nTYPE EVENASPH\r\nPARM 2 1e-9\r\nDIAM 10\r\nSURF 1002\r\nTYPE "
                                       "EVENASPH\r\nPARM 2 1e-9\r\nDIAM 10\r\n");
  many.replace(many.rfind("SURF 1001"), 9, "SURF 1003");
  dropped.clear();
  EXPECT_EQ(ReadText(many, &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].text.find(", and those of 999 more even aspheres of the design by up to "), std::string::npos);
  EXPECT_NE(dropped[0].text.find("; 2 even aspheres after them were not fitted (one reading fits so many only): split "
                                 "the file"),
            std::string::npos)
      << dropped[0].text;
}

// The warnings of the system read last, in English.
std::vector<std::string> Warnings() {
  std::vector<std::string> w;
  if (ZmxSystems)
    for (const TWords& x : ZmxSystems->FWarnings) w.push_back(x.english);
  return w;
}

TEST_F(ZmxReader, SurfacesOfNoTermsAreTheirBaseSurface) {
  // The reader's lens is written byte for byte as the standard one when its
  // front face is one of these, each told.
  ASSERT_EQ(ReadText(Design()), 1);
  const std::string standard = BuildLnz(*ZmxSystems, "L");
  const struct {
    const char* what;
    std::string lines;
    const char* told;  // "" for nothing told
  } cases[] = {
      {"Zernike sag of zero terms", "TYPE SZERNSAG\r\nPARM 0 1\r\nXDAT 1 3\r\nXDAT 2 13000\r\nXDAT 3 0\r\nXDAT 5 0\r\n",
       "surface 1: Zernike sag surface of no terms written as its base conic"},
      // ZEMAX reads no term beyond the count XDAT 1 gives.
      {"a term beyond the count", "TYPE SZERNSAG\r\nXDAT 1 2\r\nXDAT 5 0.001\r\n",
       "surface 1: Zernike sag surface of no terms written as its base conic"},
      {"Zernike phase of zero terms", "TYPE SZERNPHA\r\nPARM 0 1\r\nPARM 1 0\r\nXDAT 1 45\r\nXDAT 2 13000\r\nXDAT 47 0\r\n",
       "surface 1: Zernike phase surface (TYPE SZERNPHA) of no terms written as a plain face"},
      {"grating of 0 lines", "TYPE DGRATING\r\nPARM 1 0\r\nPARM 2 1\r\n",
       "surface 1: diffraction grating (TYPE DGRATING) of 0 lines per micrometre written as its base surface"},
      {"grating in order 0", "TYPE DGRATING\r\nPARM 1 0.6\r\nPARM 2 0\r\n",
       "surface 1: diffraction grating (TYPE DGRATING) used in order 0 written as its base surface"},
      {"odd asphere of zero terms", "TYPE ODDASPHE\r\nPARM 1 0\r\nPARM 8 0\r\n",
       "surface 1: odd asphere of no terms written as its base conic"},
      {"the odd asphere's short name", "TYPE oddasph\r\n", "surface 1: odd asphere of no terms written as its base conic"},
      {"extended asphere of zero terms", "TYPE XASPHERE\r\nXDAT 1 4\r\nXDAT 2 0\r\n",
       "surface 1: extended asphere of no terms written as its base conic"},
      {"Q-type of zero terms", "TYPE QED_TYPE\r\nXDAT 1 1\r\nXDAT 2 3\r\nXDAT 3 10\r\n",
       "surface 1: Q-type asphere (Qcon) of no terms written as its base conic"},
      // CURV 0.02 turned at its own radius, 50 mm.
      {"toroid of one radius", "TYPE TOROIDAL\r\nPARM 1 50\r\nXDAT 1 0\r\nXDAT 2 100\r\n",
       "surface 1: toroid (TYPE TOROIDAL) of one radius in both profiles written as the sphere it is"},
      {"even asphere of zero terms, as before", "TYPE EVENASPH\r\nPARM 2 0\r\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<TDropReason> dropped;
    ASSERT_EQ(ReadText(Design("", c.lines), &dropped), 1) << c.what << ": " << (dropped.empty() ? "" : dropped[0].text);
    EXPECT_EQ(BuildLnz(*ZmxSystems, "L"), standard) << c.what;
    EXPECT_EQ(Warnings(), *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{}) << c.what;
    EXPECT_LT(test::Surfaces(ZmxSystems)[1]->FBestConic.departure, 0) << c.what;  // nothing fitted
  }
  EXPECT_EQ(test::Surfaces(ZmxSystems)[1]->FType, "EVENASPH");
  EXPECT_EQ(test::Surfaces(ZmxSystems)[2]->FType, "");

  // Terms a model cannot hold refuse the design at the TYPE line (9), naming them.
  const struct {
    const char* what;
    std::string lines;
    const char* reason;
  } refused[] = {
      {"a Zernike term", "TYPE SZERNSAG\r\nXDAT 1 45\r\nXDAT 5 0.001\r\n",
       "surface 1: TYPE SZERNSAG has Zernike terms (XDAT 5 is 0.001), which no model surface holds"},
      {"the last Zernike term counted", "TYPE SZERNSAG\r\nXDAT 1 3\r\nXDAT 5 -2e-05\r\n",
       "surface 1: TYPE SZERNSAG has Zernike terms (XDAT 5 is -2e-05), which no model surface holds"},
      {"a phase term", "TYPE SZERNPHA\r\nXDAT 1 4\r\nXDAT 3 1\r\n",
       "surface 1: TYPE SZERNPHA has terms (XDAT 3 is 1), which no model surface holds"},
      {"a phase surface's parameter", "TYPE SZERNPHA\r\nPARM 2 0.5\r\n",
       "surface 1: TYPE SZERNPHA has terms (PARM 2 is 0.5), which no model surface holds"},
      {"a grating with lines", "TYPE DGRATING\r\nPARM 1 0.6\r\nPARM 2 -1\r\n",
       "surface 1: TYPE DGRATING is a diffraction grating of 0.6 lines per micrometre in order -1, which no model "
       "surface holds"},
      {"a toroid's Zernike term", "TYPE TOROIDAL\r\nPARM 1 50\r\nXDAT 1 1\r\nXDAT 3 0.01\r\n",
       "surface 1: TYPE TOROIDAL has Zernike terms (XDAT 3 is 0.01), which no model surface holds"},
      {"a Q type of ZEMAX's none", "TYPE QED_TYPE\r\nXDAT 1 2\r\nXDAT 2 1\r\nXDAT 3 10\r\nXDAT 4 1e-3\r\n",
       "surface 1: TYPE QED_TYPE is of type 2 (XDAT 1), where ZEMAX's are 0 (Qbfs) and 1 (Qcon)"},
      {"a count of terms that is none", "TYPE XASPHERE\r\nXDAT 1 2.5\r\nXDAT 2 5\r\n",
       "surface 1: TYPE XASPHERE gives 2.5 terms in XDAT 1, where ZEMAX takes 0 to 240"},
      {"more terms than ZEMAX's", "TYPE QED_TYPE\r\nXDAT 1 1\r\nXDAT 2 101\r\nXDAT 3 10\r\n",
       "surface 1: TYPE QED_TYPE gives 101 terms in XDAT 2, where ZEMAX takes 0 to 100"},
      {"terms without a radius", "TYPE XASPHERE\r\nXDAT 1 2\r\nXDAT 4 1e-3\r\n",
       "surface 1: TYPE XASPHERE has a normalization radius of 0 (XDAT 2), which its terms need"},
  };
  for (const auto& c : refused) {
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(Design("", c.lines), &dropped), -7) << c.what;
    ASSERT_EQ(dropped.size(), 1u) << c.what;
    EXPECT_EQ(dropped[0].text, c.reason) << c.what;
    EXPECT_EQ(dropped[0].line, 9) << c.what;
  }
  // In Russian the term reads as an equation.
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Design("", refused[0].lines), &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].textRu.find("(XDAT 5 = 0.001)"), std::string::npos);
}

TEST_F(ZmxReader, OtherFormsAreFittedUnderTheToleranceAsEvenAspheres) {
  // Departures from tests/tools/asphere_fit_reference.py. The odd asphere
  // 1e-4 h + 2e-6 h^3 departs by 0.003 at the rim and from its best conic
  // by 0.000092080249; in inches the same lens (b_3 scales by 25.4^2).
  const struct {
    const char* what;
    std::string header, lines;
    double base, best;
    const char* reason;  // without a tolerance
  } cases[] = {
      {"odd", "", "TYPE ODDASPHE\r\nPARM 1 1e-4\r\nPARM 3 2e-6\r\n", 0.003, 0.000092080249,
       "surface 1: odd asphere departs from its base conic by 0.003 mm; the conic that fits it best departs by "
       "0.0000921 mm: convert with --asphere-tolerance 0.000093 (/ASPHERE_TOLERANCE=0.000093) to write that conic"},
      {"odd in inches", "UNIT IN\r\n",
       "TYPE ODDASPHE\r\nCURV 0.508\r\nPARM 1 1e-4\r\nPARM 3 0.00129032\r\nDIAM 0.3937007874015748\r\n", 0.003,
       0.000092080249, "surface 1: odd asphere departs from its base conic by 0.003 mm"},
      // rho^4 of R 5 is the even r^4 of 1.6e-6.
      {"extended", "", "TYPE XASPHERE\r\nXDAT 1 2\r\nXDAT 2 5\r\nXDAT 4 1e-3\r\n", 0.016, 0.00004406557,
       "surface 1: extended asphere departs from its base conic by 0.016 mm"},
      {"Qcon", "", "TYPE QED_TYPE\r\nXDAT 1 1\r\nXDAT 2 2\r\nXDAT 3 10\r\nXDAT 4 1e-3\r\nXDAT 5 2e-4\r\n", 0.0012,
       0.000043340956, "surface 1: Q-type asphere (Qcon) departs from its base conic by 0.0012 mm"},
      {"Qbfs", "",
       "TYPE QED_TYPE\r\nCURV 0.05\r\nCONI -0.5\r\nXDAT 1 0\r\nXDAT 2 2\r\nXDAT 3 10\r\nXDAT 4 1e-3\r\nXDAT 5 -2e-4\r\n"
       "DIAM 9\r\n",
       0.000218656636, 0.000015814656, "surface 1: Q-type asphere (Qbfs) departs from its base conic by 0.000219 mm"},
      // The same three in centimetres: radii, terms and norms scale as lengths.
      {"extended in centimetres", "UNIT CM\r\n",
       "TYPE XASPHERE\r\nCURV 0.2\r\nXDAT 1 2\r\nXDAT 2 0.5\r\nXDAT 4 1e-4\r\nDIAM 1\r\n", 0.016, 0.00004406557,
       "surface 1: extended asphere departs from its base conic by 0.016 mm"},
      {"Qcon in centimetres", "UNIT CM\r\n",
       "TYPE QED_TYPE\r\nCURV 0.2\r\nXDAT 1 1\r\nXDAT 2 2\r\nXDAT 3 1\r\nXDAT 4 1e-4\r\nXDAT 5 2e-5\r\nDIAM 1\r\n",
       0.0012, 0.000043340956, "surface 1: Q-type asphere (Qcon) departs from its base conic by 0.0012 mm"},
      {"toroid with y^4 in centimetres", "UNIT CM\r\n",
       "TYPE TOROIDAL\r\nCURV 0.2\r\nCONI -0.5\r\nPARM 1 5\r\nPARM 3 1e-3\r\nDIAM 0.8\r\n", 0.004096, 0.001003965009,
       "surface 1: toroid departs from its base conic by 0.0041 mm"},
      {"toroid", "", "TYPE TOROIDAL\r\nPARM 1 45\r\nDIAM 5\r\n", 0.028012305335, 0.014006152668,
       "surface 1: toroid departs from its base conic by 0.028 mm; the conic that fits both its profiles best "
       "departs by 0.014 mm: convert with --asphere-tolerance 0.015 (/ASPHERE_TOLERANCE=0.015) to write that conic"},
      {"Zernike sag with even terms", "", "TYPE SZERNSAG\r\nPARM 2 1e-5\r\nXDAT 1 4\r\nXDAT 3 0\r\n", 0.1,
       0.000855188236, "surface 1: Zernike sag surface departs from its base conic by 0.1 mm"},
  };
  for (const auto& c : cases) {
    // The last DIAM line of a block holds.
    const std::string text = Design(c.header, c.lines);
    RunSettings.AsphereTolerance = -1;
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(text, &dropped), -7) << c.what;
    ASSERT_EQ(dropped.size(), 1u) << c.what;
    EXPECT_EQ(dropped[0].text.substr(0, std::string(c.reason).size()), c.reason) << c.what;
    EXPECT_NEAR(dropped[0].asphereDeparture, c.base, 1e-9) << c.what;
    EXPECT_NEAR(dropped[0].bestConic.departure, c.best, 1e-9) << c.what;
    // The tolerance that writes it, and the double below it that does not.
    RunSettings.AsphereTolerance = dropped[0].bestConic.departure;
    ASSERT_EQ(ReadText(text), 1) << c.what;
    const TZmxSurf* s = test::Surfaces(ZmxSystems)[1];
    EXPECT_EQ(s->FCurvature, dropped[0].bestConic.curvature) << c.what;
    EXPECT_EQ(s->FConic, dropped[0].bestConic.conic) << c.what;
    EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FCurv1, s->FCurvature) << c.what;
    RunSettings.AsphereTolerance = std::nextafter(dropped[0].bestConic.departure, 0.0);
    EXPECT_EQ(ReadText(text), -7) << c.what;
  }
  // What the trace follows of them: an extended asphere of no more than
  // r^16 as the even one of its terms (A_i / R^(2i)), another form not at all.
  RunSettings.AsphereTolerance = 1;
  ASSERT_EQ(ReadText(Design("", "TYPE XASPHERE\r\nXDAT 1 2\r\nXDAT 2 5\r\nXDAT 3 2e-4\r\nXDAT 4 1e-3\r\n")), 1);
  const TDesignSurface& extended = ZmxSystems->FOptics.surfaces[1];
  EXPECT_EQ(extended.type, TDesignSurface::kEvenAsphere);
  EXPECT_NEAR(extended.terms[0], 2e-4 / 25, 1e-20);
  EXPECT_NEAR(extended.terms[1], 1e-3 / 625, 1e-20);
  EXPECT_TRUE(extended.fitted);
  EXPECT_FALSE(extended.untraced);
  ASSERT_EQ(ReadText(Design("", "TYPE ODDASPHE\r\nPARM 3 2e-6\r\n")), 1);
  EXPECT_TRUE(ZmxSystems->FOptics.surfaces[1].untraced);
  EXPECT_EQ(ZmxSystems->FOptics.surfaces[1].shape, TSurfaceShape::OddAsphere);
  EXPECT_FALSE(ZmxSystems->FOptics.surfaces[2].untraced);
  // Two forms after the first are named as aspheres, with the worst.
  const std::string three = Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE EVENASPH", "CURV 0.02",
                                  "PARM 2 1e-5", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2", "TYPE ODDASPHE",
                                  "CURV -0.02", "PARM 1 1e-4", "PARM 3 2e-6", "DISZ 1", "DIAM 10", "SURF 3",
                                  "TYPE TOROIDAL", "CURV 0.02", "PARM 1 45", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 5",
                                  "SURF 4", "DISZ 40", "DIAM 10", "SURF 5", "DIAM 1"});
  RunSettings.AsphereTolerance = -1;
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(three, &dropped), -7);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].text.find("the conic that fits it best departs by 0.000855 mm, and those of 2 more aspheres of "
                                 "the design by up to 0.014 mm: convert with --asphere-tolerance 0.015"),
            std::string::npos)
      << dropped[0].text;
  RunSettings.AsphereTolerance = 0.015;
  EXPECT_EQ(ReadText(three), 1);
  RunSettings.AsphereTolerance = -1;
}

TEST_F(ZmxReader, ParaxialLensesAndJonesMatricesAreLeftOutOnlyWhenAsked) {
  // A paraxial lens in air behind the singlet, and a Jones matrix as the
  // plane front face of a plate: the models they are written as are those
  // of standard surfaces there; without --leave-out they refuse the design.
  const std::string paraxial =
      Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
            "SURF 2", "CURV -0.02", "DISZ 10", "DIAM 10", "SURF 3", "TYPE PARAXIAL", "PARM 1 25", "PARM 2 0", "DISZ 30",
            "DIAM 8", "SURF 4", "DIAM 1"});
  const std::string jones = Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "TYPE JONESMAT", "PARM 1 0.7", "DISZ 2",
                                  "GLAS MODEL 1 0 1.5 50", "DIAM 6", "SURF 2", "DISZ 20", "DIAM 6", "SURF 3", "DIAM 1"});
  auto standard = [](std::string text, const std::string& type) {
    text.replace(text.find("TYPE " + type), 5 + type.size(), "TYPE STANDARD");
    return text;
  };
  for (const auto& [text, type, told] :
       {std::tuple<std::string, std::string, std::string>{
            paraxial, "PARAXIAL",
            "surface 3: paraxial ideal lens (TYPE PARAXIAL, focal length 25 mm) left out (--leave-out PARAXIAL): the "
            "model holds no lens in its place"},
        {jones, "JONESMAT",
         "surface 1: Jones matrix (TYPE JONESMAT) left out (--leave-out JONESMAT): the model holds its plane face, not "
         "what it does to polarization"}}) {
    ASSERT_EQ(ReadText(standard(text, type)), 1) << type;
    const std::string model = BuildLnz(*ZmxSystems, "L");
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(text, &dropped), -7) << type;
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].text, "surface " + std::string(type == "PARAXIAL" ? "3 is a paraxial ideal lens (TYPE PARAXIAL)"
                                                                         : "1 is a Jones matrix (TYPE JONESMAT)") +
                                   ", which a model cannot hold: convert with --leave-out " + type + " (/LEAVE_OUT=" +
                                   type + ") to write " +
                                   (type == "PARAXIAL" ? "the model without it" : "its plane face without the matrix"))
        << type;
    // The other type left out leaves this one in.
    RunSettings.LeaveOut = type == "PARAXIAL" ? kLeaveOutJones : kLeaveOutParaxial;
    EXPECT_EQ(ReadText(text), -7) << type;
    RunSettings.LeaveOut = kLeaveOutParaxial | kLeaveOutJones;
    ASSERT_EQ(ReadText(text), 1) << type;
    EXPECT_EQ(BuildLnz(*ZmxSystems, "L"), model) << type;
    EXPECT_EQ(Warnings(), std::vector<std::string>{told}) << type;
    RunSettings.LeaveOut = 0;
  }
  RunSettings.LeaveOut = kLeaveOutParaxial | kLeaveOutJones;
  // Where a body would change, they cannot be left out.
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cannot[] = {
      {"a paraxial lens inside glass", [&] {
         std::string t = paraxial;
         t.replace(t.find("SURF 2\r\nCURV -0.02\r\nDISZ 10\r\n"), 28, "SURF 2\r\nCURV -0.02\r\nDISZ 10\r\nGLAS MODEL 1 0 1.5 50\r\n");
         return t;
       }(),
       "surface 3 is a paraxial ideal lens (TYPE PARAXIAL) inside glass MODEL: it cannot be left out"},
      {"a paraxial lens on a glass face", [&] {
         std::string t = paraxial;
         t.replace(t.find("PARM 2 0"), 8, "PARM 2 0\r\nGLAS MIRROR");
         return t;
       }(),
       "surface 3 is a paraxial ideal lens (TYPE PARAXIAL) on a face of glass MIRROR: it cannot be left out"},
      {"a Jones matrix on a curved face", [&] {
         std::string t = jones;
         t.replace(t.find("PARM 1 0.7"), 10, "CURV 0.01");
         return t;
       }(),
       "surface 1 is a Jones matrix (TYPE JONESMAT) on a curved face (CURV 0.01): it cannot be left out"},
  };
  for (const auto& c : cannot) {
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(c.text, &dropped), -7) << c.what;
    ASSERT_EQ(dropped.size(), 1u) << c.what;
    EXPECT_EQ(dropped[0].text, c.reason) << c.what;
  }
  // A paraxial lens that is the whole system leaves nothing for a model.
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE paraxial", "PARM 1 50", "DISZ 50",
                           "DIAM 5", "SURF 2", "DIAM 1"}),
                     &dropped),
            -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 5);
  EXPECT_EQ(dropped[0].text,
            "surface 1 was left out (--leave-out), and no body is left: the design is nothing a model holds");
  RunSettings.LeaveOut = 0;
}

TEST_F(ZmxReader, EveryBlockerOfARefusedDesignWhenAsked) {
  // A surface of a type no model holds, an even asphere beyond the
  // tolerance, a glass no catalog knows and another after it: the reason
  // is the first either way; asked for all, the design is read to its end.
  const std::string text =
      Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "TYPE USERSURF", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50",
            "DIAM 10", "SURF 2", "TYPE EVENASPH", "CURV -0.02", "PARM 1 -1e-3", "PARM 2 1e-5", "DISZ 1", "DIAM 10", "SURF 3",
            "DISZ 2", "GLAS NOSUCH", "DIAM 10", "SURF 4", "DISZ 1", "DIAM 10", "SURF 5", "DISZ 2", "GLAS OTHER", "DIAM 10", "SURF 6",
            "DISZ 40", "DIAM 10", "SURF 7", "DIAM 1"});
  std::vector<TDropReason> one, all;
  EXPECT_EQ(ReadText(text, &one), -7);
  ReleaseSystems();
  EXPECT_EQ(ParseZmx(text, CatalogResolver{}, &all, true).status, -7);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(all.size(), 1u);
  for (const TDropReason* d : {&one[0], &all[0]}) {
    EXPECT_EQ(d->line, 5);
    EXPECT_EQ(d->text, "TYPE USERSURF");
    ASSERT_FALSE(d->blockers.empty());
    EXPECT_EQ(d->blockers[0].text, "TYPE USERSURF");
  }
  EXPECT_EQ(one[0].blockers.size(), 1u);
  ASSERT_EQ(all[0].blockers.size(), 4u);
  EXPECT_EQ(all[0].blockers[1].code, -7);
  EXPECT_EQ(all[0].blockers[1].line, 11);
  EXPECT_EQ(all[0].blockers[1].text.substr(0, 63), "surface 2: even asphere departs from its base conic by 0.025 mm");
  EXPECT_NEAR(all[0].blockers[1].bestConic.departure, 0.000590936766, 1e-9);
  EXPECT_EQ(all[0].blockers[2].code, -9);
  EXPECT_EQ(all[0].blockers[2].line, 19);
  EXPECT_EQ(all[0].blockers[2].text, "GLAS NOSUCH");
  EXPECT_EQ(all[0].blockers[3].text, "GLAS OTHER");
  EXPECT_LT(all[0].asphereDeparture, 0);  // not the reason
  // After the reason, the others go by their lines, the aspheres' (fitted
  // at the end) where their first one stands.
  std::string later = text;
  later.replace(later.find("TYPE USERSURF"), 13, "TYPE STANDARD");
  later.replace(later.find("SURF 4\r\n"), 8, "SURF 4\r\nTYPE GRID_PHA\r\n");
  later.replace(later.find("SURF 3\r\n"), 8, "SURF 3\r\nTYPE USERSURF\r\n");
  all.clear();
  EXPECT_EQ(ParseZmx(later, CatalogResolver{}, &all, true).status, -7);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].blockers.size(), 5u);
  EXPECT_EQ(all[0].blockers[0].text, "TYPE USERSURF");
  EXPECT_EQ(all[0].blockers[1].line, 11);  // the aspheres'
  EXPECT_EQ(all[0].blockers[2].text, "GLAS NOSUCH");
  EXPECT_EQ(all[0].blockers[3].text, "TYPE GRID_PHA");
  EXPECT_EQ(all[0].blockers[4].text, "GLAS OTHER");
  // The aspheres as the reason: their departures on the reason and its blocker.
  std::string asphereFirst = text;
  asphereFirst.replace(asphereFirst.find("TYPE USERSURF"), 13, "TYPE STANDARD");
  all.clear();
  EXPECT_EQ(ParseZmx(asphereFirst, CatalogResolver{}, &all, true).status, -7);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].blockers.size(), 3u);
  EXPECT_NEAR(all[0].asphereDeparture, 0.025, 1e-12);
  EXPECT_EQ(all[0].blockers[0].bestConic.departure, all[0].bestConic.departure);
  // A design kept, or refused once, reads the same asked or not.
  ReleaseSystems();
  all.clear();
  EXPECT_EQ(ParseZmx(Design() + Design("MODE NSC\r\n"), CatalogResolver{}, &all, true).status, 1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].blockers.size(), 1u);
  EXPECT_EQ(all[0].text, "MODE NSC");
}

TEST_F(ZmxReader, FilesWithoutAVersLineAreOneDesign) {
  // Written by another program: no VERS line, the design begins at line 1.
  std::vector<TDropReason> dropped;
  // Without its first 8 characters the design has lost the VERS line. MODE, a line that a design
  // does read, then opens it.
  ASSERT_EQ(ReadText("MODE SEQ\r\n" + Design().substr(8), &dropped), 1);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(ZmxSystems->FDesign, 1);
  // Header lines before a VERS line make no design of their own.
  ASSERT_EQ(ReadText("MODE SEQ\r\nUNIT MM\r\n" + Design() + Design("NAME B\r\n"), &dropped), 2);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(ZmxSystems->FNext->FDesign, 2);
  // Too few surfaces: the reason names the file's first line, whatever it holds.
  EXPECT_EQ(ReadText("\r\nENPD 8\r\nNAME x\r\nSURF 0\r\n", &dropped), -8);
  ASSERT_EQ(dropped.size(), 1u);
  // The blank line is counted but not chosen: the reason names the first line with something on
  // it. ENPD is quoted only as a place to look; it is NAME and SURF that make this a design.
  EXPECT_EQ(dropped[0].line, 2);
  EXPECT_EQ(dropped[0].text, "ENPD 8");
  EXPECT_EQ(dropped[0].name, "x");  // NAME is a line of the design
  // Surfaces alone, without a header, are a design too.
  dropped.clear();
  EXPECT_EQ(ReadText(Design().substr(Design().find("SURF 0")), &dropped), 1);
  EXPECT_TRUE(dropped.empty());
  // Lines no design reads do not begin one.
  dropped.clear();
  // The code is still -8, since nothing was kept, but the list stays empty because there is no
  // design to attach a reason to. A caller must therefore cope with a negative result without a
  // reason.
  EXPECT_EQ(ReadText("ENPD 8\r\nXFLN 0 0\r\n", &dropped), -8);
  EXPECT_TRUE(dropped.empty());
}

TEST_F(ZmxReader, FacesWithoutSemiDiametersGetZemaxsAutomaticOnes) {
  // The samples' singlet and Cooke triplet without DIAM lines (ENPD 10,
  // fields 0 and 5 or 0, 14 and 20 degrees, three wavelengths, glasses of
  // tests/data/glass/MINI.AGF), against tests/tools/semi_diameter_reference.py:
  // the same rays traced by a program of its own, the pupil the stop imaged
  // back by the Gaussian equation. Worked by hand, the singlet's front face:
  // the top rim ray, y = 5 + z tan 5 deg, meets c (y^2 + z^2) = 2 z (c 0.02).
  LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  const double s = std::tan(5 * 3.14159265358979323846 / 180), c = 0.02;
  // c (1 + s^2) z^2 + (2 c 5 s - 2) z + 25 c = 0, its root nearest the vertex.
  const double qa = c * (1 + s * s), qb = 2 * c * 5 * s - 2, qc = 25 * c;
  const double zHit = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa), front = 5 + s * zHit;
  EXPECT_NEAR(front, 5.022122074204, 1e-11);  // the script agrees
  const struct {
    const char* file;
    std::vector<double> semis;  // surfaces 1 on
    const char* told;
  } cases[] = {
      {"SingletNoDiam.zmx", {front, 5.125454471077},
       "surfaces 1 and 2 have no semi-diameter in the file (no DIAM line): computed as ZEMAX computes its automatic "
       "ones, each the height that passes every real ray of the aperture (ENPD 10) at every field and wavelength: "
       "5.0221 and 5.1255 mm"},
      {"TripletNoDiam.zmx",
       {8.559584548512, 7.998797349812, 3.998089326030, 3.865830311752, 6.925207806601, 7.288280678014},
       "surfaces 1, 2, 3, 4, 5 and 6 have no semi-diameter in the file (no DIAM line): computed as ZEMAX computes its "
       "automatic ones, each the height that passes every real ray of the aperture (ENPD 10) at every field and "
       "wavelength: 8.5596, 7.9988, 3.9981, 3.8658, 6.9252 and 7.2883 mm"},
  };
  for (const auto& c : cases) {
    std::vector<TDropReason> dropped;
    ReleaseSystems();
    ASSERT_EQ(ReadZmxFile(test::DataPath(c.file), "", &dropped), 1) << c.file << (dropped.empty() ? "" : dropped[0].text);
    const std::vector<const TZmxSurf*> surfaces = test::Surfaces(ZmxSystems);
    for (size_t i = 0; i < c.semis.size(); ++i) {
      EXPECT_NEAR(surfaces[i + 1]->FSemiDiameter, c.semis[i], 1e-9) << c.file << " " << i + 1;
      EXPECT_TRUE(surfaces[i + 1]->FSemiComputed) << c.file << " " << i + 1;
    }
    EXPECT_FALSE(surfaces[0]->FSemiComputed);
    EXPECT_EQ(Warnings(), std::vector<std::string>{c.told}) << c.file;
    // The bodies carry them: each lens between its two faces.
    const std::vector<const TZmxTelo*> bodies = test::Bodies(ZmxSystems);
    ASSERT_EQ(bodies.size(), c.semis.size() / 2) << c.file;
    for (size_t k = 0; k < bodies.size(); ++k) {
      EXPECT_EQ(bodies[k]->FSemi1, surfaces[2 * k + 1]->FSemiDiameter) << c.file;
      EXPECT_EQ(bodies[k]->FSemi2, surfaces[2 * k + 2]->FSemiDiameter) << c.file;
    }
  }
  // A skew field (3 degrees along x, 4 along y), whose highest rim rays lie
  // between the rim's sampled azimuths; a BLACK image without a
  // semi-diameter takes its predecessor's, as before, now the computed one.
  ReleaseSystems();
  ASSERT_EQ(ReadZmxFile(test::DataPath("SingletSkew.zmx"), "", nullptr), 1);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[1]->FSemiDiameter, 5.022095915203, 1e-9);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 5.125131509219, 1e-9);
  ASSERT_EQ(test::Bodies(ZmxSystems).size(), 2u);
  EXPECT_EQ(test::Bodies(ZmxSystems)[1]->FSemi1, test::Surfaces(ZmxSystems)[2]->FSemiDiameter);
  // Decentred 2 mm along y by a break behind the object, the lens meets the
  // rays of the pupil on the object's axis off its own: heights from its axis.
  ReleaseSystems();
  ASSERT_EQ(ReadZmxFile(test::DataPath("SingletDecentred.zmx"), "", nullptr), 1);
  EXPECT_TRUE(ZmxSystems->FFolded);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[1]->FSemiDiameter, 7, 1e-9);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 6.806319483630, 1e-9);
  // A fold mirror at 45 degrees in a beam of radius 5 (tests/data/FoldNoDiam.zmx):
  // by hand, its footprint is an ellipse of semi-axes 5 and 5 / cos 45 degrees,
  // measured in the mirror's own axes.
  ReleaseSystems();
  ASSERT_EQ(ReadZmxFile(test::DataPath("FoldNoDiam.zmx"), "", nullptr), 1);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 5 * std::sqrt(2.0), 1e-12);
  ASSERT_EQ(test::Bodies(ZmxSystems).size(), 1u);
  EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FKind, -1);
  // An asphere among them is fitted over the semi-diameter computed for it.
  std::string asphere = test::ReadBytes(test::DataPath("SingletNoDiam.zmx"));
  asphere.replace(asphere.find("  TYPE STANDARD\r\n  CURV 0.02\r\n"), 29, "  TYPE EVENASPH\r\n  CURV 0.02\r\n  PARM 2 1e-6\r\n");
  RunSettings.AsphereTolerance = 1;
  ASSERT_EQ(ReadText(asphere), 1);
  const TZmxSurf* face = test::Surfaces(ZmxSystems)[1];
  EXPECT_TRUE(face->FSemiComputed);
  TAsphereTerms t;
  t.Set(2, 1e-6);
  const TEvenAsphere e = TEvenAsphere::FromFile(0.02, 0, t, face->FSemiDiameter, 1);
  EXPECT_NEAR(face->FAsphereDeparture, 1e-6 * std::pow(face->FSemiDiameter, 4), 1e-15);
  EXPECT_EQ(face->FBestConic.departure, BestConic(e).departure);
  RunSettings.AsphereTolerance = -1;
  // One face given, one not: the other is computed, the given one stays (it
  // clips the rays, which at 12.5 it does not).
  std::string one = test::ReadBytes(test::DataPath("SingletNoDiam.zmx"));
  one.insert(one.find("SURF 2"), "  DIAM 12.5\r\n");
  ASSERT_EQ(ReadText(one), 1);
  EXPECT_EQ(test::Surfaces(ZmxSystems)[1]->FSemiDiameter, 12.5);
  EXPECT_FALSE(test::Surfaces(ZmxSystems)[1]->FSemiComputed);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 5.125454471077, 1e-9);
  EXPECT_EQ(Warnings()[0].substr(0, 50), "surface 2 has no semi-diameter in the file (no DIA");
  // The stop's own semi-diameter is the aperture when the file floats it
  // (FLOA): a pupil of 5 at the stop on surface 1, the aperture of ENPD 10
  // (tests/data/SingletFloat.zmx). The rays of the 5 degree field pass
  // beyond the stop's rim (5.0221), and the back face passes them all the same.
  ReleaseSystems();
  ASSERT_EQ(ReadZmxFile(test::DataPath("SingletFloat.zmx"), "", nullptr), 1);
  EXPECT_NEAR(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 5.125454471077, 1e-9);
  EXPECT_NE(Warnings()[0].find("surface 2 has no semi-diameter in the file (DIAM 0): computed "), std::string::npos);
  EXPECT_NE(Warnings()[0].find("(the stop's semi-diameter)"), std::string::npos);
}

TEST_F(ZmxReader, SurfacesWithoutSemiDiametersAreNamedWhenTheTraceCannotComputeThem) {
  // optiland's lens1.zmx: nine surfaces, no DIAM line at all, ENPD 8.33:
  // computed, and the design kept.
  std::vector<TDropReason> dropped;
  EXPECT_EQ(ReadZmxFile(test::DataPath("lens1.zmx"), "", &dropped), 1);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(test::Bodies(ZmxSystems).size(), 3u);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0].substr(0, 68), "surfaces 1, 2, 3, 4, 6 and 7 have no semi-diameter in the file (no D");
  // Without its aperture the trace cannot: the design is refused at SURF 1, naming the faces.
  std::string without = test::ReadBytes(test::DataPath("lens1.zmx"));
  without.erase(without.find("ENPD"), without.find('\n', without.find("ENPD")) + 1 - without.find("ENPD"));
  dropped.clear();
  EXPECT_EQ(ReadText(without, &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].design, 1);
  EXPECT_EQ(dropped[0].line, 19);  // SURF 1
  EXPECT_EQ(dropped[0].text,
            "surfaces 1, 2, 3, 4, 6 and 7 have no semi-diameter (no DIAM line), and the trace cannot compute them: no "
            "aperture: the file gives none, and its stop (surface 5) has no semi-diameter, so no body was made of "
            "them: a model body needs the semi-diameters of its faces");
  EXPECT_NE(dropped[0].textRu.find("\xF2\xF0\xE0\xF1\xF1\xE8\xF0\xEE\xE2\xEA\xE0"), std::string::npos);  // "трассировка"
  // One face of DIAM 0 and one without: no aperture; more than six named by
  // their number.
  const std::string one = Crlf({"VERS 1", "SURF 0", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 0", "SURF 2",
                                "DISZ 5", "SURF 3", "DIAM 1"});
  dropped.clear();
  EXPECT_EQ(ReadText(one, &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 3);
  const std::string cannot =
      "surfaces 1 and 2 have no semi-diameter (no DIAM line, or DIAM 0), and the trace cannot compute them: no aperture";
  EXPECT_EQ(dropped[0].text.substr(0, cannot.size()), cannot);
  std::string many = "VERS 1\r\nSURF 0\r\n";
  for (int k = 1; k <= 8; ++k) many += "SURF " + std::to_string(k) + "\r\nDIAM 0\r\nGLAS MODEL 1 0 1.5 50\r\n";
  many += "SURF 9\r\nDIAM 1\r\n";
  dropped.clear();
  EXPECT_EQ(ReadText(many, &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text.substr(0, 69), "surfaces 1, 2, 3, 4, 5, 6 and 2 more have no semi-diameter (DIAM 0), ");
  // A face without a semi-diameter between two lenses is no longer passed
  // over (the first lens's glass then filled the air to the second).
  const std::string gap = Crlf({"VERS 1", "SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5",
                                "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2", "CURV -0.02", "DISZ 20", "SURF 3", "CURV 0.02",
                                "DISZ 4", "GLAS MODEL 1 0 1.6 40", "DIAM 10", "SURF 4", "CURV -0.01", "DISZ 30", "DIAM 10",
                                "SURF 5", "DIAM 1"});
  // Without an aperture line, the stop (surface 1) of DIAM 10 is the pupil.
  for (const std::string& aperture : {std::string(), std::string("ENPD 8\r\n")}) {
    ASSERT_EQ(ReadText("VERS 1\r\n" + aperture + gap.substr(8)), 1) << aperture;
    ASSERT_EQ(test::Bodies(ZmxSystems).size(), 2u);
    EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FThickness, 5);
    EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FCurv2, -0.02);
    EXPECT_TRUE(test::Surfaces(ZmxSystems)[2]->FSemiComputed);
    // The axial rim rays converge behind the first lens: a little below the pupil's rim.
    const double rim = aperture.empty() ? 10 : 4;
    EXPECT_GT(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, 0.95 * rim) << aperture;
    EXPECT_LT(test::Surfaces(ZmxSystems)[2]->FSemiDiameter, rim) << aperture;
  }
  // Through a form the trace does not follow, it cannot compute them.
  RunSettings.AsphereTolerance = 1;
  std::string odd = "VERS 1\r\nENPD 8\r\n" + gap.substr(8);
  odd.replace(odd.find("SURF 1\r\n"), 8, "SURF 1\r\nTYPE ODDASPHE\r\nPARM 3 1e-6\r\n");
  dropped.clear();
  EXPECT_EQ(ReadText(odd, &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text,
            "surface 2 has no semi-diameter (no DIAM line), and the trace cannot compute it: surface 1 is an odd "
            "asphere, which the trace does not follow, so no body was made of it: a model body needs the "
            "semi-diameters of its faces");
  RunSettings.AsphereTolerance = -1;
  // Surfaces in air left out are no faces: a design of air alone keeps its reason.
  dropped.clear();
  EXPECT_EQ(ReadText(Crlf({"VERS 1", "SURF 0", "SURF 1", "SURF 2", "DIAM 5", "SURF 3", "DIAM 5", "SURF 4"}), &dropped), -9);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].text, "VERS 1");
}

TEST_F(ZmxReader, CoordinateBreaksOfZeroChangeNothing) {
  // A break between the lens and the image: with all six parameters zero
  // the model is the one without it, whether or not the break has a diameter.
  const std::string lens = "VERS 1\r\nSURF 0\r\nDISZ INFINITY\r\nSURF 1\r\nCURV 0.02\r\nDISZ 5\r\nGLAS MODEL 1 0 1.5 50\r\n"
                           "DIAM 10\r\nSURF 2\r\nCURV -0.02\r\nDISZ 40\r\nDIAM 10\r\n";
  ASSERT_EQ(ReadText(lens + "SURF 3\r\nDIAM 1\r\n"), 1);
  const std::string plain = BuildLnz(*ZmxSystems, "L");
  for (const char* diam : {"", "DIAM 5\r\n"}) {
    // PARM 6 is 1 here and the model still does not change: with the shifts and tilts at zero it
    // moves nothing by itself. Without a DIAM the break is a surface without semi-diameter, with
    // DIAM 5 it is not, and both paths must lead to the same text.
    ASSERT_EQ(ReadText(lens + "SURF 3\r\nTYPE COORDBRK\r\nPARM 1 0\r\nPARM 6 1\r\n" + diam + "SURF 4\r\nDIAM 1\r\n"), 1);
    EXPECT_FALSE(ZmxSystems->FFolded);
    EXPECT_EQ(BuildLnz(*ZmxSystems, "L"), plain);
  }
  // Between two lenses, lower case, inside the second's glass: the break's
  // thickness stays the room it leaves, and no break of zeros is refused.
  const std::string two = "SURF 3\r\nCURV 0.01\r\nDISZ 4\r\nGLAS MODEL 1 0 1.5 50\r\nDIAM 8\r\nSURF 4\r\nCURV -0.03\r\nDISZ 30\r\n"
                          "DIAM 8\r\nSURF 5\r\nDIAM 1\r\n";
  std::string withRoom = lens;
  // The break brings a DISZ of 7, so the gap before it is shortened to 33 and the lenses stay 40
  // apart, as in the text without breaks.
  withRoom.replace(withRoom.find("DISZ 40"), 7, "DISZ 33");
  ASSERT_EQ(ReadText(lens + two), 1);
  const std::string apart = BuildLnz(*ZmxSystems, "L");
  std::string inner = two;
  // This break stands between the front and the back of the second lens. It has no DISZ, so the
  // glass keeps its thickness of 4, and the lens must still come out as one body.
  inner.insert(inner.find("SURF 4"), "SURF 4\r\nTYPE coordbrk\r\nPARM 3 0\r\n");
  // Renumbers from the end of the chain, so that the break keeps 4 and the back face becomes 5.
  // The second search finds the old SURF 5, which stands last, and makes it 6.
  inner.replace(inner.rfind("SURF 4"), 6, "SURF 5").replace(inner.rfind("SURF 5"), 6, "SURF 6");
  ASSERT_EQ(ReadText(withRoom + "SURF 3\r\nTYPE coordbrk\r\nDISZ 7\r\n" + inner), 1);
  EXPECT_FALSE(ZmxSystems->FFolded);
  EXPECT_EQ(BuildLnz(*ZmxSystems, "L"), apart);
}

// A plano lens of these semi-diameters, front and back.
std::string Flat(const std::string& front, const std::string& back) {
  return Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM " + front, "SURF 2",
               "DISZ 40", "DIAM " + back, "SURF 3", "DIAM 1"});
}

// A lens behind two coordinate breaks of these parameters.
std::string Breaks(const std::string& first, const std::string& second) {
  return Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "TYPE COORDBRK", first, "DISZ 0", "SURF 2", "TYPE COORDBRK",
               second, "DISZ 0", "SURF 3", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 4", "DISZ 40",
               "DIAM 10", "SURF 5", "DIAM 1"});
}

TEST_F(ZmxReader, NotFiniteNumbersRefuseTheDesign) {
  // A model needs numbers: an infinite length, a model glass of infinite nd,
  // or positions that overflow would write INF and NAN into it.
  const struct {
    const char* what;
    std::string text;
    int line;
    const char* reason;
  } cases[] = {
      {"DISZ 1e999", Design("", "DISZ 1e999\r\n"), 9, "DISZ 1e999"},
      {"CURV -1e999", Design("", "CURV -1e999\r\n"), 9, "CURV -1e999"},
      {"model glass nd 1e999", Crlf({"VERS 1", "SURF 0", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1e999 50", "DIAM 10",
                                     "SURF 2", "DIAM 10", "SURF 3", "DIAM 1"}),
       5, "GLAS MODEL 1 0 1e999 50"},
      {"positions beyond the range", Crlf({"VERS 1", "SURF 0", "DISZ 1e308", "SURF 1", "DISZ 1e308", "DIAM 1",
                                           "SURF 2", "DISZ 1e308", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 3",
                                           "DIAM 10", "SURF 4", "DIAM 1"}),
       7, "surface 2: the position of its body is beyond the range of numbers"},
      // Finite as read, but doubled into a diameter, or a rim beyond reach.
      {"DIAM 1e308", Flat("1e308", "10"), 4, "surface 1: the front diameter of its body is beyond the range of numbers"},
      {"DIAM 9e307 behind", Flat("10", "9e307"), 4, "surface 1: the back diameter of its body is beyond the range of numbers"},
      {"CURV 1e308", Design("", "CURV 1e308\r\n"), 4, "surface 1: the front rim of its body is beyond the range of numbers"},
      {"CURV -1e308 behind", Crlf({"VERS 1", "SURF 0", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                                   "SURF 2", "CURV -1e308", "DISZ 40", "DIAM 10", "SURF 3", "DIAM 1"}),
       3, "surface 1: the back rim of its body is beyond the range of numbers"},
      // Two breaks decentring by 1e308 each: the lens after them lies at 2e308.
      {"two breaks of PARM 1 1e308", Breaks("PARM 1 1e308", "PARM 1 1e308"), 12,
       "surface 3: the position of its body is beyond the range of numbers (the coordinate breaks before it move it so "
       "far)"},
      {"two breaks of PARM 2 -1e308", Breaks("PARM 2 -1e308", "PARM 2 -1e308"), 12,
       "surface 3: the position of its body is beyond the range of numbers (the coordinate breaks before it move it so "
       "far)"},
      // Each body within the range, the system's length beyond it.
      {"a length beyond the range",
       Crlf({"VERS 1", "SURF 0", "DISZ -1e308", "SURF 1", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2",
             "DISZ 1e308", "DIAM 10", "SURF 3", "DISZ 1e308", "DIAM 10", "SURF 4", "DISZ 5", "GLAS MODEL 1 0 1.5 50",
             "DIAM 10", "SURF 5", "DISZ 10", "DIAM 10", "SURF 6", "DIAM 1"}),
       1, "the system's length is beyond the range of numbers"},
      // Each lens within the range, 2e308 between them across the axis.
      {"a height beyond the range",
       Crlf({"VERS 1", "SURF 0", "DISZ 10", "SURF 1", "TYPE COORDBRK", "PARM 2 -1e308", "SURF 2", "DISZ 5",
             "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 3", "DISZ 10", "DIAM 10", "SURF 4", "TYPE COORDBRK", "PARM 2 1e308",
             "SURF 5", "TYPE COORDBRK", "PARM 2 1e308", "SURF 6", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 7",
             "DISZ 10", "DIAM 10", "SURF 8", "DIAM 1"}),
       1, "the system's diameter is beyond the range of numbers"},
  };
  for (const auto& c : cases) {
    std::vector<TDropReason> dropped;
    EXPECT_EQ(ReadText(c.text, &dropped), int(ZmxResult::NotFinite)) << c.what;
    ASSERT_EQ(dropped.size(), 1u) << c.what;
    EXPECT_EQ(dropped[0].line, c.line) << c.what;
    EXPECT_EQ(dropped[0].text, c.reason) << c.what;
  }
  // An unused surface's number does not matter: surface 3 has no body.
  EXPECT_EQ(ReadText(Design() + "CONI 1e999\r\n"), 1);
  // Finite as read, but written with 15 digits as 1.79769313486232E+308,
  // which reads back as no number.
  std::vector<TDropReason> edge;
  EXPECT_EQ(ReadText(Design("", "DISZ 1.7976931348623157e308\r\n"), &edge), -10);
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].text, "surface 1: the length of its body is beyond the range of numbers");
  EXPECT_EQ(ReadText(Design("", "DISZ 1.797693134862315e308\r\n")), 1);
  // The largest diameter a model holds, beside the next double; the same
  // decentres in one break and the other axis.
  const double half = 1.797693134862315e308 / 2;
  char limit[32], above[32];
  std::snprintf(limit, sizeof limit, "%.17g", half);
  std::snprintf(above, sizeof above, "%.17g", std::nextafter(half, HUGE_VAL));
  EXPECT_EQ(ReadText(Flat(limit, limit)), 1);
  EXPECT_EQ(ReadText(Flat(above, "10")), -10);
  EXPECT_EQ(ReadText(Breaks("PARM 1 1e308", "PARM 2 1e308")), 1);
}

// A catalog glass whose formula gives no real index at a wavelength of the
// design would be written with index 1: refused, naming the glass, the
// wavelength and its range. A wavelength outside the range with a real
// index is told once a glass and design (the range's ends are in it).
TEST_F(ZmxReader, GlassesWithoutARealIndexAndWavelengthsOutsideTheirRange) {
  LoadAgfCatalog(test::DataPath("ir/IR.AGF"));
  const std::string aggase = "GLAS AGGASE2-E 0 0 2.6 10\r\n";
  std::vector<TDropReason> dropped;
  // The default wavelengths: 0.486 gives n^2 = -1.56 (worked by hand from the Sellmeier terms).
  EXPECT_EQ(ReadText(Design("", aggase), &dropped), -10);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].line, 9);
  EXPECT_EQ(dropped[0].text,
            "surface 1: glass AGGASE2-E (IR) has no real index at 0.4861327 micrometres (its catalog gives it for 0.73 - "
            "13.5 micrometres); choose wavelengths in that range or another glass");
  EXPECT_NE(dropped[0].textRu.find("\xed\xe5\xf2 \xe2\xe5\xf9\xe5\xf1\xf2\xe2\xe5\xed\xed\xee\xe3\xee"), std::string::npos);  // "нет вещественного"
  const struct {
    const char* waves;
    std::string glass;
    std::vector<std::string> warnings;
  } cases[] = {
      {"WAVL 1.0 13.5\r\n", aggase, {}},
      {"WAVL 0.73 0.6562725\r\n", aggase,
       {"surface 1: 0.6562725 micrometres is outside the range of glass AGGASE2-E (IR) (0.73 - 13.5 micrometres): its "
        "index there is extrapolated"}},
      {"WAVL 0.3 2.5\r\n", "GLAS N-BK7\r\n", {}},
      {"WAVL 0.29 2.6\r\n", "GLAS N-BK7\r\n",
       {"surface 1: 2.6 micrometres is outside the range of glass N-BK7 (IR) (0.3 - 2.5 micrometres): its index there is "
        "extrapolated",
        "surface 1: 0.29 micrometres is outside the range of glass N-BK7 (IR) (0.3 - 2.5 micrometres): its index there "
        "is extrapolated"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ReadText(Design(c.waves, c.glass)), 1) << c.waves;
    std::vector<std::string> got;
    for (const TWords& w : ZmxSystems->FWarnings) got.push_back(w.english);
    EXPECT_EQ(got, c.warnings) << c.waves;
  }
  // A model glass has no range of a catalog to be outside of.
  ASSERT_EQ(ReadText(Design("WAVL 0.25\r\n")), 1);
  EXPECT_TRUE(ZmxSystems->FWarnings.empty());
  // Two lenses of one glass: told once, at the first.
  const std::string two = Crlf({"VERS 1", "WAVL 0.25", "SURF 0", "SURF 1", "DISZ 5", "GLAS N-BK7", "DIAM 10", "SURF 2",
                                "DISZ 5", "DIAM 10", "SURF 3", "DISZ 5", "GLAS N-BK7", "DIAM 10", "SURF 4", "DISZ 5",
                                "DIAM 10", "SURF 5", "DIAM 1"});
  ASSERT_EQ(ReadText(two), 1);
  EXPECT_EQ(CountBodies(*ZmxSystems), 2u);
  ASSERT_EQ(ZmxSystems->FWarnings.size(), 1u);
  EXPECT_EQ(ZmxSystems->FWarnings[0].english.rfind("surface 1: 0.25 micrometres", 0), 0u);
  EXPECT_NE(ZmxSystems->FWarnings[0].russian.find("вне диапазона стекла N-BK7 (IR)"), std::string::npos);
}

TEST_F(ZmxReader, RepeatedAndMissingCatalogsDoNotSearchTheFolderAgain) {
  test::TempDir dir;
  test::WriteBytes(dir / "MINI.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  std::string gcat;
  // Each line asks for the existing catalog in another letter case, for a name that does not
  // exist, and for one of three more such names. That makes 600 requests for five different names,
  // of which one has a file.
  for (int k = 0; k < 200; ++k) gcat += "GCAT mini NOSUCH NOSUCH" + std::to_string(k % 3) + "\r\n";
  FakeServices fake;
  {
    // The recording services are in force only within this block. The object itself is declared
    // outside, so that its calls can be counted after the read.
    ScopedServices use(fake);
    ASSERT_EQ(ReadText(Design(gcat), nullptr, dir.path()), 1);
  }
  int searches = 0, reads = 0;
  for (const std::string& c : fake.calls) {
    // rfind with start 0 can match only at the beginning, so this counts the calls that start with
    // the name.
    searches += c.rfind("FindFiles", 0) == 0;
    reads += c.rfind("ReadWholeFile", 0) == 0;
  }
  EXPECT_EQ(searches, 1);  // the folder is listed once for the letter case of every name
  EXPECT_EQ(reads, 1);     // and the catalog is read once
  size_t entries = 0;
  for (const TMatTabList* t = ZmxSystems->FCatalogs; t; t = t->FNext) ++entries;
  // Reading once must not mean listing once: each of the 200 lines adds its own entry, and names
  // without a file add none.
  EXPECT_EQ(entries, 200u);  // every line that named it, in order
}

TEST_F(ZmxReader, GcatHandsBareNamesToTheResolver) {
  std::vector<std::string> asked;
  // Records the names and adds no table. This shows what the reader passes on before a folder
  // plays any part.
  CatalogResolver record = [&](TMatTabList**, const std::string& name) { asked.push_back(name); };
  // ReadText normally releases the old systems, but it takes a folder and not a resolver, so the
  // parser is called directly here and the release is done by hand.
  ReleaseSystems();
  ParseZmx(Design("GCAT A;B, C+D ../E F/G H\\I J:K . .. L\r\n"), record, nullptr);
  // Blank, semicolon, comma and plus separate names. Anything with a slash, backslash or colon,
  // and the words . and .. themselves, is passed over without stopping the line, so L at the end
  // still arrives.
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "C", "D", "L"}));
}

TEST_F(ZmxReader, GcatNamesStayInTheCatalogFolder) {
  test::TempDir dir;
  test::fs::create_directory(dir / "glass");
  test::WriteBytes(dir / "glass/MINI.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  // A real catalog next to the folder. If it did not exist, a reader that followed ../OUTSIDE
  // would find nothing and the test would pass without proving anything.
  test::WriteBytes(dir / "OUTSIDE.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  std::string folder = dir.path() + "/glass/";
  std::string design = Design("GCAT ../OUTSIDE " + dir.path() + "/OUTSIDE .. . mini;MINI\r\n", "GLAS N-BK7 0 0 1.5 64\r\n");
  // The glass is N-BK7, so one kept design also proves that the catalog inside the folder was
  // found by its bare name.
  ASSERT_EQ(ReadText(design, nullptr, folder), 1);
  std::vector<std::string> names;
  for (const TMatTabList* c = ZmxSystems->FCatalogs; c; c = c->FNext) names.push_back(c->FName);
  EXPECT_EQ(names, (std::vector<std::string>{"mini", "mini"}));  // one cached table, named twice
  // Both entries point to the same materials: the second spelling reuses the table loaded for the
  // first, and with it the name "mini".
  EXPECT_EQ(ZmxSystems->FCatalogs->FMaterials, ZmxSystems->FCatalogs->FNext->FMaterials);
#ifdef _WIN32
  EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FMaterial->FCatalog, "mini");  // Windows opens the name as written
#else
  EXPECT_EQ(test::Bodies(ZmxSystems)[0]->FMaterial->FCatalog, "MINI");  // the file's own name, as found
#endif
  // An argument that begins with a separator names nothing.
  ASSERT_EQ(ReadText(Design("GCAT ;MINI\r\n"), nullptr, folder), 1);
  // With ;MINI the first name is empty and ends the argument, although MINI.AGF is there to be
  // found. The design is kept, since its model glass needs no catalog.
  EXPECT_EQ(ZmxSystems->FCatalogs, nullptr);
}

}  // namespace
}  // namespace zmx
