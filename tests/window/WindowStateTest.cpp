// The window's state without its widgets: what each event leaves in the
// labels, the list and the buttons, in plain tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window/TextFit.h"
#include "app/window/WindowState.h"
#include "base/FakeServices.h"
#include "base/RunSettings.h"
#include "tests/TestUtil.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/WinePrefix.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Material.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/Verify.h"
#include "base/Format.h"
#include <cmath>

namespace zmx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// One design of one glass lens, named name (none when empty); bent, when
// asphere, by an even asphere well beyond any tolerance on surface 2.
std::string Design(const std::string& name, bool asphere = false) {
  return "VERS 100\n" + (name.empty() ? std::string() : "NAME " + name + "\n") +
         "UNIT MM X W X CM MR CPMM\nWAVL 0.5875618\nSURF 0\n  DISZ INFINITY\nSURF 1\n  CURV 0.02\n  DISZ 5\n"
         "  GLAS N-BK7 0 0 1.5168 64.17\n  DIAM 12.5\nSURF 2\n" +
         (asphere ? "  TYPE EVENASPH\n  PARM 2 1e-3\n" : "") + "  CURV -0.02\n  DISZ 45\n  DIAM 12.5\nSURF 3\n  DIAM 1\n";
}

// The information line of Design: its bodies, extents and focal length (the
// lensmaker's formula for R 50 and -50, 5 mm of N-BK7, n 1.5168: 49.21 mm).
const std::string kSingletInfo = "В системе 1 модельных тел : диам: 25.0; длина 5.0; f′ = 49.21 мм";

