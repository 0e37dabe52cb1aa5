// Inputs that are not what their names say: FIFOs and devices under lens,
// catalog and coefficient file names, folders that cannot be read.
#include <gtest/gtest.h>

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
const std::string kBuiltin = test::DataPath("golden/Builtin.MMK");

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
  EXPECT_TRUE(Has(unpacked.err, "bomb.zar: refused: -10 the archive goes beyond the reader's limits: member "
                                "ABG_DATA.DAT decompresses to more than 64 MiB; nothing was written\n"))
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
  EXPECT_TRUE(Has(big.err, "big.zar: refused: -110 the archive goes beyond the reader's limits: member L.ZMX "
                           "decompresses to more than 64 MiB\n"))
      << big.err;
}

// unpack makes files of the names a catalog gives its lenses.
TEST(CliInputs, UnpackRefusesCatalogNamesNoFileMayHave) {
  test::TempDir in, out;
  TCatalogLens lens;
  lens.efl = 50;
  lens.enpd = 10;
  lens.text = "VERS 181119\n";
  const struct {
    std::vector<std::string> names;
    int code;
  } cases[] = {
      {{"AC254", "..\\evil"}, 1}, {{"../evil"}, 1}, {{"a:b"}, 1},  {{"CON"}, 1},
      {{"AC254", "ac254"}, 1},    {{"x."}, 0},      {{"A", "B"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<TCatalogLens> lenses;
    for (const std::string& n : c.names) lenses.push_back(lens), lenses.back().name = n;
    test::WriteBytes(in / "cat.zmf", WriteLensCatalog(lenses));
    test::fs::remove_all(out / "o");
    test::fs::create_directory(out / "o");
    Result r = RunCli({"unpack", "-o", out / "o", in / "cat.zmf"});
    EXPECT_EQ(r.code, c.code) << c.names.back() << ": " << r.err;
    const auto written = std::distance(test::fs::directory_iterator(out / "o"), test::fs::directory_iterator());
    EXPECT_EQ(written, c.code == 0 ? long(c.names.size()) : 0L) << c.names.back();
  }
  EXPECT_FALSE(test::fs::exists(in / "evil.zmx"));
  EXPECT_FALSE(test::fs::exists(out / "evil.zmx"));
}

}  // namespace
}  // namespace zmx::cli
