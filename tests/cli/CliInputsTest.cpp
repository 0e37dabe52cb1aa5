// Inputs that are not what their names say: FIFOs and devices under lens,
// catalog and coefficient file names, folders that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>

#include "app/cli/Commands.h"
#include "base/FakeServices.h"
#include "base/SysServices.h"
#include "tests/TestUtil.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/archives/ZmfCatalog.h"

namespace zmx::cli {
namespace {

const bool kNoWinePrefix = setenv("WINEPREFIX", "/nonexistent/wine-prefix", 1) == 0;
const std::string kGlass = test::DataPath("glass");
const std::string kBuiltin = test::FixtureCopy("golden/Builtin.MMK");

struct Result {
  int code;
  std::string out, err;
};

Result RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Run(args, out, err);
  return {code, out.str(), err.str()};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliInputs, AFifoIsRefusedByEveryReaderWithoutWaiting) {
  test::HangGuard guard;
  test::TempDir in, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(in / "good.zmx", singlet);
  test::MakeFifo(in / "pipe.zmx");
  test::MakeFifo(in / "pipe.zar");
  test::MakeFifo(in / "pipe.MMK");
  const std::string fifo = "it is a FIFO (named pipe), not a file";
  const struct {
    std::vector<std::string> args;
    int code;
    const char* stream;  // where the reason goes
    std::string text;
  } cases[] = {
      {{"info", "-g", kGlass, "--mmk", kBuiltin, in / "pipe.zmx"}, 1, "out", "pipe.zmx: -1 "},
      {{"profile", "-g", kGlass, "-o", out / "p.png", in / "pipe.zmx"}, 1, "err", "no system to draw"},
      {{"unpack", "-o", out.path(), in / "pipe.zar"}, 1, "err", "cannot be read"},
      {{"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "pipe.zmx"}, 1, "err",
       "pipe.zmx: refused: -1 "},
      // In a folder: named and counted, the other file converted.
      {{"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()}, 3, "err", "pipe.zmx: refused: -1 "},
      {{"convert", "-g", kGlass, "--mmk", in / "pipe.MMK", "-o", out.path(), in / "good.zmx"}, 2, "err",
       "--mmk '" + in / "pipe.MMK" + "' is not a file (" + fifo + ")"},
      {{"convert", "-g", in / "pipe.zmx", "-o", out.path(), in / "good.zmx"}, 2, "err",
       "-g '" + in / "pipe.zmx" + "' is not a folder (" + fifo + ")"},
  };
  for (const auto& c : cases) {
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back() << ": " << r.err;
    const std::string& said = std::string(c.stream) == "out" ? r.out : r.err;
    EXPECT_TRUE(Has(said, c.text)) << c.args[0] << ": " << said;
    if (c.code != 2) {
      EXPECT_TRUE(Has(said, fifo)) << c.args[0] << ": " << said;
    }
  }
  EXPECT_FALSE(test::fs::exists(out / "p.png"));
  EXPECT_TRUE(test::fs::exists(out / "good.LNZ"));
  // A FIFO under a catalog's name, in the folder and named by GCAT: tried, refused, told.
  test::TempDir glass;
  test::WriteBytes(glass / "MINI.agf", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  test::MakeFifo(glass / "PIPE.agf");
  test::WriteBytes(in / "gcat.zmx", "VERS 1\r\nGCAT PIPE\r\n" + singlet.substr(singlet.find("SURF 0")));
  Result listed = RunCli({"glass", "--list", "-g", glass.path()});
  EXPECT_TRUE(Has(listed.out + listed.err, "PIPE.agf")) << listed.out << listed.err;
  Result gcat = RunCli({"info", "-g", glass.path(), "--mmk", kBuiltin, in / "gcat.zmx"});
  EXPECT_EQ(gcat.code, 0) << gcat.out << gcat.err;
  EXPECT_TRUE(Has(gcat.err, "names the catalog PIPE")) << gcat.err;
}

TEST(CliInputs, UnreadableFoldersAreNamedAndCountedAsRefused) {
  test::TempDir in, out, glass;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(in / "top.zmx", singlet);
  test::fs::create_directories(in / "sub");
  test::WriteBytes(in / "sub/low.zmx", singlet);
  FakeServices fake;
  ScopedServices use(fake);
  fake.unreadableFolders = {in / "sub/", glass.path() + "/"};
  const std::string subRefused = "zmxconv: " + in / "sub/" + ": refused: the folder cannot be read (Permission denied)\n";
  // With -r the unreadable subfolder is a refusal beside the model written.
  Result deep = RunCli({"convert", "-r", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  EXPECT_EQ(deep.code, 3) << deep.err;
  EXPECT_TRUE(Has(deep.err, subRefused)) << deep.err;
  EXPECT_TRUE(Has(deep.out, "1 model written; 1 file refused\n")) << deep.out;
  // Without -r the subfolder is not looked into.
  Result flat = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  EXPECT_EQ(flat.code, 0) << flat.err;
  EXPECT_EQ(flat.err, "");
  // Nothing readable: nothing written, exit 1; the folder given counts once.
  Result none = RunCli({"convert", "-r", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "sub",
                        in / "sub/"});
  EXPECT_EQ(none.code, 1) << none.err;
  EXPECT_TRUE(Has(none.err, subRefused)) << none.err;
  EXPECT_TRUE(Has(none.out, "0 models written; 1 file refused\n")) << none.out;
  // An unreadable catalog folder is no empty one.
  Result g = RunCli({"convert", "-g", glass.path(), "--mmk", kBuiltin, "-o", out.path(), in / "top.zmx"});
  EXPECT_EQ(g.code, 2);
  EXPECT_TRUE(Has(g.err, "catalog folder '" + glass.path() + "/' cannot be read (Permission denied)")) << g.err;
}

TEST(CliInputs, AFolderWithoutReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  test::TempDir in, out;
  test::fs::create_directories(in / "locked");
  test::WriteBytes(in / "locked/a.zmx", test::ReadBytes(test::DataPath("Singlet.zmx")));
  test::fs::permissions(in / "locked", test::fs::perms::none);
  Result r = RunCli({"convert", "-r", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  test::fs::permissions(in / "locked", test::fs::perms::owner_all);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "locked/: refused: the folder cannot be read (Permission denied)")) << r.err;
}

TEST(CliInputs, AnArchiveBombIsRefusedWithTheLimitItBroke) {
  test::TempDir in, out;
  const std::string design = test::ReadBytes(test::DataPath("Singlet.zmx"));
  const std::string lens = test::Entry1004("L.ZMX.LZW", test::TextbookLzw(design), true, design.size());
  // 85 KB that decompress to 1 GiB, the size not stated (version 1002).
  const std::string bomb = test::Entry1002("ABG_DATA.DAT.LZW", test::RunLzw('0', uint64_t(1) << 30), true, 16);
  test::WriteBytes(in / "bomb.zar", lens + bomb);
  Result unpacked = RunCli({"unpack", "-o", out.path(), in / "bomb.zar"});
  EXPECT_EQ(unpacked.code, 1);
  // The bomb's entry begins after the lens's.
  EXPECT_TRUE(Has(unpacked.err, "bomb.zar: refused: archive: -10 the archive goes beyond the reader's limits (at byte " +
                                    std::to_string(lens.size()) +
                                    "): member ABG_DATA.DAT decompresses to more than 64 MiB; nothing was written\n"))
      << unpacked.err;
  EXPECT_TRUE(test::fs::is_empty(out.path()));
  // Converting needs the design alone: the member is never decompressed.
  Result converted = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "bomb.zar"});
  EXPECT_EQ(converted.code, 0) << converted.err;
  EXPECT_TRUE(test::fs::exists(out / "bomb.LNZ"));
  // A design too large itself is refused by convert too, saying why.
  test::WriteBytes(in / "big.zar", test::Entry1002("L.ZMX.LZW", test::RunLzw('V', 67108865), true));
  Result big = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "big.zar"});
  EXPECT_EQ(big.code, 1);
  EXPECT_TRUE(Has(big.err, "big.zar: refused: archive: -10 the archive goes beyond the reader's limits (at byte 0): "
                           "member L.ZMX decompresses to more than 64 MiB\n"))
      << big.err;
}

// A container's refusal reads the same in every command and language: the
// reader named, its own code and words, where reading stopped, the limit;
// the JSON keeps the shifted code.
TEST(CliInputs, AContainerRefusalReadsTheSameInEveryCommand) {
  test::TempDir in, out;
  const std::string design = test::ReadBytes(test::DataPath("Singlet.zmx"));
  const std::string lens = test::Entry1004("L.ZMX.LZW", test::TextbookLzw(design), true, design.size());
  // The second member's header says 64 MiB and a byte: refused before anything is decoded.
  test::WriteBytes(in / "t.zar", lens + test::Entry1004("b.dat.LZW", test::TextbookLzw("x"), true, (64 << 20) + 1));
  TCatalogLens a;
  a.name = "A";
  a.efl = 50;
  a.enpd = 10;
  a.text = "VERS 1\n";
  std::string catalog = test::WriteLensCatalog({a, a});
  catalog[4 + 0x90 + 7 + 0x90] ^= 1;  // the second record's text, after the version and the first record
  test::WriteBytes(in / "c.zmf", catalog);
  const std::string at = std::to_string(lens.size());
  const std::string en = "archive: -10 the archive goes beyond the reader's limits (at byte " + at +
                         "): member b.dat decompresses to more than 64 MiB";
  const std::string ru = "архив: -10 Содержимое превышает допустимый предел (байт " + at +
                         "): запись b.dat распаковывается в более чем 64 МиБ";
  const std::string cat = "lens catalog: -12 a lens does not decode to ZMX text (an unknown catalog variant) (at byte " +
                          std::to_string(4 + 0x90 + 7 + 0x90) + ")";
  const std::vector<std::string> convert = {"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path()};
  const std::vector<std::string> info = {"info", "-g", kGlass, "--mmk", kBuiltin};
  auto with = [](std::vector<std::string> args, const std::string& file) {
    args.push_back(file);
    return args;
  };
  const struct {
    std::vector<std::string> args;
    bool russian;
    std::string line;  // on stderr, or on stdout for info
  } cases[] = {
      {{"unpack", "-o", out.path(), in / "t.zar"}, false, "t.zar: refused: " + en + "; nothing was written\n"},
      {with(convert, in / "t.zar"), false, "t.zar: refused: " + en + "\n"},
      {with(info, in / "t.zar"), false, "t.zar: " + en + "\n"},
      {{"profile", "-g", kGlass, "-o", out / "p.png", in / "t.zar"}, false, "t.zar: no system to draw: " + en + "\n"},
      {{"unpack", "-o", out.path(), in / "t.zar"}, true, "t.zar: отвергнут: " + ru + "; ничего не записано\n"},
      {with(convert, in / "t.zar"), true, "t.zar: отвергнут: " + ru + "\n"},
      {with(info, in / "t.zar"), true, "t.zar: " + ru + "\n"},
      {{"profile", "-g", kGlass, "-o", out / "p.png", in / "t.zar"}, true, "t.zar: нечего рисовать: " + ru + "\n"},
      {{"unpack", "-o", out.path(), in / "c.zmf"}, false, "c.zmf: refused: " + cat + "; nothing was written\n"},
      {with(convert, in / "c.zmf"), false, "c.zmf: refused: " + cat + "\n"},
  };
  for (const auto& c : cases) {
    std::optional<test::ScopedEnv> locale;
    if (c.russian) locale.emplace("LC_ALL", "ru_RU.UTF-8");
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << ": " << r.err;
    EXPECT_TRUE(Has(c.args[0] == "info" ? r.out : r.err, c.line)) << c.args[0] << ": " << r.out << r.err;
  }
  EXPECT_TRUE(test::fs::is_empty(out.path()));
  // The JSON as it has always been: the container's code below -100, its words in English.
  for (const std::string& file : {in / "t.zar", in / "c.zmf"}) {
    for (auto args : {with(info, file), with(convert, file)}) {
      args.insert(args.begin() + 1, "--json");
      const std::string json = RunCli(args).out;
      const char* code = file == in / "t.zar" ? "\"result\":-110," : "\"result\":-112,";
      EXPECT_TRUE(Has(json, code)) << json;
      EXPECT_FALSE(Has(json, "at byte")) << json;
    }
  }
}

// unpack makes files of the names a catalog gives its lenses.
TEST(CliInputs, UnpackRefusesCatalogNamesNoFileMayHave) {
  test::TempDir in, out;
  TCatalogLens lens;
  lens.efl = 50;
  lens.enpd = 10;
  lens.text = "VERS 181119\n";
  // The first record refused is told: records of 0x90 bytes and the 12 of
  // the text, the first after the 4 of the version.
  const std::string badName = "lens catalog: -6 a member's name is missing, malformed or no file may have it (at byte ";
  const std::string twice = "lens catalog: -7 two members have one name (at byte ";
  const struct {
    std::vector<std::string> names;
    int code;
    std::string refusal;
  } cases[] = {
      {{"AC254", "..\\evil"}, 1, badName + "160)"},
      {{"../evil"}, 1, badName + "4)"},
      {{"a:b"}, 1, badName + "4)"},
      {{"CON"}, 1, badName + "4)"},
      {{"AC254", "ac254"}, 1, twice + "160)"},
      {{"A", "B", "C", "b"}, 1, twice + "472)"},
      {{"a:b", "A", "a"}, 1, badName + "4)"},
      {{"x."}, 0, ""},
      {{"A", "B"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<TCatalogLens> lenses;
    for (const std::string& n : c.names) lenses.push_back(lens), lenses.back().name = n;
    test::WriteBytes(in / "cat.zmf", test::WriteLensCatalog(lenses));
    test::fs::remove_all(out / "o");
    test::fs::create_directory(out / "o");
    Result r = RunCli({"unpack", "-o", out / "o", in / "cat.zmf"});
    EXPECT_EQ(r.code, c.code) << c.names.back() << ": " << r.err;
    EXPECT_TRUE(Has(r.err, c.refusal + "; nothing was written\n") || c.code == 0) << r.err;
    const auto written = std::distance(test::fs::directory_iterator(out / "o"), test::fs::directory_iterator());
    EXPECT_EQ(written, c.code == 0 ? long(c.names.size()) : 0L) << c.names.back();
  }
  EXPECT_FALSE(test::fs::exists(in / "evil.zmx"));
  EXPECT_FALSE(test::fs::exists(out / "evil.zmx"));
}

// Temporaries older than a minute are what a run killed while writing left;
// younger ones may be another run's, still writing.
void PlantTemporaries(const std::string& folder) {
  test::fs::create_directories(folder);
  test::WriteBytes(folder + "/.zmxtmp-1073741823-0", "left by a killed run");
  test::fs::last_write_time(folder + "/.zmxtmp-1073741823-0", test::fs::file_time_type::clock::now() - std::chrono::minutes(5));
  test::WriteBytes(folder + "/.zmxtmp-1073741823-1", "being written");
}

TEST(CliInputs, StaleTemporariesGoFromEveryFolderACommandWritesInto) {
  test::TempDir in, dir;
  const std::string lens = test::SamplesPath("Singlet.zmx");
  const std::string text = test::ReadBytes(lens);
  test::WriteBytes(in / "a.zar", test::Entry1004("L.ZMX.LZW", test::TextbookLzw(text), true, text.size()));
  const std::string glass = test::SamplesPath("glass");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string folder;  // where it writes
    bool cleaned;
  } cases[] = {
      {"profile", {"profile", "-g", glass, "-o", dir / "profile/p.png", lens}, dir / "profile", true},
      {"unpack", {"unpack", "-o", dir / "unpack", in / "a.zar"}, dir / "unpack", true},
      {"the coefficient file of convert",
       {"convert", "-g", glass, "--mmk", dir / "mmk/new.MMK", "-o", in.path(), lens}, dir / "mmk", true},
      {"the coefficient file of fit", {"fit", "-g", glass, "--mmk", dir / "fit/new.MMK"}, dir / "fit", true},
      {"info, which writes nothing", {"info", "-g", glass, "--mmk", dir / "info/new.MMK", lens}, dir / "info", false},
  };
  for (const auto& c : cases) {
    PlantTemporaries(c.folder);
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(test::fs::exists(c.folder + "/.zmxtmp-1073741823-0"), !c.cleaned) << c.what;
    EXPECT_TRUE(test::fs::exists(c.folder + "/.zmxtmp-1073741823-1")) << c.what;
  }
}

TEST(CliInputs, ProfileReplacesOnlyAPicture) {
  test::TempDir dir;
  const std::string glass = test::SamplesPath("glass");
  test::WriteBytes(dir / "Lens.zmx", test::ReadBytes(test::SamplesPath("Singlet.zmx")));
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  const struct {
    const char* what;
    const char* name;  // under dir; "" for the default, in the current folder (dir)
    std::string old;   // what is there before ("-" for nothing)
    bool replaced;
  } cases[] = {
      {"nothing there", "new.png", "-", true},
      {"an earlier picture", "old.png", png + "old", true},
      {"an empty file", "empty.png", "", true},
      {"a lens file", "Lens.zmx", "", false},
      {"one byte short of the signature", "short.png", png.substr(0, 7), false},
      {"the signature's last byte other", "other.png", png.substr(0, 7) + "\x0b", false},
      {"a text under the default name in the current folder", "", "not a picture", false},
  };
  for (const auto& c : cases) {
    const std::string target = *c.name ? dir / c.name : dir / "Lens.png";
    if (std::string(c.name) != "Lens.zmx") {
      test::fs::remove(target);
      if (c.old != "-") test::WriteBytes(target, c.old);
    }
    const std::string before = test::ReadBytes(target);
    std::vector<std::string> args = {"profile", "-g", glass, dir / "Lens.zmx"};
    if (*c.name) args.insert(args.end() - 1, {"-o", target});
    const auto cwd = test::fs::current_path();
    test::fs::current_path(dir.path());
    Result r = RunCli(args);
    test::fs::current_path(cwd);
    EXPECT_EQ(r.code, c.replaced ? 0 : 2) << c.what << ": " << r.err;
    const std::string after = test::ReadBytes(target);
    if (c.replaced) {
      EXPECT_EQ(after.compare(0, 8, png), 0) << c.what;
    } else {
      EXPECT_EQ(after, before) << c.what;
      const std::string named = *c.name ? target : "Lens.png";
      EXPECT_TRUE(Has(r.err, "'" + named + "' is not a PNG picture; it is left alone")) << c.what << ": " << r.err;
    }
  }
  // The drawing list as JSON writes no picture, whatever is under its name.
  EXPECT_EQ(RunCli({"profile", "--json", "-g", glass, "-o", dir / "Lens.zmx", dir / "Lens.zmx"}).code, 0);
}

// GCAT catalogs are looked for in the catalog folder whatever its length,
// and come before the folder's other catalogs.
TEST(CliInputs, ALongCatalogFolderKeepsItsCatalogsFirst) {
  test::TempDir base;
  const std::string mini = test::ReadBytes(test::DataPath("glass/MINI.AGF"));
  const std::string pref = mini;  // its N-BK7 under another catalog's name
  test::WriteBytes(base / "Lens.zmx", "VERS 1\r\nGCAT PREF\r\n" + [] {
    std::string s = test::ReadBytes(test::DataPath("Singlet.zmx"));
    return s.substr(s.find("SURF 0"));
  }());
  // Folder lengths, with the separator, where 4 letters of the name bring the path to 258, 259, 260 and beyond.
  for (size_t length : {254u, 255u, 256u, 300u}) {
    const std::string top = base / ("L" + std::to_string(length));
    std::string folder = top + "/";
    for (size_t left = length - folder.size(); left > 0;) {
      size_t part = std::min<size_t>(200, left - 1);
      if (left - (part + 1) == 1) --part;  // no part of one separator alone
      folder += std::string(part, 'g') + "/";
      left -= part + 1;
    }
    ASSERT_EQ(folder.size(), length);
    test::fs::create_directories(folder);
    test::WriteBytes(folder + "MINI.AGF", mini);
    test::WriteBytes(folder + "PREF.agf", pref);
    Result r = RunCli({"info", "-g", folder, "--mmk", kBuiltin, base / "Lens.zmx"});
    EXPECT_EQ(r.code, 0) << length;
    EXPECT_TRUE(Has(r.out, "glasses: N-BK7 (PREF)\n")) << length << ": " << r.out;
    EXPECT_EQ(r.err, "") << length;
    test::fs::remove_all(top);
  }
}

}  // namespace
}  // namespace zmx::cli
