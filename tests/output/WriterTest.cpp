#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "base/FakeServices.h"
#include "tests/lens/LensTestUtil.h"
#include "tests/output/ModelCheck.h"
#include "base/PathUtil.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/SafeFile.h"

namespace zmx {
namespace {

// ReplaceTarget's status, its reason in *why.
int Replace(const std::string& path, const std::string& bytes, std::string* why = nullptr) {
  const TResult r = ReplaceTarget(path, bytes);
  if (why) *why = r.detail;
  return r.status;
}

// Byte-for-byte comparison that names the first differing offset.
void ExpectSameBytes(const std::string& got, const std::string& goldenName) {
  std::string want = test::ReadBytes(test::DataPath("golden/" + goldenName));
  ASSERT_FALSE(want.empty()) << goldenName;
  size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
  EXPECT_TRUE(k == got.size() && k == want.size())
      << goldenName << ": first difference at offset " << k << " (sizes " << got.size() << " and " << want.size()
      << "), got \"" << got.substr(k, 40) << "\", want \"" << want.substr(k, 40) << "\"";
}

class Writers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));
  }
  void TearDown() override { ResetProcessState(); }
  const TZmxSystem& Read(const std::string& fixture) {
    ReleaseSystems();
    EXPECT_EQ(ReadZmxFile(test::DataPath(fixture), ""), 1) << fixture;
    return *ZmxSystems;
  }
  test::TempDir dir;
};

TEST_F(Writers, GoldenFiles) {
  const TZmxSystem& singlet = Read("Singlet.zmx");
  ASSERT_EQ(SaveLnz(singlet, dir / "Singlet.LNZ"), 1);
  ExpectSameBytes(test::ReadBytes(dir / "Singlet.LNZ"), "Singlet.LNZ");
  ASSERT_EQ(SaveGroup(singlet, dir / "Singlet.VSG"), 1);
  ExpectSameBytes(test::ReadBytes(dir / "Singlet.VSG"), "Singlet.VSG");
  // A model glass lens (paraboloid front, conic back, cone), a mirror and a BLACK body.
  const TZmxSystem& mixed = Read("Mixed.zmx");
  ASSERT_EQ(SaveLnz(mixed, dir / "Mixed.LNZ"), 3);
  ExpectSameBytes(test::ReadBytes(dir / "Mixed.LNZ"), "Mixed.LNZ");
}

TEST_F(Writers, ModelsAreWellFormed) {
  // Mixed.zmx: two wavelengths, three bodies (a model glass lens, a mirror, a BLACK body).
  const TZmxSystem& mixed = Read("Mixed.zmx");
  EXPECT_EQ(test::CheckModelText(BuildLnz(mixed, "Mixed"), false, 2, 3), "");
  EXPECT_EQ(test::CheckModelText(BuildGroup(mixed, "Mixed"), true, 2, 3), "");
  // The checker itself sees a lost line, a lost index and an open parenthesis.
  std::string lnz = BuildLnz(mixed, "Mixed");
  std::string noLine = lnz;
  noLine.erase(noLine.find("\r\n    nil\r\n"), 9);
  EXPECT_NE(test::CheckModelText(noLine, false, 2, 3), "");
  EXPECT_NE(test::CheckModelText(lnz, false, 3, 3), "");
  EXPECT_NE(test::CheckModelText("(" + lnz, false, 2, 3), "");
  std::string inf = lnz;
  inf.replace(inf.find(" 1.0 1.0)"), 4, " INF");
  EXPECT_NE(test::CheckModelText(inf, false, 2, 3), "");
  // ... and a number that reads back beyond the range, beside the largest that does not.
  for (const char* edge : {" 1.79769313486232E+308", " -1.79769313486232E+308"}) {
    std::string big = lnz;
    big.replace(big.find(" 1.0 1.0)"), 4, edge);
    EXPECT_NE(test::CheckModelText(big, false, 2, 3), "") << edge;
  }
  std::string largest = lnz;
  largest.replace(largest.find(" 1.0 1.0)"), 8, " 1.79769313486231E+308 4.94065645841247E-324");
  EXPECT_EQ(test::CheckModelText(largest, false, 2, 3), "");
}