// Gives each test a window state with a folder of catalogs, replaced services and a record of what
// the screen showed. The order of the members matters: glass is built from dir, and scoped refers
// to fake, so each must come after what it uses; destruction runs the other way round.
class State : public ::testing::Test {
 protected:
  void SetUp() override {
    // Catalogs and systems are kept in globals such as CatalogMaterials and ZmxSystems, so the
    // state is reset both before and after each test; a list left by one test would show up in the
    // next.
    ResetProcessState();
    RunSettings.IgnoreNoMaterial = true;
    fs::create_directories(glass);
    WriteBytes(glass + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
    st.FStartDir = dir.path() + "/";
    // Stands in for the window's event loop. Each call notes Label2 as the user would see it at
    // that moment, marked when input is let through, and then runs the test's own hook, which can
    // act in the middle of a conversion.
    st.Pump = [this](bool input) {
      pumped.push_back(st.Label2 + (input ? " +input" : ""));
      if (onPump) onPump();
    };
  }
  void TearDown() override { ResetProcessState(); }
  std::string File(const std::string& name, const std::string& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
  }

  test::TempDir dir;
  std::string glass = dir / "glass";
  FakeServices fake;
  ScopedServices scoped{fake};
  TWindowState st;
  std::vector<std::string> pumped;
  std::function<void()> onPump;
};

// Both folders are loaded into the same state one after the other, so the count of 3 also shows
// that loading replaces the text and the folder of the load before.
TEST_F(State, ACatalogFolderGivesItsCountAndAnotherReplacesIt) {
  fs::create_directories(glass);
  struct Case {
    std::string folder;
    std::string label5;
  } cases[] = {
      {dir / "empty/", "Каталоги материалов не загружены. Только модельные."},
      {glass + "/", "Загружен(ы) каталог(и) всего на 3 материалов"},
  };
  fs::create_directories(dir / "empty");
  for (const Case& c : cases) {
    st.LoadCatalogs(c.folder, "");
    EXPECT_EQ(st.Label5, c.label5);
    EXPECT_EQ(st.FGlassCatDir, c.folder);
  }
  // A file read with the first catalogs is released when they go.
  st.FileListBox1Click(File("L.zmx", Design("L")));
  ASSERT_NE(st.FSelSystem, nullptr);
  // Dropping the catalogs has to drop the systems as well: the selected system, the global list,
  // the drawing and the list's items all go in this one call.
  st.LoadCatalogs(dir / "empty/", "");
  EXPECT_EQ(st.FSelSystem, nullptr);
  EXPECT_EQ(ZmxSystems, nullptr);
  EXPECT_EQ(st.FDrawList, nullptr);
  EXPECT_TRUE(st.Items.empty());
  EXPECT_EQ(CountMaterials(CatalogMaterials), 0u);
}

TEST_F(State, AChosenFileFillsTheLabelsAndTheList) {
  const std::string asphereReason = "Дизайн 1 «Bent», строка 13: поверхность 2: ";
  const std::string lensText = Design("A");
  const std::string lens = test::Entry1004("L.ZMX.LZW", test::TextbookLzw(lensText), true, lensText.size());
  const std::string beyond = test::Entry1004("b.dat.LZW", test::TextbookLzw("x"), true, (64 << 20) + 1);
  struct Case {
    const char* what;
    std::string bytes;
    std::string label2;
    std::vector<std::string> items;
    int index;
    bool button2;
    std::string label4;
    std::string label3Start;  // the beginning of Label3
    const char* ext = ".zmf";
  } cases[] = {
      {"one system", Design("Lens"), "Lens", {"1: Lens"}, 0, true, kSingletInfo, ""},
      {"three systems", Design("A") + Design("") + Design("C"), "", {"1: A", "Система № 2", "3: C"}, 0, true,
       kSingletInfo, ""},
      {"a dropped design between two", Design("A") + Design("Bent", true) + Design("C"), "",
       {"1: A", "2: Bent (не преобразуется)", "3: C"}, 0, true, kSingletInfo,
       ""},
      {"the first design dropped", Design("Bent", true) + Design("B"), "", {"1: Bent (не преобразуется)", "2: B"}, 1,
       true, kSingletInfo, ""},
      // The line above the view tells the remedy.
      {"the only design dropped", Design("Bent", true), "Ошибка: Встретилась поверхность нестандартного типа", {}, -1,
       false, "Кнопка «Записать коникой» задаст допуск 2.2 мм и сохранит дизайн.", asphereReason},
      {"an empty file", "", "Ошибка: Файл нулевой длины или длину не удаётся узнать", {}, -1, false, "", ""},
      {"not sequential", "VERS 100\nMODE NSC\nSURF 0\n", "Ошибка: Модель непоследовательная - не поддерживается", {},
       -1, false, "", "Дизайн 1, строка 2: MODE NSC"},  // the code's words are in the bold line
      // The archive reader's own code and words, where it stopped and the
      // limit, as zmxconv gives them; not a lens reader's code.
      {"a truncated archive", std::string("ZAR\x01\x02", 5),
       "Ошибка: архив: -2 Это не архив ZEMAX и не каталог линз известной версии (байт 0)", {}, -1, false, "", "",
       ".zar"},
      {"an archive beyond the limits in its second member", lens + beyond,
       "Ошибка: архив: -10 Содержимое превышает допустимый предел (байт " + std::to_string(lens.size()) +
           "): запись b.dat распаковывается в более чем 64 МиБ",
       {}, -1, false, "", "", ".zar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = File(std::string(c.what) + c.ext, c.bytes);
    pumped.clear();
    st.FileListBox1Click(file);
    EXPECT_EQ(st.Label1, file);
    if (std::string(c.ext) == ".zar") {
      EXPECT_EQ(st.Label2, c.label2);
      EXPECT_EQ(st.Label3, c.label2.substr(std::string("Ошибка: ").size()));  // whole, where it wraps
      EXPECT_TRUE(st.FListBusy);
      continue;
    }
    EXPECT_EQ(st.ComboVisible, c.items.size() > 1);
    if (!st.ComboVisible) {
      EXPECT_EQ(st.Label2, c.label2);
    }
    std::vector<std::string> items;
    for (const TListItem& i : st.Items) items.push_back(i.text);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(st.ItemIndex, c.index);
    EXPECT_EQ(st.Button2Enabled, c.button2);
    EXPECT_EQ(st.FSelSystem != nullptr, c.button2);
    // A design refused for its even asphere is drawn as its best conics write it.
    EXPECT_EQ(st.FDrawList != nullptr, c.button2 || std::string(c.what) == "the only design dropped");
    EXPECT_EQ(st.FListBusy, c.items.empty());
    EXPECT_EQ(st.Label4, c.label4);
    EXPECT_EQ(st.Label3.substr(0, c.label3Start.size()), c.label3Start) << st.Label3;
    // The loading text is shown before the file is read, the user's input waiting.
    ASSERT_FALSE(pumped.empty());
    EXPECT_EQ(pumped.front(), "...Загружается...");
  }
  // Every design's reason ends in its code's words, the last one's too.
  st.FileListBox1Click(File("two.zmf", Design("Bent", true) + "VERS 100\nMODE NSC\nSURF 0\n"));
  EXPECT_EQ(st.Label2, "Ошибка: Модель непоследовательная - не поддерживается");
  EXPECT_EQ(st.Label3.rfind("Дизайн 1 «Bent», строка 13: поверхность 2: ", 0), 0u) << st.Label3;
  const std::string words = " (Встретилась поверхность нестандартного типа)\n"
                            "Дизайн 2, строка 21: MODE NSC (Модель непоследовательная - не поддерживается)";
  EXPECT_EQ(st.Label4, "Кнопка «Записать коникой» задаст допуск 2.2 мм и сохранит дизайн.");
  ASSERT_GT(st.Label3.size(), words.size());
  EXPECT_EQ(st.Label3.substr(st.Label3.size() - words.size()), words);

  // No file chosen: the labels empty.
  st.FileListBox1Click("");
  EXPECT_EQ(st.Label1 + st.Label2 + st.Label3 + st.Label4, "");
  EXPECT_TRUE(st.Items.empty());
  EXPECT_TRUE(st.FListBusy);
}

TEST_F(State, ChoosingADroppedDesignTellsWhyAndChoosesNothing) {
  st.FileListBox1Click(File("three.zmf", Design("A") + Design("Bent", true) + Design("C")));
  ASSERT_EQ(st.Items.size(), 3u);
  struct Case {
    int index;
    TZmxSystem* system;
    std::string label4;
    bool button2;
  } cases[] = {
      {1, nullptr, "Кнопка «Записать коникой» задаст допуск 2.2 мм и сохранит дизайн.", false},  // its remedy
      {2, ZmxSystems->FNext, kSingletInfo, true},
      {0, ZmxSystems, kSingletInfo, true},
      {3, nullptr, kSingletInfo, false},  // beyond the list: no change of text
      {-1, nullptr, kSingletInfo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    st.Button3Enabled = true;
    st.ComboBox1Change(c.index);
    EXPECT_EQ(st.FSelSystem, c.system);
    EXPECT_EQ(st.Label4, c.label4);
    EXPECT_EQ(st.Button2Enabled, c.button2);
    EXPECT_FALSE(st.Button3Enabled);
    // The dropped design is drawn too, as its remedy would write it.
    EXPECT_EQ(st.FDrawList != nullptr, c.system != nullptr || c.index == 1);
    if (c.index == 1) {
      EXPECT_EQ(st.Label3.rfind("Дизайн 2 «Bent», строка ", 0), 0u) << st.Label3;
    }
  }
  // While the list is rebuilt nothing is chosen.
  st.FListBusy = true;
  st.ComboBox1Change(0);
  EXPECT_EQ(st.FSelSystem, nullptr);
}

TEST_F(State, TheInformationLineTellsTheFocalLengthAndASpotThatAConicChanged) {
  // A conic fitted to the asphere: the line tells how much the model's spot
  // grows, as the model traced against its design gives it.
  RunSettings.AsphereTolerance = 0.01;
  std::string mild = Design("Mild", true);
  mild.replace(mild.find("PARM 2 1e-3"), 11, "PARM 2 2e-6");
  st.FileListBox1Click(File("mild.zmx", mild));
  ASSERT_NE(st.FSelSystem, nullptr);
  const TVerification v = VerifyModel(*st.FSelSystem, BuildLnz(*st.FSelSystem, "M", nullptr));
  ASSERT_TRUE(std::isfinite(v.spotChange));
  const std::string growth = (v.spotChange > 0 ? "+" : "") + FormatF(v.spotChange, 0, 1);
  const std::string tail = "; пятно с коникой " + growth + " мкм";
  ASSERT_GT(st.Label4.size(), tail.size());
  EXPECT_EQ(st.Label4.substr(st.Label4.size() - tail.size()), tail) << st.Label4;
  EXPECT_NE(st.Label4.find("; f′ = "), std::string::npos);
  // Without a fitted conic no spot is told; a system without power has no focal length.
  st.FileListBox1Click(File("plain.zmx", Design("Plain")));
  EXPECT_EQ(st.Label4, kSingletInfo);
  st.FileListBox1Click(File("plate.zmx", "VERS 1\nWAVL 0.55\nSURF 0\n  DISZ INFINITY\nSURF 1\n  DISZ 5\n"
                                         "  GLAS N-BK7\n  DIAM 10\nSURF 2\n  DISZ 10\n  DIAM 10\nSURF 3\n  DIAM 1\n"));
  EXPECT_EQ(st.Label4, "В системе 1 модельных тел : диам: 20.0; длина 5.0");
}

TEST_F(State, TheRaysAreBuiltWithTheProfileWhileTheirBoxIsTicked) {
  st.FileListBox1Click(File("L.zmx", Design("L")));
  ASSERT_NE(st.FDrawList, nullptr);
  EXPECT_TRUE(st.FRayPaths.empty());
  const int before = st.DrawGeneration;
  st.CheckBox1Click(true);
  EXPECT_TRUE(st.RaysChecked);
  EXPECT_NE(st.DrawGeneration, before);  // the view is painted again
  ASSERT_EQ(st.FRayPaths.size(), 7u);    // one field, a fan of seven
  // Another system with the box ticked gets its own rays; nothing chosen, none.
  st.FileListBox1Click(File("two.zmf", Design("A") + Design("B")));
  EXPECT_EQ(st.FRayPaths.size(), 7u);
  st.FileListBox1Click("");
  EXPECT_TRUE(st.FRayPaths.empty());
  st.FileListBox1Click(File("L.zmx", Design("L")));
  st.CheckBox1Click(false);
  EXPECT_TRUE(st.FRayPaths.empty());
  EXPECT_NE(st.FDrawList, nullptr);
}

// A wavelength outside a glass's range is told under the notes, in Russian;
// one inside it says nothing.
TEST_F(State, AWavelengthOutsideAGlassesRangeIsToldUnderTheNotes) {
  st.LoadCatalogs(glass + "/", "");
  std::string lens = Design("A");
  lens.insert(lens.find("UNIT"), "NOTE 0 Made for the test\n");
  st.FileListBox1Click(File("in.zmx", lens));
  const std::string notes = st.Label3;
  EXPECT_NE(notes.find("Made for the test"), std::string::npos);
  EXPECT_EQ(notes.find("Предупреждение"), std::string::npos);
  lens.replace(lens.find("WAVL 0.5875618"), 14, "WAVL 0.25");
  st.FileListBox1Click(File("uv.zmx", lens));
  EXPECT_EQ(st.Label3, notes + "\nПредупреждение: поверхность 1: 0.25 мкм — вне диапазона стекла N-BK7 (MINI) "
                       "(0.3 - 2.5 мкм): показатель там экстраполирован");
  EXPECT_TRUE(st.Button2Enabled);
}

// Eight-bit text is shown in the code page its letters tell, the bytes of
// the name kept as read; the notes as their words, ZEMAX's note numbers,
// empty notes and its placeholder left out, a note cut into pieces of 200
// characters joined.
TEST_F(State, EightBitTextInItsOwnCodePageAndNotesAsTheirWords) {
  const std::string piece = "FOR INFORMATION ONLY " + std::string(173, 'x') + " THORL";  // 200 characters
  ASSERT_EQ(piece.size(), 200u);
  struct Case {
    const char* what;
    std::string name, notes;
    std::string label2, label3;
  } cases[] = {
      {"Windows-1252", "LA1002-A \xD8" "25 mm", "NOTE 0 Plano-convex, \xD8" "25.4 mm\n", "LA1002-A Ø25 mm",
       "Plano-convex, Ø25.4 mm"},
      {"Windows-1251", "\xCB\xE8\xED\xE7\xE0 \xE4\xEB\xFF \xF2\xE5\xF1\xF2\xE0",
       "NOTE 0 \xCF\xF0\xEE\xE1\xED\xE0\xFF\n", "Линза для теста", "Пробная"},
      {"undecided: Windows-1251", "\xD8" "25", "NOTE 0 \xCB\xE8\xED\n", "Ш25", "Лин"},
      {"ZEMAX's empty notes", "A", "NOTE 0 Notes...\nNOTE 4\nNOTE 0  \nNOTE 4\nNOTE 0  \n", "A", ""},
      {"two notes", "A", "NOTE 0 first\nNOTE 0 second \n", "A", "first\nsecond"},
      {"a note in pieces", "A", "NOTE 0 " + piece + "\nNOTE 0 ABS.COM\nNOTE 0 next\n", "A",
       piece + "ABS.COM\nnext"},
      {"a note of another number with words", "A", "NOTE 2 two\nNOTE 0 zero\n", "A", "two\nzero"},
      {"a note without a number", "A", "NOTE as it is\n", "A", "as it is"},
  };
  for (const Case& c : cases) {
    std::string lens = Design(c.name);
    lens.insert(lens.find("UNIT"), c.notes);
    st.FileListBox1Click(File("n.zmx", lens));
    EXPECT_EQ(st.Label2, c.label2) << c.what;
    EXPECT_EQ(st.Label3, c.label3) << c.what;
    ASSERT_NE(ZmxSystems, nullptr);
    EXPECT_EQ(ZmxSystems->FName, c.name) << c.what;  // the model's bytes
  }
  // A dropped design's name in its file's page too.
  st.FileListBox1Click(File("d.zmx", Design("A") + Design("Bent \xD8" "25", true)));
  ASSERT_EQ(st.Items.size(), 2u);
  EXPECT_EQ(st.Items[1].text, "2: Bent Ø25 (не преобразуется)");
}

// A glass no catalog holds: the reason names the glass, the catalogs
// loaded and those the file names (one the folder lacks), and points to
// the window's remedies; the design is drawn with that body marked, and the
// remedy takes the glass from its GLAS line for this file alone.
TEST_F(State, AMissingGlassIsNamedWithTheCatalogsAndItsRemedyWritesTheDesign) {
  RunSettings.IgnoreNoMaterial = false;
  TMemorySettings settings;
  st.Settings = &settings;
  st.LoadCatalogs(glass + "/", "");
  std::string lens = Design("Singlet");
  lens.insert(lens.find("UNIT"), "GCAT MINI SCHOTT\n");
  lens.replace(lens.find("GLAS N-BK7"), 10, "GLAS N-BK77");
  const std::string file = File("glass.zmx", lens);
  st.FileListBox1Click(file);
  EXPECT_EQ(st.Label2, "Ошибка: нет стекла N-BK77");
  EXPECT_EQ(st.Label3,
            "Дизайн 1, строка 11: стекла N-BK77 нет в загруженных каталогах. Файл называет каталоги MINI, SCHOTT; в "
            "папке нет SCHOTT. Загружено 3 стекла из каталога MINI папки «" + glass + "/».");
  EXPECT_EQ(st.Label4, "Кнопка «Каталоги» выберет папку, «Стекло по nd, vd» возьмёт nd и vd из строки GLAS.");
  EXPECT_EQ(st.Remedy.kind, TRemedy::ModelGlass);
  EXPECT_EQ(TWindowState::RemedyCaption(st.Remedy), "С&текло по nd, vd");
  EXPECT_FALSE(st.Button2Enabled);
  // Drawn from the reading the remedy gives, the glass's body marked whole.
  ASSERT_NE(st.FDrawList, nullptr);
  EXPECT_EQ(st.FSelSystem, nullptr);
  EXPECT_EQ(st.Marked().bodies, (std::vector<long>{1}));
  EXPECT_TRUE(st.FDrawList->FLeftMarked && st.FDrawList->FRightMarked);
  EXPECT_EQ(ZmxSystems, nullptr);  // the reading drawn is not the file's systems

  ASSERT_TRUE(st.ApplyRemedy());
  ASSERT_NE(st.FSelSystem, nullptr);
  EXPECT_TRUE(st.Button2Enabled);
  EXPECT_EQ(st.Remedy.kind, TRemedy::None);
  EXPECT_TRUE(st.Marked().Empty());
  EXPECT_FALSE(RunSettings.IgnoreNoMaterial);  // for that file alone
  EXPECT_NEAR(st.FSelSystem->FBodies->FIndices->entries[0].Value, 1.5168, 1e-4);
  st.RereadFile();
  EXPECT_NE(st.FSelSystem, nullptr);  // still, for that file
  // Another file looks in the catalogs again.
  st.FileListBox1Click(File("other.zmx", lens));
  EXPECT_EQ(st.FSelSystem, nullptr);
  EXPECT_EQ(st.Remedy.kind, TRemedy::ModelGlass);

  // A design of several, chosen in the list: its line names the glass too,
  // the file naming one catalog; without catalogs, the folder is named.
  std::string two = Design("A") + Design("B");
  two.replace(two.rfind("GLAS N-BK7"), 10, "GLAS XX");
  two.insert(two.rfind("UNIT"), "GCAT MINI\n");
  st.FileListBox1Click(File("two.zmf", two));
  ASSERT_EQ(st.Items.size(), 2u);
  st.ComboBox1Change(1);
  EXPECT_EQ(st.Label4, "Кнопка «Каталоги» выберет папку, «Стекло по nd, vd» возьмёт nd и vd из строки GLAS.");
  EXPECT_NE(st.Label3.find("стекла XX нет в загруженных каталогах. Файл называет каталог MINI. Загружено"), std::string::npos)
      << st.Label3;
  EXPECT_EQ(st.Label3.rfind("Дизайн 2, строка ", 0), 0u) << st.Label3;
  EXPECT_EQ(st.Remedy.kind, TRemedy::ModelGlass);
  ASSERT_TRUE(st.ApplyRemedy());
  EXPECT_EQ(st.ItemIndex, 1);
  // One catalog named, which the folder lacks.
  std::string one = lens;
  one.replace(one.find("GCAT MINI SCHOTT"), 16, "GCAT SCHOTT");
  st.FileListBox1Click(File("one.zmx", one));
  EXPECT_NE(st.Label3.find("каталогах. Файл называет каталог SCHOTT - его нет в папке. Загружено"), std::string::npos)
      << st.Label3;
  // Two catalogs: their names and how many glasses in all.
  fs::create_directories(dir / "two");
  WriteBytes(dir / "two/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(dir / "two/OTHER.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  st.LoadCatalogs(dir / "two/", "");
  st.FileListBox1Click(File("four.zmx", lens));
  EXPECT_NE(st.Label3.find(" Загружено 6 стёкол из 2 каталогов (MINI, OTHER) папки «" + dir.path() + "/two/»."),
            std::string::npos)
      << st.Label3;
  fs::create_directories(dir / "none");
  st.LoadCatalogs(dir / "none/", "");
  st.FileListBox1Click(File("three.zmx", lens));
  EXPECT_NE(st.Label3.find("каталогах. Файл называет каталоги MINI, SCHOTT - их нет в папке. "
                           "Каталоги не загружены (папка «" + dir.path() + "/none/»)."),
            std::string::npos)
      << st.Label3;
}

// An even asphere beyond the tolerance: the reason tells its departures
// without the command line's options, the window's remedy names the
// tolerance that writes it, the face is drawn marked, and the one click
// sets that tolerance (remembered), reads the file again and chooses the
// design, now kept.
TEST_F(State, AnAsphereBeyondTheToleranceIsWrittenByItsRemedy) {
  TMemorySettings settings;
  st.Settings = &settings;
  st.StartTolerance();
  EXPECT_EQ(st.ToleranceText, "");
  st.FileListBox1Click(File("bent.zmf", Design("A") + Design("Bent", true)));
  ASSERT_EQ(st.Items.size(), 2u);
  st.ComboBox1Change(1);
  EXPECT_EQ(st.Remedy.kind, TRemedy::BestConic);
  EXPECT_EQ(st.Remedy.toleranceText, "2.2");
  EXPECT_EQ(TWindowState::RemedyCaption(st.Remedy), "За&писать коникой");
  EXPECT_EQ(st.RemedyTip(), "Задать допуск асферик 2.2 мм, прочитать файл снова и сохранить дизайн");
  EXPECT_EQ(st.Label3.find("--"), std::string::npos) << st.Label3;
  EXPECT_EQ(st.Label3.find("/ASPHERE"), std::string::npos) << st.Label3;
  EXPECT_EQ(st.Label4, "Кнопка «Записать коникой» задаст допуск 2.2 мм и сохранит дизайн.");
  EXPECT_EQ(st.RemedyHint(), st.Label4);
  EXPECT_EQ(st.Marked().surfaces, (std::vector<long>{2}));
  ASSERT_NE(st.FDrawList, nullptr);
  EXPECT_NE(st.FDrawList->FLeftMarked, st.FDrawList->FRightMarked);  // the back face alone
  EXPECT_EQ(st.FSelSystem, nullptr);

  ASSERT_TRUE(st.ApplyRemedy());
  EXPECT_EQ(RunSettings.AsphereTolerance, 2.2);
  EXPECT_EQ(st.ToleranceText, "2.2");
  EXPECT_EQ(settings.Value(kToleranceSetting), "2.2");
  EXPECT_EQ(st.ItemIndex, 1);
  ASSERT_NE(st.FSelSystem, nullptr);
  EXPECT_EQ(st.FSelSystem->FDesign, 2);
  EXPECT_TRUE(st.Button2Enabled);
  EXPECT_TRUE(st.Marked().Empty());
  // The next run starts from the tolerance remembered; an option given wins.
  ResetRunSettings();
  TWindowState next;
  next.Settings = &settings;
  next.StartTolerance();
  EXPECT_EQ(next.ToleranceText, "2.2");
  EXPECT_EQ(RunSettings.AsphereTolerance, 2.2);
  ScanCommandLine("zmx2vestra /ASPHERE_TOLERANCE=0.5");
  next.StartTolerance();
  EXPECT_EQ(next.ToleranceText, "0.5");
  EXPECT_EQ(RunSettings.AsphereTolerance, 0.5);
}

// The tolerance control: millimetres from 0 to 1000000, a decimal comma
// too, empty for none; a refused text leaves the tolerance in force and
// says why; a change reads the file shown again, its design kept chosen.
TEST_F(State, TheToleranceControlTakesMillimetresAndReadsTheFileAgain) {
  TMemorySettings settings;
  st.Settings = &settings;
  struct Case {
    const char* typed;
    bool taken;
    double tolerance;  // in force afterwards
    std::string shown;
  } cases[] = {
      {"0.5", true, 0.5, "0.5"},      {" 0,25 ", true, 0.25, "0.25"}, {"0", true, 0, "0"},
      {"1000000", true, 1e6, "1000000"}, {"1000001", false, 1e6, "1000000"}, {"-1", false, 1e6, "1000000"},
      {"1e-3", true, 0.001, "1e-3"},  {"abc", false, 0.001, "1e-3"},  {"2 mm", false, 0.001, "1e-3"},
      {"", true, -1, ""},             {"nan", false, -1, ""},         {"inf", false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    st.Label4.clear();
    EXPECT_EQ(st.ToleranceEdited(c.typed), c.taken);
    EXPECT_EQ(RunSettings.AsphereTolerance, c.tolerance);
    EXPECT_EQ(st.ToleranceText, c.shown);
    if (c.taken) {
      EXPECT_EQ(settings.Value(kToleranceSetting), c.shown);
    } else {
      EXPECT_EQ(st.Label4, "Допуск асферик: число миллиметров от 0 до 1000000, или пусто; остался " +
                               (c.tolerance >= 0 ? c.shown + " мм" : std::string("пустым")));
    }
  }
  // Other catalogs release the list; read again, the design chosen is chosen again.
  st.FileListBox1Click(File("three.zmf", Design("A") + Design("B") + Design("C")));
  st.ComboBox1Change(1);
  st.LoadCatalogs(glass + "/", "");
  EXPECT_TRUE(st.Items.empty());
  st.RereadFile();
  EXPECT_EQ(st.ItemIndex, 1);
  ASSERT_NE(st.FSelSystem, nullptr);
  EXPECT_EQ(st.FSelSystem->FDesign, 2);
  // Read again with the tolerance, the design chosen still chosen.
  st.FileListBox1Click(File("bent.zmf", Design("A") + Design("Bent", true) + Design("C")));
  st.ComboBox1Change(2);
  EXPECT_EQ(st.Items[1].system, nullptr);
  ASSERT_TRUE(st.ToleranceEdited("3"));
  EXPECT_NE(st.Items[1].system, nullptr);  // Bent is kept now
  EXPECT_EQ(st.ItemIndex, 2);
  ASSERT_NE(st.FSelSystem, nullptr);
  EXPECT_EQ(st.FSelSystem->FDesign, 3);
  ASSERT_TRUE(st.ToleranceEdited("3"));  // no change: not read again
  EXPECT_EQ(st.ItemIndex, 2);
}

// Labels are broken between words, never inside one: a word goes whole to
// the next line; only a word wider than a whole line is broken, after a
// separator or hyphen where one fits. Widths here are characters.
TEST(TextFit, LinesBreakBetweenWordsOnly) {
  const TMeasure chars = [](const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"один два три", 8, {"один два", "три"}},
      {"один два три", 7, {"один", "два три"}},
      {"допуск асферик 0.00086 мм", 12, {"допуск", "асферик", "0.00086 мм"}},
      {"a  b", 3, {"a b"}},
      {"ab\n\ncd", 5, {"ab", "", "cd"}},
      {"", 5, {""}},
      {"/home/user/lenses/x.zmx", 10, {"/home/", "user/", "lenses/", "x.zmx"}},
      {"Q-типа", 4, {"Q-", "типа"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
      {"слово ширешире", 5, {"слово", "ширеш", "ире"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapWords(c.text, c.width, chars), c.lines) << c.text << " / " << c.width;
  bool cut = true;
  EXPECT_EQ(FitText("один два три", 8, 2, chars, &cut), "один два\nтри");
  EXPECT_FALSE(cut);
  EXPECT_EQ(FitText("один два три четыре", 8, 2, chars, &cut), "один два\nтри…");
  EXPECT_TRUE(cut);
  EXPECT_EQ(FitText("один два три четыре", 9, 1, chars, &cut), "один два…");
  EXPECT_TRUE(cut);
  EXPECT_EQ(FitText("четыре", 6, 1, chars, &cut), "четыре");
  EXPECT_FALSE(cut);
}

// The command line's options are never named by the window's hints.
TEST(WindowHints, TheOptionsOfTheCommandLineAreLeftOut) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"поверхность 2: чётная асферика отходит от своей базовой коники на 0.0165 мм, наилучшая коника - на 0.0134 мм: "
       "преобразуйте с --asphere-tolerance 0.014 (/ASPHERE_TOLERANCE=0.014), чтобы записать её",
       "поверхность 2: чётная асферика отходит от своей базовой коники на 0.0165 мм, наилучшая коника - на 0.0134 мм"},
      {"поверхность 3 - параксиальная линза, которую модель содержать не может: преобразуйте с --leave-out PARAXIAL "
       "(/LEAVE_OUT=PARAXIAL), чтобы записать модель без неё; и ещё",
       "поверхность 3 - параксиальная линза, которую модель содержать не может; и ещё"},
      {"поверхность 3 опущена (--leave-out PARAXIAL): на её месте линзы нет", "поверхность 3 опущена: на её месте линзы нет"},
      {"Модель отвергнута проверкой (--max-spot-change)", "Модель отвергнута проверкой"},
      {"(/IGNORE_NO_MATERIAL) и (/x)", " и (/x)"},
      {"a (b) c - d", "a (b) c - d"},
      {"преобразуйте с ним", "преобразуйте с ним"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutOptions(c.in), c.out) << c.in;
}

// Another folder shown: the right pane empties; the folders lens files were
// read from are remembered, the latest first, each once, eight at most,
// those gone left out.
TEST_F(State, AFolderChangeEmptiesThePaneAndRecentFoldersAreRemembered) {
  TMemorySettings settings;
  st.Settings = &settings;
  st.FileListBox1Click(File("L.zmx", Design("L")));
  ASSERT_NE(st.FSelSystem, nullptr);
  st.FolderChanged();
  EXPECT_EQ(st.Label1 + st.Label2 + st.Label3 + st.Label4, "");
  EXPECT_EQ(st.FSelSystem, nullptr);
  EXPECT_EQ(ZmxSystems, nullptr);
  EXPECT_EQ(st.FDrawList, nullptr);
  EXPECT_TRUE(st.Items.empty());
  EXPECT_FALSE(st.Button2Enabled);
  EXPECT_EQ(st.FileShown(), "");

  std::vector<std::string> folders;
  for (int i = 0; i < 10; ++i) {
    folders.push_back(dir / ("f" + std::to_string(i)));
    fs::create_directories(folders.back());
    WriteBytes(folders.back() + "/L.zmx", Design("L"));
  }
  for (int i : {0, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9, 7}) st.FileListBox1Click(folders[size_t(i)] + "/L.zmx");
  fs::remove_all(folders[8]);
  EXPECT_EQ(st.RecentFolders(), (std::vector<std::string>{folders[7], folders[9], folders[6], folders[5], folders[4],
                                                          folders[3], folders[1]}));
}

TEST_F(State, WhatBecameOfSurfacesRicherThanTheirTermsIsToldUnderTheNotes) {
  // tests/data/Plainer.zmx: an odd asphere, a grating of 0 lines and a
  // paraxial lens; refused with the option that leaves the lens out, then
  // converted with it and a tolerance, each surface told in Russian.
  st.LoadCatalogs(glass + "/", "");
  const std::string lens = File("Plainer.zmx", ReadBytes(test::DataPath("Plainer.zmx")));
  st.FileListBox1Click(lens);
  // Without the command line's option: the window does not name it.
  EXPECT_EQ(st.Label3, "Дизайн 1 «Odd singlet», строка 23: поверхность 3 - параксиальная идеальная линза (TYPE "
                       "PARAXIAL), которую модель содержать не может");
  ScanCommandLine("zmx2vestra /LEAVE_OUT=PARAXIAL /ASPHERE_TOLERANCE=0.0001");
  st.FileListBox1Click(lens);
  EXPECT_EQ(st.Label3,
            "Предупреждение: поверхность 2: дифракционная решётка (TYPE DGRATING) из 0 штрихов на микрометр записана "
            "своей базовой поверхностью\n"
            "Предупреждение: поверхность 3: параксиальная идеальная линза (TYPE PARAXIAL, фокусное расстояние 30 мм) "
            "опущена: на её месте в модели линзы нет\n"
            "Предупреждение: поверхность 1: нечётная асферика записана наилучшей коникой (радиус 49.8452 мм, "
            "коническая постоянная -0.028013), которая отходит от неё на 0.0000921 мм");
  EXPECT_TRUE(st.Button2Enabled);
  // The trace does not follow the odd asphere: no focal length is told.
  EXPECT_EQ(st.Label4, "В системе 1 модельных тел : диам: 20.0; длина 5.0");
}

// What a handler's failure leaves for the window to show: nothing when it
// ended well, the window's words for memory, an exception's own words, and
// never an empty text that would read as no failure.
TEST(Failures, EachKindOfEscapeHasItsWords) {
  EXPECT_EQ(FailureOf([] {}), "");
  EXPECT_EQ(FailureOf([] { throw std::bad_alloc(); }), OutOfMemoryText(Language::Russian));
  EXPECT_EQ(FailureOf([] { throw std::runtime_error("файл занят"); }), "файл занят");
  EXPECT_EQ(FailureOf([] { throw std::runtime_error(""); }), "?");
  EXPECT_EQ(FailureOf([] { throw 7; }), "?");
}

TEST_F(State, TheReasonOfADroppedDesignInWords) {
  struct Case {
    TDropReason d;
    std::string text;
  } cases[] = {
      // A reason in words of ours is shown in its Russian form.
      {{-7, 20, "surface 2: even asphere", "\xEF\xEE\xE2\xE5\xF0\xF5\xED\xEE\xF1\xF2\xFC 2", 1, "Aspheric condenser"},
       "Дизайн 1 «Aspheric condenser», строка 20: поверхность 2 (Встретилась поверхность нестандартного типа)"},
      {{-6, 2, "MODE NSC", "", 3, ""}, "Дизайн 3, строка 2: MODE NSC (Модель непоследовательная - не поддерживается)"},
      {{-9, 0, "no body", "", 2, "\xCB\xE8\xED\xE7\xE0"}, "Дизайн 2 «Линза»: no body (Из удалось выделить ни одного модельного тела)"},
      {{-99, 4, "x", "", 1, ""}, "Дизайн 1, строка 4: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(DropReasonText(c.d), c.text);
}

TEST_F(State, SavingOneSystemProposesItsNameAndTellsTheOutcome) {
  const std::string lens = File("Lens.zmf", Design("Double Gauss f/2") + Design("Triplet"));
  std::string folder, name;
  EXPECT_FALSE(st.Button2Proposal(lens, folder, name));  // nothing chosen yet
  st.FileListBox1Click(lens);
  ASSERT_TRUE(st.Button2Proposal(lens, folder, name));
  EXPECT_EQ(folder, dir.path() + "/");
  // The proposal joins the file's name without its extension and the first word of the system's
  // name: Lens and Double out of Double Gauss f/2. The slash in that name thus stays out of the
  // file name.
  EXPECT_EQ(name, "Lens_Double");
  EXPECT_FALSE(st.Button2Proposal("", folder, name));

  // A folder under the target's name makes the save fail on any account, also one that may write
  // everywhere.
  fs::create_directories(dir / "out/Taken.LNZ");
  struct Case {
    std::string target;
    std::string label4;
    bool button3;
  } cases[] = {
      {dir / "out/Taken.LNZ", "Ошибка - файл не создан", false},
      {dir / "out/First.LNZ", "Модель успешно сохранена", true},
  };
  for (const Case& c : cases) {
    // Choosing again in each pass is needed because Button2Chosen disables the save button
    // whatever the outcome, and a new choice brings it back.
    st.ComboBox1Change(0);
    st.Button2Chosen(c.target);
    EXPECT_EQ(st.Label4.substr(0, c.label4.size()), c.label4);
    EXPECT_EQ(st.Button3Enabled, c.button3);
    // A failed save leaves no saved model and no third button, yet the folder is remembered in
    // both cases, as the check of FStartDir shows.
    EXPECT_EQ(st.FSavedModel, c.button3 ? c.target : "");
    EXPECT_FALSE(st.Button2Enabled);
    EXPECT_EQ(st.FStartDir, dir / "out/");
  }
  // The next proposal opens where the last name went.
  st.ComboBox1Change(1);
  ASSERT_TRUE(st.Button2Proposal(lens, folder, name));
  EXPECT_EQ(folder, dir / "out/");
  EXPECT_EQ(name, "Lens_Triplet");
}

TEST_F(State, ADoubleClickRunsZemaxThroughWineWithTheWindowsPath) {
  test::WinePrefixDir wine;
  // Drive Z leads to the root of the host's file system, so a file outside the prefix has a
  // Windows path too. Without this link the second case could not be expressed for the program.
  fs::create_directory_symlink("/", fs::path(wine.path()) / "dosdevices/z:");
  const std::string inPrefix = wine.File('c', "users/me/Documents/Zemax/Samples/Lens.zmx", "VERS 1\n");
  const std::string outside = File("Out side.zmx", "VERS 1\n");
  const std::string zemax = "C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe";
  struct Case {
    std::string program, file;
    TOpenAction::Kind kind;
    std::vector<std::string> command;
  } cases[] = {
      {zemax, inPrefix, TOpenAction::Program, {"wine", zemax, "C:\\users\\me\\Documents\\Zemax\\Samples\\Lens.zmx"}},
      {zemax, outside, TOpenAction::Program, {"wine", zemax, "Z:" + [&] {
                                                 std::string p = fs::canonical(outside).string();
                                                 for (char& ch : p) ch = ch == '/' ? '\\' : ch;
                                                 return p;
                                               }()}},
      {"", outside, TOpenAction::Desktop, {}},
      {zemax, "", TOpenAction::Nothing, {}},
      {"", "", TOpenAction::Nothing, {}},
  };
  for (const Case& c : cases) {
    st.ZemaxProgram = c.program;
    const TOpenAction a = st.FileListBox1DblClick(c.file);
    EXPECT_EQ(a.kind, c.kind) << c.file;
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.file, c.kind == TOpenAction::Desktop ? c.file : "");
  }
}

TEST_F(State, AFailureLeavesASaneState) {
  st.FileListBox1Click(File("three.zmf", Design("A") + Design("B")));
  ASSERT_NE(st.FSelSystem, nullptr);
  // Recover is called with systems loaded and one selected, so it has to clear the global list
  // along with the window's own fields. It leaves FListBusy set, and that is what makes the later
  // choice of item 0 do nothing.
  st.Recover("Не хватило памяти");
  EXPECT_EQ(st.Label2, "Ошибка: Не хватило памяти");
  EXPECT_EQ(st.FSelSystem, nullptr);
  EXPECT_EQ(ZmxSystems, nullptr);
  EXPECT_EQ(st.FDrawList, nullptr);
  EXPECT_TRUE(st.Items.empty());
  EXPECT_FALSE(st.ComboVisible);
  EXPECT_TRUE(st.FListBusy);
  EXPECT_FALSE(st.Button2Enabled);
  st.ComboBox1Change(0);  // inert
  EXPECT_EQ(st.FSelSystem, nullptr);
}

class AllFiles : public State {
 protected:
  void SetUp() override {
    State::SetUp();
    fs::create_directories(in);
    fs::create_directories(out);
  }
  // Runs over every lens file of in, in name order, into out.
  void Run(const std::string& chosen) {
    ASSERT_TRUE(st.AllFilesBegin(in));
    st.AllFilesRun(chosen);
    st.AllFilesEnd();
    st.AllFilesDone("");
  }
  std::string in = dir / "in", out = dir / "out";
};

TEST_F(AllFiles, EveryRefusalAndEveryFailedWriteIsNamedInTheSummary) {
  WriteBytes(in + "/A.zmx", Design("A") + Design("Bent", true) + Design("C"));
  WriteBytes(in + "/Bad.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  WriteBytes(in + "/Lens.zmx", Design("L"));
  WriteBytes(in + "/Lens.zmf", Design("M"));  // the same name: its model must not replace the other
  WriteBytes(in + "/Single.zmx", Design("S"));
  fs::create_directories(out + "/Single.LNZ");  // a folder where its model would go: the write fails
  fs::create_directories(in + "/Folder.zmx");   // no file: passed over
  std::vector<std::string> label1;
  onPump = [&] {
    if (label1.empty() || label1.back() != st.Label1) label1.push_back(st.Label1);
  };
  Run(out + "/ignored.LNZ");
  EXPECT_EQ(st.Total(), 4);
  EXPECT_TRUE(fs::exists(out + "/A~1~A.LNZ"));
  EXPECT_TRUE(fs::exists(out + "/A~2~C.LNZ"));
  EXPECT_TRUE(fs::exists(out + "/Lens.LNZ"));      // Lens.zmf's
  EXPECT_TRUE(fs::exists(out + "/Lens~1~L.LNZ"));  // Lens.zmx's, beside it
  EXPECT_EQ(st.Label4, "Преобразовано и сохранено 4 моделей оптических систем");
  // The count of files, the item's place among all.
  const std::string w = in + "/";
  EXPECT_NE(std::find(label1.begin(), label1.end(), "Файл 1 из 5: " + w + "A.zmx"), label1.end());
  EXPECT_NE(std::find(label1.begin(), label1.end(), "Файл 5 из 5: " + w + "Single.zmx"), label1.end());

  ASSERT_EQ(st.Problems().size(), 3u);
  EXPECT_EQ(st.Problems()[0].file, w + "A.zmx");
  EXPECT_EQ(st.Problems()[0].target, "");
  EXPECT_EQ(st.Problems()[1].file, w + "Bad.zmx");
  EXPECT_EQ(st.Problems()[2].target, out + "/Single.LNZ");
  EXPECT_EQ(st.SummaryHeadline(),
            "Преобразовано и сохранено 4 моделей оптических систем\nНе преобразовано файлов: 2\nНе записано моделей: 1");
  const std::string text = st.SummaryText();
  EXPECT_NE(text.find(w + "A.zmx: Дизайн 2 «Bent», строка "), std::string::npos) << text;
  EXPECT_NE(text.find(w + "Bad.zmx: Ошибка: Модель непоследовательная - не поддерживается\n  Дизайн 1, строка 2: MODE NSC ("),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(w + "Single.zmx: модель не записана " + out + "/Single.LNZ: Ошибка - файл не создан ("),
            std::string::npos)
      << text;

  // The report goes to the output folder, with Windows line ends.
  ASSERT_TRUE(st.SaveReport());
  EXPECT_EQ(st.Label4, "Отчёт сохранён: " + out + "/Отчёт zmx2vestra.txt");
  const std::string report = ReadBytes(out + "/Отчёт zmx2vestra.txt");
  const std::string first = "Преобразовано и сохранено 4 моделей оптических систем\r\n";
  EXPECT_EQ(report.substr(0, first.size()), first);
  EXPECT_EQ(report.find("\n\n"), std::string::npos);
  EXPECT_EQ(report.size(), text.size() + size_t(std::count(text.begin(), text.end(), '\n')));
  // A report that cannot be written says so.
  fs::remove(out + "/Отчёт zmx2vestra.txt");
  fs::create_directories(out + "/Отчёт zmx2vestra.txt");
  EXPECT_FALSE(st.SaveReport());
  // In Russian alone: the code's words and the system's reason.
  EXPECT_EQ(st.Label4, "Отчёт не сохранён: " + out + "/Отчёт zmx2vestra.txt (На месте файла — папка или устройство: это папка)");
  fs::remove_all(out + "/Отчёт zmx2vestra.txt");
  fake.writeLimit = 10;  // a full disk: the system's reason in Russian
  EXPECT_FALSE(st.SaveReport());
  EXPECT_EQ(st.Label4, "Отчёт не сохранён: " + out +
                           "/Отчёт zmx2vestra.txt (Файл не удаётся записать на место прежнего: На устройстве не "
                           "осталось свободного места)");
  fake.writeLimit = -1;
  fake.failing.insert("WriteNewFile");  // a reason known in English alone is left out
  EXPECT_FALSE(st.SaveReport());
  EXPECT_EQ(st.Label4, "Отчёт не сохранён: " + out + "/Отчёт zmx2vestra.txt (Файл не удаётся записать на место прежнего)");
}

// A glass no catalog holds is named in the summary with the catalogs its
// file names that the folder lacks.
TEST_F(AllFiles, AMissingGlassIsNamedWithTheCatalogsTheFolderLacks) {
  RunSettings.IgnoreNoMaterial = false;
  st.LoadCatalogs(glass + "/", "");
  std::string lens = Design("S");
  lens.insert(lens.find("UNIT"), "GCAT MINI SCHOTT\n");
  lens.replace(lens.find("GLAS N-BK7"), 10, "GLAS N-BK77");
  WriteBytes(in + "/Glass.zmx", lens);
  WriteBytes(in + "/Two.zmf", Design("A") + lens);
  Run(out + "/x.LNZ");
  ASSERT_EQ(st.Problems().size(), 2u);
  EXPECT_EQ(st.Problems()[0].reason,
            "Ошибка: Из удалось выделить ни одного модельного тела\nДизайн 1 «S», строка 11: стекла N-BK77 нет в "
            "загруженных каталогах; в папке каталогов нет названных файлом: SCHOTT.");
  EXPECT_EQ(st.Problems()[1].reason, "Дизайн 2 «S», строка 28: стекла N-BK77 нет в загруженных каталогах; в папке "
                                     "каталогов нет названных файлом: SCHOTT.");
}

TEST_F(AllFiles, AStopEndsTheRunAfterTheFileBeingConverted) {
  for (const char* n : {"1.zmx", "2.zmx", "3.zmx"}) WriteBytes(in + "/" + n, Design(n));
  // The stop is requested from the pump while the second file's name is on display, as a click on
  // a button would arrive. It is heeded only between files, so 2.VSG is completed and 3.zmx is not
  // begun.
  onPump = [&] {
    if (st.Label1.find("2.zmx") != std::string::npos) st.RequestStop();
  };
  Run(out + "/x.VSG");
  EXPECT_TRUE(fs::exists(out + "/1.VSG"));
  EXPECT_TRUE(fs::exists(out + "/2.VSG"));  // the file being converted is finished
  EXPECT_FALSE(fs::exists(out + "/3.VSG"));
  EXPECT_EQ(st.Total(), 2);
  EXPECT_FALSE(st.Converting());
  EXPECT_EQ(st.SummaryHeadline(), "Преобразовано и сохранено 2 моделей оптических систем\nОстановлено после файла 2 из 3");

  // A run to its end has nothing to report.
  pumped.clear();
  // The hook is removed so that the second run isn't stopped. Its total is 3 and its headline
  // empty, so neither the count nor the stop of the first run is carried over.
  onPump = nullptr;
  Run(out + "/x.LNZ");
  EXPECT_EQ(st.Total(), 3);
  EXPECT_EQ(st.SummaryHeadline(), "");
  EXPECT_EQ(st.SummaryText(), "");
  // The user's input is handled while files are converted, not before.
  EXPECT_NE(std::find(pumped.begin(), pumped.end(), "...Загружается... +input"), pumped.end());
}

TEST_F(AllFiles, StaleTemporariesOfAKilledRunAreCleaned) {
  WriteBytes(in + "/1.zmx", Design("1"));
  const std::string stale = out + "/.zmxtmp-1073741823-1", fresh = out + "/.zmxtmp-1073741823-2";
  WriteBytes(stale, "x");
  WriteBytes(fresh, "x");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  Run(out + "/x.LNZ");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));  // another run's, still being written
}

TEST_F(AllFiles, NothingToConvertAndNothingStarted) {
  // A folder of no lens file (a folder named like one, another file).
  fs::create_directories(in + "/Folder.zmx");
  WriteBytes(in + "/notes.txt", "x");
  EXPECT_FALSE(st.AllFilesBegin(in));
  st.AllFilesEnd();
  st.AllFilesDone("");
  EXPECT_EQ(st.Label4, "Нечего преобразовывать: в папке нет файлов ZEMAX (*.zmx, *.zmf, *.zar).");
  EXPECT_EQ(st.SummaryHeadline(), "");
  // Lens files, and the dialog cancelled: nothing was started, whatever
  // folder the program began in.
  WriteBytes(in + "/a.zmx", Design("A"));
  st.FStartDir.clear();
  EXPECT_TRUE(st.AllFilesBegin(in));
  st.AllFilesEnd();
  st.AllFilesDone("");
  EXPECT_EQ(st.Label4, "Преобразование не начато: папка для моделей не выбрана.");
  // A run that wrote nothing says so.
  WriteBytes(in + "/a.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  Run(out + "/x.LNZ");
  EXPECT_EQ(st.Label4, "Ничего не преобразовано.");
}

// The run takes every lens file of the folder, whatever the list's filter
// shows (archives too), and never another file; its dialog opens where the
// last run wrote, else beside the lenses, and proposes a full path there.
TEST_F(AllFiles, EveryLensFileOfTheFolderAndTheDialogsFolder) {
  TMemorySettings settings;
  st.Settings = &settings;
  for (const char* name : {"a.zmx", "B.ZMF", "c.zar", "d.txt", "e.agf", "f.zmx.bak"}) WriteBytes(in + "/" + name, Design("A"));
  ASSERT_TRUE(st.AllFilesBegin(in));
  EXPECT_EQ(st.AllFilesItems(), (std::vector<std::string>{"B.ZMF", "a.zmx", "c.zar"}));
  EXPECT_EQ(st.AllFilesFolder(), in + "/");
  EXPECT_EQ(st.AllFilesProposal(), in + "/Все файлы ZeMax в модели VESTRA");
  st.AllFilesRun(out + "/x.LNZ");
  st.AllFilesEnd();
  EXPECT_EQ(settings.values[kModelFolderSetting], out + "/");
  ASSERT_TRUE(st.AllFilesBegin(in));
  EXPECT_EQ(st.AllFilesFolder(), out + "/");
  st.AllFilesEnd();
  // A folder remembered that is gone: beside the lenses again.
  fs::remove_all(out);
  ASSERT_TRUE(st.AllFilesBegin(in));
  EXPECT_EQ(st.AllFilesFolder(), in + "/");
  st.AllFilesEnd();
}

}  // namespace
}  // namespace zmx
