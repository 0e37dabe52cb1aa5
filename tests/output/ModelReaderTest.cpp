// The reader of our own model files: what the hand-checked golden files
// say, each face form of both writers, and texts that are no model.
#include <gtest/gtest.h>

#include "tests/TestUtil.h"
#include "zmxwrk/output/ModelReader.h"

namespace zmx {
namespace {

// Both golden files hold the same lens, so one list of expectations serves the two readings; only
// the group flag depends on which file was read. Numbers are compared exactly: a decimal in the
// file must parse to the same double as the literal here.
TEST(ModelReader, ReadsTheGoldenSingletAsItsLinesSayIt) {
  for (const char* name : {"golden/Singlet.LNZ", "golden/Singlet.VSG"}) {
    TModelFile m;
    const TModelRead r = ReadModel(test::ReadBytes(test::DataPath(name)), m);
    ASSERT_TRUE(r.ok) << name << ": line " << r.line << ": " << r.what;
    EXPECT_EQ(m.group, std::string(name).find("VSG") != std::string::npos) << name;
    EXPECT_EQ(m.colours, (std::vector<std::string>{"Red", "Green", "Blue"})) << name;
    // Ends the test when the count is off, since the checks below index glasses up to 3. The
    // lens's own glass comes fourth, after the three fixed rows.
    ASSERT_EQ(m.glasses.size(), 4u) << name;
    EXPECT_EQ(m.glasses[0].name, "AIR");
    EXPECT_EQ(m.glasses[0].indices, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(m.glasses[2].indices, (std::vector<double>{-1, -1, -1}));
    EXPECT_EQ(m.glasses[3].name, "N-BK7");
    ASSERT_EQ(m.bodies.size(), 1u) << name;
    const TModelBody& b = m.bodies[0];
    EXPECT_EQ(b.name, "Zmx_Singlet_N1_N-BK7");
    EXPECT_EQ(b.position, (TVec3{0, 0, 0}));
    EXPECT_EQ(b.direction, (TVec3{1, 0, 0}));
    EXPECT_EQ(b.front.diameter, 25);
    EXPECT_EQ(b.back.diameter, 25);
    EXPECT_EQ(b.length, 5);
    // 50, side 1: the front bulges against the light, the back with it.
    EXPECT_EQ(b.front.curvature, 1 / 50.0);
    EXPECT_EQ(b.back.curvature, -1 / 50.0);
    EXPECT_EQ(b.front.conic, 0);
    // One index per colour, in the order of m.colours: the second is the one for Green.
    EXPECT_EQ(b.indices, (std::vector<double>{1.51432234726137, 1.51680003450059, 1.52237628973123}));
    EXPECT_EQ(b.front.finish, "TRANSPARENT");
    EXPECT_EQ(b.back.finish, "TRANSPARENT");
  }
}

// A model of one body whose face lines are given, in either file's form.
std::string OneBody(bool group, const std::string& front, const std::string& back,
                    const std::string& finishes = "\"TRANSPARENT\" \"MIRROR\"", const std::string& indices = "(1.5 1.6)",
                    const std::string& extra = "") {
  // A whole entry is its name and 35 items: 18 before the faces, four for each face, the index
  // list, two finishes and six more strings (18 + 8 + 1 + 2 + 6). Through finishes and extra a
  // caller can make that count too small or too large.
  const std::string entry = "\"B\"\n(10.0 0.0 0.0)\n(-1.0 0.0 0.0)\n\"CONE\"\n\"CENTER\"\n20.0\n18.0\n4.0\nnil\nnil\n" +
                            std::string("0.0 0.0 0.0 0.0 0.00000000000000 0.0 0.0 0.0 0.0\n") + front + "\n" + back +
                            "\n" + indices + "\n" + finishes + "\n" + extra +
                            "\"BLACK\" \"BLACK\" \"BLACK\" \"BLACK\" \"BLACK\" \"BLACK\"\n";
  const std::string colours = "(\"Red\" \"Blue\" )";
  if (group)
    return "(IF T (PROGN (SETQ VSCOLORS (QUOTE " + colours + "))))\n(IF T\n (VS_GRPIMPORT\n  (QUOTE\n   (\"Zmx_Grp_\"\n" +
           "(VSPARAMLNS\n" + entry + ")\n)))\n (prompt \"\\n?\\n\"))";
  return "(setq vstela nil)\n(setq vscolors (quote " + colours + "))\n(setq\n vsparamlns\n (quote\n  (\n(" + entry +
         ")\n  )\n )\n)\n'LOADED\n";
}

TEST(ModelReader, ReadsEachFaceFormOfBothWriters) {
  struct Row {
    const char* lines;  // the four lines of a face
    // front also decides the sign: the curvature is side / radius on the front and -side / radius
    // on the back, so 50.0 with side 1 gives 0.02 in front and -0.02 behind. For a conic the last
    // item less 1 is the conic constant: -1.0 gives -2, 0.5 gives -0.5.
    bool front, group;
    double curvature, conic;
  };
  const Row rows[] = {
      {"0.0 nil 0.0 nil", true, false, 0, 0},
      {"50.0 nil 1 nil", true, false, 0.02, 0},
      {"50.0 nil -1 nil", true, false, -0.02, 0},
      {"50.0 nil 1 nil", false, false, -0.02, 0},
      {"50.0 nil -1 nil", false, true, 0.02, 0},
      {"100.0 50.0 1 nil", true, false, 0.01, -1},
      {"100.0 50.0 1 nil", false, true, -0.01, -1},
      // A conic: the model gives its radius, the group half of it.
      {"nil 50.0 1 -1.0", true, false, 0.02, -2},
      {"nil 25.0 1 -1.0", true, true, 0.02, -2},
      {"nil 25.0 -1 0.5", false, true, 0.02, -0.5},
  };
  const char* plane = "0.0 nil 0.0 nil";
  for (const Row& r : rows) {
    TModelFile m;
    const TModelRead read = ReadModel(OneBody(r.group, r.front ? r.lines : plane, r.front ? plane : r.lines), m);
    ASSERT_TRUE(read.ok) << r.lines << ": " << read.what;
    ASSERT_EQ(m.bodies.size(), 1u);
    const TModelFace& f = r.front ? m.bodies[0].front : m.bodies[0].back;
    // The curvature comes from a division, so this check allows a few last bits of rounding.
    EXPECT_DOUBLE_EQ(f.curvature, r.curvature) << r.lines << (r.front ? " front" : " back") << (r.group ? " .VSG" : "");
    EXPECT_EQ(f.conic, r.conic) << r.lines;
    // The same in every row: what stands before and after the faces keeps its place whatever form
    // a face takes.
    EXPECT_EQ(m.bodies[0].back.finish, "MIRROR");
    EXPECT_EQ(m.bodies[0].back.diameter, 18);
    EXPECT_EQ(m.bodies[0].direction, (TVec3{-1, 0, 0}));
  }
  // The model's axes in ZEMAX's: X along z, Y along x, Z along y.
  EXPECT_EQ(FromModelAxes({1, 2, 3}), (TVec3{2, 3, 1}));
}

TEST(ModelReader, TextsThatAreNoModelSayWhereAndWhy) {
  const char* p = "0.0 nil 0.0 nil";
  struct Row {
    std::string text;
    // Counted from 1; 0 when the fault belongs to no single line, as with a model without bodies.
    // A wrong item count is told at the line of the entry's name, a bad item at its own line.
    int line;
    std::string what;
  };
  // Lines of OneBody: 7 the entry's name, 18 and 19 its faces, 20 its indices, 21 its finishes.
  const Row rows[] = {
      {OneBody(false, p, p, "\"TRANSPARENT\" \"GLASS\""), 21, "body B: its back finish is none of TRANSPARENT, MIRROR or BLACK"},
      {OneBody(false, p, p, "\"TRANSPARENT\""), 7, "body B has 34 items, not 35"},
      {OneBody(false, p, p, "\"TRANSPARENT\" \"BLACK\"", "(1.5 1.6)", "\"BLACK\" "), 7, "body B has 36 items, not 35"},
      {OneBody(false, "nil nil 1 nil", p), 18, "body B: its front face is none of plane, sphere, paraboloid or conic"},
      {OneBody(false, "0.0 nil 1 nil", p), 18, "body B: its front face has a radius that is not above 0"},
      {OneBody(true, p, "50.0 nil 2 nil"), 19, "body B: its back face bulges to a side other than 1 or -1"},
      {OneBody(false, p, p, "\"BLACK\" \"BLACK\"", "(1.5)"), 20, "body B has 1 indices for 2 colours"},
      {OneBody(false, p, p, "\"BLACK\" \"BLACK\"", "(1.5 1.6x)"), 20, "body B: an index is no number"},
      {"(setq vstela nil)\n(setq vsparamlns (quote (\n(\"B\" (1 2 3)\n", 4, "the text ends inside a list"},
      {"(setq vstela nil))\n", 1, "a ')' closes no list"},
      {"(setq vstela nil)\n'LOADED\n", 0, "no vsparamlns: the text is no model"},
      {"(setq vsparamlns (quote ()))\n", 0, "the model has no body"},
  };
  for (const Row& r : rows) {
    TModelFile m;
    const TModelRead read = ReadModel(r.text, m);
    EXPECT_FALSE(read.ok) << r.what;
    EXPECT_EQ(read.what, r.what);
    EXPECT_EQ(read.line, r.line) << r.what;
  }
}

}  // namespace
}  // namespace zmx