TEST_F(Writers, ANumberThatIsNotFiniteIsRefusedNamingItsBody) {
  // Systems no reader would keep, built by hand: each writer refuses the
  // first number it would write as INF or NAN, naming its body, and writes
  // nothing.
  const double inf = HUGE_VAL;
  const struct {
    const char* what;
    int body;  // 1: the lens (surfaces 1 and 2), 2: the mirror (surface 3)
    std::function<void(TZmxTelo&)> spoil;
    bool folded;
    const char* why;
  } cases[] = {
      {"front diameter", 2, [](TZmxTelo& b) { b.FSemi1 = 1e308; }, false, "its front diameter"},
      {"back diameter", 1, [](TZmxTelo& b) { b.FSemi2 = 9e307; }, false, "its back diameter"},
      {"length", 2, [&](TZmxTelo& b) { b.FThickness = -inf; }, false, "its length"},
      {"position", 2, [&](TZmxTelo& b) { b.FZ = inf; }, false, "its position"},
      {"position when folded", 2, [&](TZmxTelo& b) { b.FPosition[0] = -inf; }, true, "its position"},
      {"direction when folded", 2, [](TZmxTelo& b) { b.FDirection = {std::nan(""), 0, 1}; }, true, "its direction"},
      {"front conic constant", 1, [&](TZmxTelo& b) { b.FConic1 = inf; }, false, "its front conic constant"},
      {"back conic constant", 1, [&](TZmxTelo& b) { b.FConic2 = -inf; }, false, "its back conic constant"},
      {"the last index", 2, [&](TZmxTelo& b) { b.FIndices->entries.back().Value = inf; }, false, "its index at Blue"},
      {"the first index", 1, [&](TZmxTelo& b) { b.FIndices->entries[0].Value = std::nan(""); }, false, "its index at Red"},
  };
  for (const auto& c : cases) {
    for (bool group : {false, true}) {
      Read("Mixed.zmx");
      ZmxSystems->FFolded = c.folded;
      TZmxTelo* b = c.body == 1 ? ZmxSystems->FBodies : ZmxSystems->FBodies->FNext;
      c.spoil(*b);
      std::string why;
      const std::string target = dir / (group ? "M.VSG" : "M.LNZ");
      EXPECT_EQ(group ? SaveGroup(*ZmxSystems, target, &why) : SaveLnz(*ZmxSystems, target, &why), -10) << c.what;
      EXPECT_EQ(why, "body " + std::to_string(c.body) + " (surface " + std::to_string(c.body == 1 ? 1 : 3) + "): " + c.why +
                         " is not a finite number")
          << c.what << group;
      EXPECT_FALSE(test::fs::exists(target)) << c.what;
    }
  }
  // Two bodies spoiled: the first is named.
  Read("Mixed.zmx");
  ZmxSystems->FBodies->FSemi1 = 1e308;
  ZmxSystems->FBodies->FNext->FNext->FSemi1 = 1e308;
  std::string why;
  EXPECT_EQ(SaveLnz(*ZmxSystems, dir / "M.LNZ", &why), -10);
  EXPECT_EQ(why, "body 1 (surface 1): its front diameter is not a finite number");
  // What is not written is no fault: a mirror's back face is a plane.
  Read("Mixed.zmx");
  ZmxSystems->FBodies->FNext->FConic2 = inf;
  EXPECT_EQ(SaveLnz(*ZmxSystems, dir / "M.LNZ"), 3);
  // At the edge of the range: a finite diameter that 15 digits round up to
  // 1.79769313486232E+308 (no number when read) is refused in both formats;
  // the one below it is written as itself.
  for (bool group : {false, true}) {
    const std::string target = dir / (group ? "M.VSG" : "M.LNZ");
    test::fs::remove(target);
    Read("Mixed.zmx");
    ZmxSystems->FBodies->FSemi1 = std::numeric_limits<double>::max() / 2;
    EXPECT_EQ(group ? SaveGroup(*ZmxSystems, target, &why) : SaveLnz(*ZmxSystems, target, &why), -10);
    EXPECT_EQ(why, "body 1 (surface 1): its front diameter is not a finite number");
    EXPECT_FALSE(test::fs::exists(target));
    Read("Mixed.zmx");
    ZmxSystems->FBodies->FSemi1 = 1.797693134862315e308 / 2;
    EXPECT_EQ(group ? SaveGroup(*ZmxSystems, target) : SaveLnz(*ZmxSystems, target), 3);
    EXPECT_NE(test::ReadBytes(target).find(" 1.79769313486231E+308\r\n"), std::string::npos);
  }
}

TEST(SurfaceLines, EveryCaseWithBothSignRules) {
  struct Case {
    double c, k;
    bool front;
    const char* lnz;
    const char* vsgSecond;  // the .VSG conic case halves its second line
  };
  const Case cases[] = {
      {0, 0, true, "    0.0\r\n    nil\r\n    0.0\r\n    nil\r\n", nullptr},
      {0, -1, true, "    0.0\r\n    nil\r\n    0.0\r\n    nil\r\n", nullptr},
      {0, -2, false, "    0.0\r\n    nil\r\n    0.0\r\n    nil\r\n", nullptr},
      {0.02, 0, true, "    50.0000000000000  \r\n    nil\r\n    1\r\n    nil\r\n", nullptr},
      {0.02, 0, false, "    50.0000000000000  \r\n    nil\r\n    -1\r\n    nil\r\n", nullptr},
      {-0.02, 0, true, "    50.0000000000000  \r\n    nil\r\n    -1\r\n    nil\r\n", nullptr},
      {-0.02, 0, false, "    50.0000000000000  \r\n    nil\r\n    1\r\n    nil\r\n", nullptr},
      {0.01, -1, true, "    100.000000000000  \r\n    50.0000000000000  \r\n    1\r\n    nil\r\n", nullptr},
      {0.01, -1, false, "    100.000000000000  \r\n    50.0000000000000  \r\n    -1\r\n    nil\r\n", nullptr},
      {0.02, -2, true, "    nil\r\n    50.0000000000000  \r\n    1\r\n    -1.00000000000000 \r\n", "25.0000000000000  "},
      {-0.02, 0.5, false, "    nil\r\n    50.0000000000000  \r\n    1\r\n    1.50000000000000  \r\n", "25.0000000000000  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurfaceLines(c.c, c.k, c.front, {"    ", 1}), c.lnz) << c.c << " " << c.k;
    std::string vsg = SurfaceLines(c.c, c.k, c.front, {"     ", 0.5});
    if (c.vsgSecond) {
      EXPECT_EQ(vsg.substr(vsg.find('\n') + 6, 18), c.vsgSecond);
    }
  }
}

// A system built by hand: bodies with chosen materials.
struct HandSystem {
  TZmxSystem sys{nullptr};
  std::vector<std::unique_ptr<TMaterial>> materials;
  HandSystem() {
    sys.FWaves = MakeWaveTable(1);
    sys.FWaves->entries[0].Value = 0.55;
  }
  void Body(const std::string& glassName, double index) {
    double c = index * index;
    materials.push_back(std::make_unique<TMaterial>(glassName, 1, nullptr, &c, 1, 0.35, 0.75));
    auto* b = new TZmxTelo(nullptr, sys.FBodies, nullptr, nullptr);
    if (!sys.FBodies) sys.FBodies = b;
    b->FDir = 1;
    b->FKind = 0;
    b->FSemi1 = b->FSemi2 = 5;
    b->FMaterialName = glassName;
    b->FMaterial = materials.back().get();
    b->FIndices = MakeMaterialIndexTable(b->FMaterial, sys.FWaves.get());
  }
};

TEST(GlassRows, OneRowPerNameAsWritten) {
  HandSystem h;
  h.Body("N-BK7", 1.5);
  h.Body("N-BK7", 1.6);  // the first body's values stand
  h.Body("n-bk7", 1.7);  // differs in case: a row of its own
  h.Body("MODEL", 1.8);  // reserved names get no row
  h.Body("My\"Glass\\", 1.9);
  EXPECT_EQ(GlassRows(h.sys, "   ("),
            "   (\"N-BK7\" 1.50000000000000  )\r\n   (\"n-bk7\" 1.70000000000000  )\r\n"
            "   (\"My\\\"Glass\\\\\" 1.90000000000000  )\r\n");
  // The quote in the glass name cannot end the LISP string.
  std::string lnz = BuildLnz(h.sys, "B");
  EXPECT_NE(lnz.find("(\"Zmx_B_N5_My\\\"Glass\\\\\"\r\n"), std::string::npos);
  EXPECT_NE(lnz.find("\"Zmx_B_N1_N-BK7\" \"Zmx_B_N2_N-BK7\""), std::string::npos);
}

TEST(BaseNames, CutAndConverted) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/my lens.LNZ", "my"},  {"-x.LNZ", ""},           {"C:\\a.b\\Lens.LNZ", "Lens"},
      {"/o/a.b.c.VSG", "a"},       {"Lens~1~Double_Gauss_50.LNZ", "Lens~1~Double_Gauss_50"},
      {"/o/Линза.LNZ", "\xCB\xE8\xED\xE7\xE0"}, {"/o/a\xE2\x82\xACz.LNZ", "a\x88z"}, {"/o/x\xF0\x9F\x98\x80.LNZ", "x_"},
  };
  for (auto [path, base] : cases) EXPECT_EQ(BaseName(path), base) << path;
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quoted("N-BK7"), "\"N-BK7\"");
}

class SafeReplace : public Writers {};

TEST_F(SafeReplace, ReadOnlyTargetIsReplaced) {
  const TZmxSystem& s = Read("Singlet.zmx");
  std::string target = dir / "Singlet.LNZ";
  test::WriteBytes(target, "old");
  test::MakeReadOnly(target);
  ASSERT_EQ(SaveLnz(s, target), 1);
  ExpectSameBytes(test::ReadBytes(target), "Singlet.LNZ");
  EXPECT_EQ(Sys().FindFiles(dir.path(), "*").size(), 1u);  // no temporary file left
}

TEST_F(SafeReplace, FailuresKeepTheOldFileAndLeaveNoPartialFile) {
  const TZmxSystem& s = Read("Singlet.zmx");
  std::string target = dir / "Singlet.LNZ";
  struct Failure {
    const char* what;
    std::function<void(FakeServices&)> arm;
  };
  const Failure failures[] = {
      {"creation", [](FakeServices& f) { f.failing.insert("WriteNewFile"); }},
      {"write (full disk)", [](FakeServices& f) { f.writeLimit = 100; }},
      {"flush", [](FakeServices& f) { f.failing.insert("FlushFile"); }},
      {"rename", [](FakeServices& f) { f.failing.insert("RenameFile"); }},
  };
  for (const Failure& f : failures) {
    test::WriteBytes(target, "old model");
    FakeServices fake;
    f.arm(fake);
    {
      ScopedServices use(fake);
      EXPECT_EQ(SaveLnz(s, target), -1) << f.what;
      EXPECT_EQ(SaveGroup(s, target), -1) << f.what;
    }
    EXPECT_EQ(test::ReadBytes(target), "old model") << f.what;
    EXPECT_EQ(Sys().FindFiles(dir.path(), "*").size(), 1u) << f.what;
  }
}

// The first temporary name this process would take.
std::string FirstTemporary(const test::TempDir& dir) {
  return dir / (std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-0");
}

TEST_F(SafeReplace, TemporaryNameTakenByAnotherRunIsLeftAlone) {
  const TZmxSystem& s = Read("Singlet.zmx");
  test::WriteBytes(FirstTemporary(dir), "another run's model, half written");
  ASSERT_EQ(SaveLnz(s, dir / "Singlet.LNZ"), 1);
  ExpectSameBytes(test::ReadBytes(dir / "Singlet.LNZ"), "Singlet.LNZ");
  EXPECT_EQ(test::ReadBytes(FirstTemporary(dir)), "another run's model, half written");
}

TEST_F(SafeReplace, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "making a symbolic link needs a privilege on Windows";
#else
  const TZmxSystem& s = Read("Singlet.zmx");
  test::TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  ASSERT_EQ(symlink(victim.c_str(), FirstTemporary(dir).c_str()), 0);
  ASSERT_EQ(SaveLnz(s, dir / "Singlet.LNZ"), 1);
  EXPECT_FALSE(test::fs::exists(victim));
  ExpectSameBytes(test::ReadBytes(dir / "Singlet.LNZ"), "Singlet.LNZ");
#endif
}

TEST_F(SafeReplace, LongTargetNamesNeedNoLongerTemporaryName) {
  const TZmxSystem& s = Read("Singlet.zmx");
  const std::string target = dir / (std::string(250, 'L') + ".LNZ");  // 254 bytes, the file system allows 255
  std::string why;
  ASSERT_EQ(Replace(target, BuildLnz(s, "L"), &why), 0) << why;
  EXPECT_EQ(Sys().FindFiles(dir.path() + "/", "*").size(), 1u);
  const std::string tooLong = dir / (std::string(300, 'L') + ".LNZ");
  EXPECT_EQ(Replace(tooLong, "x", &why), -1);
  EXPECT_EQ(why, "its name is longer than 255 bytes");
}

TEST_F(SafeReplace, FailedRenameLeavesAReadOnlyModelReadOnly) {
  const TZmxSystem& s = Read("Singlet.zmx");
  const std::string target = dir / "Singlet.LNZ";
  test::WriteBytes(target, "old model");
  test::MakeReadOnly(target);
  FakeServices fake;
  fake.failing.insert("RenameFile");
  {
    ScopedServices use(fake);
    EXPECT_EQ(SaveLnz(s, target), -1);
  }
  const auto perms = test::fs::status(target).permissions();
  EXPECT_EQ(perms & (test::fs::perms::owner_write | test::fs::perms::group_write | test::fs::perms::others_write),
            test::fs::perms::none);
  EXPECT_EQ(test::ReadBytes(target), "old model");
  EXPECT_EQ(Sys().FindFiles(dir.path() + "/", "*").size(), 1u);
}

// A temporary goes when it is older than a minute and its writer (the
// process its name names) is gone; a live run's, however old, stays.
TEST_F(SafeReplace, StaleTemporariesOfKilledRunsAreRemoved) {
  const std::string gone = "1073741823";  // beyond any process id of either system
  const std::string live = std::to_string(CurrentProcessId());
  auto temporary = [&](const std::string& pid, bool old) {
    const std::string path = dir / (kTemporaryPrefix + pid + "-0");
    test::WriteBytes(path, "x");
    if (old) test::fs::last_write_time(path, test::fs::file_time_type::clock::now() - std::chrono::minutes(2));
    return path;
  };
  const std::string stale = temporary(gone, true), fresh = temporary("1073741822", false),
                    waiting = temporary(live, true), noWriter = temporary("x", true);
  test::WriteBytes(dir / "old.LNZ", "a model");
  test::fs::last_write_time(dir / "old.LNZ", test::fs::file_time_type::clock::now() - std::chrono::minutes(2));
  EXPECT_EQ(RemoveStaleTemporaries(dir.path() + "/"), 2);
  EXPECT_FALSE(test::fs::exists(stale));
  EXPECT_FALSE(test::fs::exists(noWriter));
  EXPECT_TRUE(test::fs::exists(fresh));
  EXPECT_TRUE(test::fs::exists(waiting));
  EXPECT_TRUE(test::fs::exists(dir / "old.LNZ"));
  // A worker of this run that ended: its temporaries go at once, another's stay.
  EXPECT_EQ(RemoveTemporariesOf(dir.path() + "/", 1073741822), 1);
  EXPECT_EQ(RemoveTemporariesOf(dir.path() + "/", 107374182), 0);
  EXPECT_FALSE(test::fs::exists(fresh));
  EXPECT_TRUE(test::fs::exists(waiting));
}

// The temporaries left in a folder.
std::vector<std::string> Temporaries(const test::TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& e : test::fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind(kTemporaryPrefix, 0) == 0) found.push_back(e.path().string());
  return found;
}

TEST_F(SafeReplace, AnInterruptAtAnyMomentOfTheWriteLeavesNoTemporary) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fork or signals; its console handler removes the files instead";
#else
  // A child replaces models of 8 MiB again and again (each write and flush
  // takes a while) until a signal comes after a random pause: in the
  // creation, the write, the flush or the rename, the temporary goes.
  const std::string big(8 << 20, 'x');
  std::mt19937 random(20261225);
  for (int k = 0; k < 24; ++k) {
    const int sig = k % 2 ? SIGINT : SIGTERM;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) Replace(dir / ("M" + std::to_string(i % 3) + ".LNZ"), big);
    }
    usleep(useconds_t(random() % 60000));
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << k;
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>()) << k;
    for (int i = 0; i < 3; ++i) {
      const std::string m = dir / ("M" + std::to_string(i) + ".LNZ");
      if (test::fs::exists(m)) {
        EXPECT_EQ(test::fs::file_size(m), big.size()) << m;  // whole, never cut
      }
    }
  }
#endif
}

TEST_F(SafeReplace, AFileSizeLimitFailsThatWriteAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows";
#else
  // Under a limit of 4096 bytes a model of 4097 fails as a full disk would,
  // and the run goes on: one of 4096 is written.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const int over = Replace(dir / "over.LNZ", std::string(4097, 'o'), &why);
    const int at = Replace(dir / "at.LNZ", std::string(4096, 'a'));
    test::WriteBytes(dir / "why", why);
    _exit(over == -1 && at == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadBytes(dir / "why"), std::strerror(EFBIG));
  EXPECT_FALSE(test::fs::exists(dir / "over.LNZ"));
  EXPECT_EQ(test::fs::file_size(dir / "at.LNZ"), 4096u);
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>());
#endif
}

// Another process holding the target (Windows, or Wine, while concurrent
// runs replace one model) makes the rename busy: tried again after short
// pauses, then told.
TEST_F(SafeReplace, ABusyRenameIsTriedAgainAFewTimes) {
  const std::string target = dir / "M.LNZ";
  for (int busy : {kRenameRetries, kRenameRetries + 1}) {
    test::WriteBytes(target, "old model");
    FakeServices fake;
    fake.renamesBusy = busy;
    std::string why;
    int r;
    {
      ScopedServices use(fake);
      r = Replace(target, "new model", &why);
    }
    std::vector<std::string> pauses;
    for (const std::string& c : fake.calls)
      if (c.rfind("Pause", 0) == 0) pauses.push_back(c);
    EXPECT_EQ(pauses.size(), size_t(kRenameRetries)) << busy;
    EXPECT_EQ(pauses.front(), "Pause 20");
    EXPECT_EQ(pauses[1], "Pause 40");
    EXPECT_EQ(pauses.back(), "Pause 100");  // the pauses grow, to at most 100 ms
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>()) << busy;
    if (busy == kRenameRetries) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(test::ReadBytes(target), "new model");
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(why, "it cannot be replaced: The process cannot access the file because it is being used by another process");
      EXPECT_EQ(test::ReadBytes(target), "old model");
    }
  }
}

#ifdef _WIN32
// On Windows a model another program has open cannot be renamed over: the
// replace waits a little for it, and says so when it is held for good.
TEST_F(SafeReplace, ATargetAnotherProgramHoldsIsReplacedOnceItLetsGo) {
  const std::string target = dir / "M.LNZ";
  test::WriteBytes(target, "old");
  const std::wstring w(target.begin(), target.end());
  auto hold = [&] {
    return CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE h = hold();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::thread letGo([h] {
    Sleep(150);
    CloseHandle(h);
  });
  std::string why;
  EXPECT_EQ(Replace(target, "new", &why), 0) << why;
  letGo.join();
  EXPECT_EQ(test::ReadBytes(target), "new");
  h = hold();
  EXPECT_EQ(Replace(target, "newer", &why), -1);
  CloseHandle(h);
  EXPECT_EQ(why.rfind("it cannot be replaced: ", 0), 0u) << why;
  EXPECT_EQ(test::ReadBytes(target), "new");
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>());
}
#endif

// The order that keeps every target whole old or whole new after a power
// cut: every temporary flushed (the file systems at once first, where the
// system can, then each file for its own failure), then renamed, then the
// file systems synced once, else each folder once.
TEST_F(SafeReplace, AGroupIsFlushedThenRenamedThenEachFolderSyncedOnce) {
  test::fs::create_directory(dir / "a");
  test::fs::create_directory(dir / "b");
  const std::vector<std::string> targets = {dir / "a/1.LNZ", dir / "b/2.LNZ", dir / "a/3.LNZ", dir / "a/4.LNZ",
                                            dir / "b/5.LNZ"};
#ifdef __linux__
  const bool fileSystems = true;  // syncfs
#else
  const bool fileSystems = false;
#endif
  for (bool refused : {false, true}) {  // the file system's sync refused: each folder synced
    for (const std::string& t : targets) test::WriteBytes(t, "old");
    FakeServices fake;
    fake.failingCall["FlushFile"] = 3;  // the third model's flush fails, beside ones that work
    if (refused) fake.failing.insert("SyncFileSystems");
    std::vector<TReplaceGroup::TOutcome> done;
    {
      ScopedServices use(fake);
      TReplaceGroup group;
      std::string why;
      for (const std::string& t : targets) ASSERT_TRUE(group.Add(t, "new " + t, &why)) << why;
      EXPECT_EQ(group.Size(), 5u);
      done = group.Commit();
      EXPECT_EQ(group.Size(), 0u);
    }
    ASSERT_EQ(done.size(), 5u);
    for (size_t i = 0; i < targets.size(); ++i) {
      EXPECT_EQ(done[i].path, targets[i]);
      EXPECT_EQ(done[i].replaced, i != 2) << i;
      EXPECT_EQ(test::ReadBytes(targets[i]), i != 2 ? "new " + targets[i] : "old") << i;
    }
    EXPECT_EQ(done[2].why, "Input/output error");
    std::vector<std::string> ops, syncs;
    for (const std::string& c : fake.calls) {
      const std::string op = c.substr(0, c.find(' '));
      if (op == "FlushFile" || op == "RenameFile" || op == "SyncFolder" || op == "SyncFileSystems") ops.push_back(op);
      if (op == "SyncFolder" || op == "SyncFileSystems") syncs.push_back(c);
    }
    std::vector<std::string> expected = {"SyncFileSystems", "FlushFile",  "FlushFile",  "FlushFile",  "FlushFile",
                                         "FlushFile",       "RenameFile", "RenameFile", "RenameFile", "RenameFile",
                                         "SyncFileSystems"};
    std::vector<std::string> expectedSyncs = {"SyncFileSystems " + dir / "a/" + " " + dir / "b/",
                                              "SyncFileSystems " + dir / "a/" + " " + dir / "b/"};
    if (refused || !fileSystems) {
      for (const char* f : {"a/", "b/"}) expected.push_back("SyncFolder"), expectedSyncs.push_back("SyncFolder " + dir / f);
    }
    EXPECT_EQ(ops, expected) << refused;
    EXPECT_EQ(syncs, expectedSyncs) << refused;
    // A file's flush is told that its file system was synced only when it was.
    EXPECT_EQ(fake.flushesSynced, std::vector<bool>(5, fileSystems && !refused)) << refused;
    for (const char* f : {"a", "b"}) {
      for (const auto& e : test::fs::directory_iterator(dir / f))
        EXPECT_NE(e.path().filename().string().rfind(kTemporaryPrefix, 0), 0u) << e.path();
    }
  }
}

// The ops of a fake's log, and how often one came.
std::vector<std::string> Ops(const FakeServices& fake) {
  std::vector<std::string> ops;
  for (const std::string& c : fake.calls) ops.push_back(c.substr(0, c.find(' ')));
  return ops;
}

// Who watches a run learns what is to be renamed where once every temporary
// is flushed and before the first rename; a folder that cannot be synced
// after the renames is told on each model in it, the others not.
TEST_F(SafeReplace, PlacingsAreToldBeforeTheRenamesAndAFailedSyncOnEachModel) {
  test::fs::create_directories(dir / "a");
  test::fs::create_directories(dir / "b");
  const std::vector<std::string> targets = {dir / "a/1.LNZ", dir / "b/2.LNZ", dir / "a/3.LNZ"};
  for (bool syncFails : {false, true}) {
    FakeServices fake;
    fake.failingCall["FlushFile"] = 2;
    fake.failing.insert("SyncFileSystems");
    if (syncFails) fake.failingCall["SyncFolder"] = 1;  // the first folder synced: a/
    std::vector<TReplaceGroup::TOutcome> done;
    std::vector<TReplaceGroup::TPlacing> told;
    {
      ScopedServices use(fake);
      TReplaceGroup group;
      std::string why;
      for (const std::string& t : targets) ASSERT_TRUE(group.Add(t, "new", &why)) << why;
      done = group.Commit([&](const std::vector<TReplaceGroup::TPlacing>& p) {
        told = p;
        fake.calls.push_back("Placing");
        for (const auto& each : p) EXPECT_TRUE(test::fs::exists(each.tmp)) << each.tmp;
      });
    }
    ASSERT_EQ(told.size(), 2u);  // not the one whose flush failed
    EXPECT_EQ(told[0].path, targets[0]);
    EXPECT_EQ(told[1].path, targets[2]);
    std::vector<std::string> ops = Ops(fake);
    const auto placing = std::find(ops.begin(), ops.end(), "Placing");
    EXPECT_EQ(std::find(ops.begin(), placing, "RenameFile"), placing);
    EXPECT_EQ(std::count(placing, ops.end(), "FlushFile"), 0);
    EXPECT_EQ(std::count(placing, ops.end(), "RenameFile"), 2);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_TRUE(done[0].replaced);
    EXPECT_FALSE(done[1].replaced);
    EXPECT_FALSE(done[1].unsynced);
    EXPECT_EQ(done[0].unsynced, syncFails);
    EXPECT_EQ(done[2].unsynced, syncFails);
    if (syncFails) {
      EXPECT_EQ(done[0].why, "its folder could not be synced to the disk, so the new file may not outlast a power cut");
    }
  }
}

// A single replace syncs its file system (or folder) after the rename;
// nothing renamed, nothing synced after the flush.
TEST_F(SafeReplace, OneReplaceSyncsItsFolderAfterTheRename) {
  const std::string target = dir / "M.LNZ";
  for (bool renameFails : {false, true}) {
    FakeServices fake;
    if (renameFails) fake.failing.insert("RenameFile");
    {
      ScopedServices use(fake);
      EXPECT_EQ(Replace(target, "model"), renameFails ? -1 : 0);
    }
    std::vector<std::string> ops;
    for (const std::string& c : fake.calls) ops.push_back(c.substr(0, c.find(' ')));
    if (!renameFails) {
#ifdef __linux__
      const std::vector<std::string> tail = {"FlushFile", "RenameFile", "ReleaseTemporary", "SyncFileSystems"};
      EXPECT_EQ(fake.calls.back(), "SyncFileSystems " + dir.path() + "/");
#else  // without syncfs, the folder alone
      const std::vector<std::string> tail = {"RenameFile", "ReleaseTemporary", "SyncFileSystems", "SyncFolder"};
      EXPECT_EQ(fake.calls.back(), "SyncFolder " + dir.path() + "/");
#endif
      ASSERT_GE(ops.size(), 4u);
      EXPECT_EQ(std::vector<std::string>(ops.end() - 4, ops.end()), tail);
    } else {
      EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFolder"), 0);
      EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFileSystems"), 1);  // before the flush alone
    }
  }
}

TEST_F(SafeReplace, FolderTargetsAndEmptySystems) {
  const TZmxSystem& s = Read("Singlet.zmx");
  test::fs::create_directory(dir / "X.LNZ");
  EXPECT_EQ(SaveLnz(s, dir / "X.LNZ"), -1);
  EXPECT_EQ(SaveGroup(s, dir / "X.LNZ"), -1);
  EXPECT_TRUE(test::fs::is_directory(dir / "X.LNZ"));
  EXPECT_EQ(SaveLnz(s, dir / "missing/X.LNZ"), -1);
  TZmxSystem empty(nullptr);
  FakeServices fake;
  ScopedServices use(fake);
  EXPECT_EQ(SaveLnz(empty, dir / "E.LNZ"), -2);
  EXPECT_EQ(SaveGroup(empty, dir / "E.VSG"), -2);
  EXPECT_TRUE(fake.calls.empty());  // nothing on disk is touched
}


// A batch commits the models of many files at once: every temporary
// flushed before the first rename, and the folder synced once for them all;
// what became of each is reported after the commit, the file's counts last.
TEST_F(Writers, ABatchCommitsTheModelsOfManyFilesAtOnce) {
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(dir / "a.zmx", singlet);
  test::WriteBytes(dir / "b.zmf", singlet + test::ReadBytes(test::DataPath("Mixed.zmx")));
  test::WriteBytes(dir / "c.zmx", singlet);
  test::fs::create_directory(dir / "out");
  TWrittenNames names;
  TConvertOptions o;
  o.outFolder = dir / "out/";
  o.written = &names;
  FakeServices fake;
  fake.failingCall["FlushFile"] = 2;  // b's first model fails, beside ones that work
  std::vector<std::string> events;
  {
    ScopedServices use(fake);
    TConvertBatch batch(o);
    for (const char* f : {"a.zmx", "b.zmf", "c.zmx"})
      batch.Add(dir / f, [&](const TConvertEvent& e) {
        const std::string file(FileNameOf(e.file));
        if (e.kind == TConvertEvent::FileRead) events.push_back("read " + file);
        if (e.kind == TConvertEvent::SystemSaved)
          events.push_back("saved " + std::string(FileNameOf(e.target)) + " " + std::to_string(e.result.status));
        if (e.kind == TConvertEvent::FileDone)
          events.push_back("done " + file + " " + std::to_string(e.counts.written) + "/" +
                           std::to_string(e.counts.failed));
      });
    EXPECT_EQ(events, (std::vector<std::string>{"read a.zmx", "read b.zmf", "read c.zmx"}));
    batch.Commit();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"read a.zmx", "read b.zmf", "read c.zmx", "saved a.LNZ 1", "done a.zmx 1/0",
                                              "saved b~1~Singlet.LNZ -1", "saved b~2~Mixed.LNZ 3", "done b.zmf 1/1",
                                              "saved c.LNZ 1", "done c.zmx 1/0"}));
  const std::vector<std::string> ops = Ops(fake);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "FlushFile"), 4);
  // Once before the flushes and once after the renames; each folder only without syncfs.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFileSystems"), 2);
#ifdef __linux__
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFolder"), 0);
#else
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFolder"), 1);
#endif
  const auto lastFlush = std::find(ops.rbegin(), ops.rend(), "FlushFile").base() - 1;  // every flush before any rename
  EXPECT_LT(lastFlush - ops.begin(), std::find(ops.begin(), ops.end(), "RenameFile") - ops.begin());
  EXPECT_FALSE(test::fs::exists(dir / "out/b~1~Singlet.LNZ"));
  EXPECT_TRUE(test::fs::exists(dir / "out/b~2~Mixed.LNZ"));
  EXPECT_EQ(std::distance(test::fs::directory_iterator(dir / "out"), test::fs::directory_iterator()), 3);
}

// A group ends by its own clock: while the next file is still being read,
// the models that waited their time are renamed into place; the reports
// follow at the next commit, in order.
TEST_F(Writers, AGroupIsCommittedByItsClockWhileTheNextFileIsRead) {
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(dir / "a.zmx", singlet);
  test::WriteBytes(dir / "b.zmx", singlet);
  TConvertOptions o;
  FakeServices fake;
  bool placedDuringTheRead = false;
  std::vector<std::string> events;
  fake.onCall = [&](const std::string& op, const std::string& arg) {
    if (op != "ReadWholeFile" || arg != dir / "b.zmx") return;
    for (int k = 0; k < 200 && !test::fs::exists(dir / "a.LNZ"); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    placedDuringTheRead = test::fs::exists(dir / "a.LNZ");
  };
  {
    ScopedServices use(fake);
    TConvertBatch batch(o);
    batch.groupWait = std::chrono::milliseconds(50);
    auto record = [&](const TConvertEvent& e) {
      events.push_back(std::to_string(e.kind) + " " + std::string(FileNameOf(e.file)));
    };
    batch.Add(dir / "a.zmx", record);
    batch.Add(dir / "b.zmx", record);
    EXPECT_EQ(events, (std::vector<std::string>{"0 a.zmx", "0 b.zmx"}));
    batch.Commit();
    EXPECT_EQ(events, (std::vector<std::string>{"0 a.zmx", "0 b.zmx", "1 a.zmx", "2 a.zmx", "1 b.zmx", "2 b.zmx"}));
  }
  EXPECT_TRUE(placedDuringTheRead);
  EXPECT_TRUE(test::fs::exists(dir / "b.LNZ"));
}

// One input too large for the memory left is refused with words, and the
// files after it still convert.
TEST_F(Writers, AFileThatRunsOutOfMemoryIsRefusedAndTheBatchGoesOn) {
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(dir / "huge.zmf", singlet);
  test::WriteBytes(dir / "next.zmx", singlet);
  FakeServices fake;
  fake.outOfMemory.insert("ReadWholeFile");
  fake.outOfMemoryOn = "huge";
  TConvertOptions o;
  std::vector<TConvertResult> done;
  {
    ScopedServices use(fake);
    TConvertBatch batch(o);
    for (const char* f : {"huge.zmf", "next.zmx"})
      batch.Add(dir / f, [&](const TConvertEvent& e) {
        if (e.kind == TConvertEvent::FileDone) done.push_back(e.counts);
      });
    batch.Commit();
  }
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].read.status, -3);
  EXPECT_EQ(done[0].read.detail, "not enough memory to read it");
  EXPECT_EQ(done[1].read.status, 1);
  EXPECT_EQ(done[1].written, 1);
  EXPECT_TRUE(test::fs::exists(dir / "next.LNZ"));
}

// A file of more designs than a group holds commits along the way: 129
// designs are three groups (64, 64 and 1), each with its syncs.
TEST_F(Writers, AFileOfMoreDesignsThanAGroupHoldsCommitsAlongTheWay) {
  std::string many;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  const size_t designs = 2 * kGroupModels + 1;
  for (size_t k = 0; k < designs; ++k) many += singlet;
  test::WriteBytes(dir / "many.zmf", many);
  TConvertOptions o;
  FakeServices fake;
  TConvertResult r;
  {
    ScopedServices use(fake);
    r = ConvertLensFile(dir / "many.zmf", o);
  }
  EXPECT_EQ(r.written, int(designs));
  EXPECT_EQ(r.failed, 0);
  const std::vector<std::string> ops = Ops(fake);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFileSystems"), 6);
#ifndef __linux__
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFolder"), 3);
#endif
  // Each group's first sync before its flushes, its second after its renames.
  for (size_t k = 0, group = 0; k < ops.size(); ++k) {
    if (ops[k] != "SyncFileSystems") continue;
    if (group++ % 2 == 1) {
      EXPECT_EQ(ops[k - 1], "ReleaseTemporary") << k;
    } else {
      ASSERT_LT(k + 1, ops.size());
      EXPECT_EQ(ops[k + 1], "FlushFile") << k;
    }
  }
  EXPECT_TRUE(test::fs::exists(dir / ("many~" + std::to_string(designs) + "~Singlet.LNZ")));
}

// Files that give no model do not end a group before its models do: up to
// kGroupFiles files wait for one commit, the next file starts another.
TEST_F(Writers, FilesWithoutModelsWaitForOneCommit) {
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  for (size_t refused : {kGroupFiles - 2, kGroupFiles - 1}) {
    test::TempDir in;
    test::WriteBytes(in / "first.zmx", singlet);
    for (size_t k = 0; k < refused; ++k) test::WriteBytes(in / ("r" + std::to_string(k) + ".zmx"), "");
    test::WriteBytes(in / "last.zmx", singlet);
    TConvertOptions o;
    FakeServices fake;
    {
      ScopedServices use(fake);
      TConvertBatch batch(o);
      batch.Add(in / "first.zmx", nullptr);
      for (size_t k = 0; k < refused; ++k) batch.Add(in / ("r" + std::to_string(k) + ".zmx"), nullptr);
      batch.Add(in / "last.zmx", nullptr);
    }
    const std::vector<std::string> ops = Ops(fake);
    // Two syncs a group that holds models: one group of kGroupFiles files, two of one more.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "SyncFileSystems"), refused + 2 > kGroupFiles ? 4 : 2) << refused;
    EXPECT_TRUE(test::fs::exists(in / "first.LNZ"));
    EXPECT_TRUE(test::fs::exists(in / "last.LNZ"));
  }
}

TEST(OutputNames, Rule) {
  TZmxSystem a(nullptr);
  a.FName = "Double Gauss 50/2";
  TZmxSystem b(&a);
  b.FName = "Triplet, f 4";
  TZmxSystem c(&a);
  c.FName = "~Tilde. !";
  TZmxSystem d(&a);
  d.FName = "(none)";
  TZmxSystem e(&a);
  e.FName = "\xCB\xE8\xED\xE7\xE0";  // Windows-1251 from the lens file
  EXPECT_EQ(OutputName("/o/", "/in/Lens.zmx", a, false, 0, ".LNZ"), "/o/Lens.LNZ");
  EXPECT_EQ(OutputName("/o/", "/in/my lens.zmx", a, false, 0, ".LNZ"), "/o/my lens.LNZ");
  EXPECT_EQ(OutputName("/o/", "/in/Lens.zmf", a, true, 0, ".LNZ"), "/o/Lens~1~Double_Gauss_50.LNZ");
  EXPECT_EQ(OutputName("/o/", "/in/Lens.zmf", b, true, 1, ".LNZ"), "/o/Lens~2~Triplet__f_4.LNZ");
  EXPECT_EQ(OutputName("/o/", "/in/Lens.zmf", b, true, 0, ".VSG"), "/o/Lens~1~Triplet__f_4.VSG");
  EXPECT_EQ(OutputName("/o/", "/in/Lens.zmf", c, true, 2, ".LNZ"), "/o/Lens~3~Tilde.LNZ");
  EXPECT_EQ(OutputName("/o.d/", "/in/my lens.zmf", d, true, 0, ".LNZ"), "/o.d/my_lens~1.LNZ");
  EXPECT_EQ(OutputName("/o/", "/in/L.zmf", e, true, 0, ".LNZ"), "/o/L~1~Линза.LNZ");
  // The length limit counts the converted bytes.
  std::string folder = "/" + std::string(490, 'f') + "/";
  EXPECT_EQ(OutputName(folder, "L.zmf", e, true, 0, ".LNZ"), folder + "L~1~Линза.LNZ");
  std::string longer = "/" + std::string(495, 'f') + "/";
  EXPECT_EQ(OutputName(longer, "L.zmf", e, true, 0, ".LNZ"), longer + "L~1.LNZ");
  // A design NAME of 250 letters is cut so that the file name fits 255
  // bytes; a Cyrillic name (two UTF-8 bytes a letter) is never cut inside a letter.
  TZmxSystem f(&a), g(&a);
  f.FName = std::string(250, 'A');
  g.FName = std::string(200, '\xCB');  // "Л" 200 times
  const std::string fn = OutputName("/o/", "/in/Lens.zmf", f, true, 0, ".LNZ");
  EXPECT_EQ(fn, "/o/Lens~1~" + std::string(255 - 11, 'A') + ".LNZ");
  // "Lens5~1~" and ".LNZ" leave 243 bytes: 121 letters, not 121 and a half.
  const std::string gn = OutputName("/o/", "/in/Lens5.zmf", g, true, 0, ".LNZ");
  std::string cyr;
  for (int k = 0; k < 121; ++k) cyr += "Л";
  EXPECT_EQ(gn, "/o/Lens5~1~" + cyr + ".LNZ");
}

// One folder however it is spelled, and names as a case-insensitive file
// system compares them: no two models of a run get one file.
TEST(OutputNames, OneFolderSpelledManyWaysAndNamesOfOtherCase) {
  test::TempDir dir;
  test::fs::create_directories(dir / "out/sub");
  const std::string out = dir / "out";
  std::vector<std::string> spellings = {out + "/", out + "//", out + "/./", out + "/sub/../", dir.path() + "//out/"};
#ifdef _WIN32
  std::string back = out + "\\";
  for (char& c : back)
    if (c == '/') c = '\\';
  spellings.push_back(back);
  std::string drive = out + "/";
  drive[0] = char(std::islower(static_cast<unsigned char>(drive[0])) ? std::toupper(drive[0]) : std::tolower(drive[0]));
  spellings.push_back(drive);
#else
  test::fs::create_directory_symlink(out, dir / "link");
  spellings.push_back(dir / "link/");
#endif
  for (const std::string& folder : spellings) {
    TWrittenNames names;
    names.Add(out + "/Линза.LNZ");
    EXPECT_TRUE(names.Has(folder + "ЛИНЗА.lnz")) << folder;
    EXPECT_TRUE(names.Has(folder + "линза.LNZ")) << folder;
    EXPECT_FALSE(names.Has(folder + "Линза2.LNZ")) << folder;
    EXPECT_EQ(CollisionKey(folder, "in/Линза.zmx"), CollisionKey(out + "/", "b/ЛИНЗА.ZMF")) << folder;
  }
  TWrittenNames names;
  names.Add(out + "/ödem.LNZ");
  EXPECT_TRUE(names.Has(out + "/ÖDEM.LNZ"));
  EXPECT_FALSE(names.Has(out + "/sub/ödem.LNZ"));  // another folder
  // A folder not made yet (a dry run) is known by its path.
  EXPECT_EQ(CollisionKey(dir / "new/", "a.zmx"), CollisionKey(dir / "new/../new//", "A.zmx"));
  EXPECT_NE(CollisionKey(dir / "new/", "a.zmx"), CollisionKey(dir / "new2/", "a.zmx"));
}

// Lens files share a key exactly when their models' names can meet: the
// same stem as OutputName maps it, or one stem the other's and "~..."; no
// coarser, so that one project's files convert in parallel.
TEST(OutputNames, CollisionKeysAreTheNamesThatCanMeet) {
  const struct {
    const char* a;
    const char* b;
    bool meet;
  } cases[] = {
      {"Lens.zmx", "lens.ZMF", true},            // letter case, the extension
      {"Lens.zmx", "Lens~2.zmx", true},          // Lens.zmf's second design is Lens~2
      {"Lens.zmx", "Lens~1~Singlet.zmx", true},
      {"my lens.zmx", "my_lens.zmx", true},      // blanks, commas, semicolons and points become '_'
      {"a.b.zmx", "a_b.zmx", true},
      {"a;b.zmx", "a,b.zmx", true},
      {"Project_a.zmx", "Project_b.zmx", false},  // a '_' of the name is no number of the scheme
      {"Lens.zmx", "Lens2.zmx", false},
      {"Lens.zmx", "Lens_.zmx", false},
      {"Lens~.zmx", "Lens.zmx", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CollisionKey("/o/", c.a) == CollisionKey("/o/", c.b), c.meet) << c.a << " " << c.b;
  // Long stems that OutputName may cut to one name share a key.
  const std::string s200(200, 's');
  EXPECT_EQ(CollisionKey("/o/", s200 + "a.zmx"), CollisionKey("/o/", s200 + "b.zmx"));
  EXPECT_NE(CollisionKey("/o/", std::string(99, 's') + "a.zmx"), CollisionKey("/o/", std::string(99, 's') + "b.zmx"));
}

// Long lens file names: the stem gives way too, the number and the
// extension stay, so every name fits 255 bytes and a file's designs keep
// names of their own.
TEST(OutputNames, LongStemsAreCutAndTheNamesStayApart) {
  TZmxSystem a(nullptr);
  a.FName = "Doublet";
  const std::string s249(249, 's'), s250(250, 's'), s251(251, 's'), s255(255, 's');
  struct Case {
    std::string stem;
    bool several;
    int place;
    std::string want;  // the file name written
  } cases[] = {
      {s250 + ".zmf", true, 0, std::string(249, 's') + "~1.LNZ"},
      {s250 + ".zmf", true, 1, std::string(249, 's') + "~2.LNZ"},
      {s251 + ".zmf", true, 0, std::string(249, 's') + "~1.LNZ"},
      {s249 + ".zmf", true, 8, s249 + "~9.LNZ"},               // 255 bytes: fits
      {s249 + ".zmf", true, 9, std::string(248, 's') + "~10.LNZ"},
      {std::string(245, 's') + ".zmf", true, 0, std::string(245, 's') + "~1~Dou.LNZ"},  // the name goes first
      {s255, false, 0, std::string(251, 's') + ".LNZ"},        // no extension: 259 bytes cut to 255
      {std::string(251, 's') + ".zmx", false, 0, std::string(251, 's') + ".LNZ"},
      {std::string(252, 's') + ".zmx", false, 0, std::string(251, 's') + ".LNZ"},
  };
  for (const Case& c : cases) {
    const std::string got = OutputName("/o/", "/in/" + c.stem, a, c.several, c.place, ".LNZ");
    EXPECT_EQ(got, "/o/" + c.want) << c.stem.size() << " " << c.place;
    EXPECT_LE(got.size() - 3, kFileNameBytesMax);
  }
  // A Cyrillic stem of 130 letters (260 bytes) keeps whole letters: 125.
  std::string cyr;
  for (int k = 0; k < 130; ++k) cyr += "Л";
  EXPECT_EQ(OutputName("/o/", "/in/" + cyr + ".zmx", a, false, 0, ".LNZ"), "/o/" + cyr.substr(0, 250) + ".LNZ");
}

}  // namespace
}  // namespace zmx
