#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#ifndef _WIN32
#include <unistd.h>

#include "base/WineRegistry.h"
#endif

#include "base/CText.h"
#include "base/FakeServices.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "tests/TestUtil.h"

namespace zmx {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(SysServices, AttributesOfMissingFolderAndFile) {
  TempDir dir;
  auto& s = Sys();
  EXPECT_FALSE(s.FileAttributes(dir / "missing").has_value());
  ASSERT_TRUE(s.FileAttributes(dir.path()).has_value());
  // The mask keeps only the folder and volume bits, so others that may differ between file
  // systems, such as read-only or hidden, cannot upset the comparison.
  EXPECT_EQ(*s.FileAttributes(dir.path()) & kAttrNotFile, kAttrFolder);
  test::WriteBytes(dir / "f.txt", "x");
  test::WriteBytes(dir / ".hidden", "x");
  EXPECT_EQ(*s.FileAttributes(dir / "f.txt") & (kAttrNotFile | kAttrProtected), 0u);
#ifndef _WIN32
  EXPECT_TRUE(*s.FileAttributes(dir / ".hidden") & kAttrHidden);  // POSIX's own rule for hidden
#endif
  EXPECT_TRUE(FileExists(dir / "f.txt"));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir / "missing"));
}

// The steps build on each other: SetArchiveOnly clears the read-only bit, DeleteFile then frees
// the name, and only then can WriteNewFile create it, since that call makes new files and does not
// overwrite.
TEST(SysServices, ReadOnlyFileIsMadeWritableAndReplaced) {
  TempDir dir;
  auto& s = Sys();
  std::string f = dir / "ro.LNZ";
  test::WriteBytes(f, "old");
  test::MakeReadOnly(f);
  EXPECT_TRUE(*s.FileAttributes(f) & kAttrReadOnly);
  EXPECT_TRUE(s.SetArchiveOnly(f));
  EXPECT_FALSE(*s.FileAttributes(f) & kAttrReadOnly);
  EXPECT_TRUE(s.DeleteFile(f));
  EXPECT_EQ(s.WriteNewFile(f, "new\r\n", FlushMode::Now, nullptr), WriteStatus::Ok);
  s.ReleaseTemporary(f);
  EXPECT_EQ(test::ReadBytes(f), "new\r\n");
  EXPECT_FALSE(s.DeleteFile(dir.path()));  // folders are never deleted
}

TEST(SysServices, WholeFileRead) {
  TempDir dir;
  auto& s = Sys();
  std::string bytes = "keep";
  EXPECT_EQ(s.ReadWholeFile(dir / "missing", bytes), ReadStatus::CannotOpen);
  EXPECT_EQ(s.ReadWholeFile(dir.path(), bytes), ReadStatus::CannotOpen);
  test::WriteBytes(dir / "empty", "");
  EXPECT_EQ(s.ReadWholeFile(dir / "empty", bytes), ReadStatus::Empty);
  // The length is passed because the literal holds a NUL: 'a', 0, 'b', CR and LF make 5 bytes,
  // while construction from the bare literal would stop after 'a'. The same bytes must come back,
  // so neither the NUL nor the line end may be altered.
  test::WriteBytes(dir / "data", std::string("a\0b\r\n", 5));
  EXPECT_EQ(s.ReadWholeFile(dir / "data", bytes), ReadStatus::Ok);
  EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
}

TEST(SysServices, FolderSearchTellsAnUnreadableFolderFromAnEmptyOne) {
  TempDir dir;
  test::WriteBytes(dir / "file", "x");
  test::fs::create_directory(dir / "empty");
  // Old text is planted so that the next check shows a successful search resets the reason rather
  // than leaving it alone.
  std::string why = "left from before";
  EXPECT_TRUE(Sys().FindFiles(dir / "empty", "*", &why).empty());
  EXPECT_EQ(why, "");
  // Two entries: the plain file and the folder named empty, as a search lists folders too.
  EXPECT_EQ(Sys().FindFiles(dir.path(), "*", &why).size(), 2u);
  EXPECT_EQ(why, "");
  EXPECT_TRUE(Sys().FindFiles(dir / "missing", "*", &why).empty());
  EXPECT_NE(why, "");
  // The failed search just above left its reason here; without clearing it, the last check would
  // pass even if the next call set nothing.
  why.clear();
  EXPECT_TRUE(Sys().FindFiles(dir / "file", "*", &why).empty());  // a file is no folder to list
  EXPECT_NE(why, "");
}

#ifndef _WIN32
// A FIFO blocks a plain open until someone writes to it, a device may never
// end: readers get neither, and are told why, without waiting.
TEST(SysServices, OnlyRegularFilesAreOpenedToRead) {
  // Declared before everything else so that it covers each open of a FIFO below and is destroyed
  // last.
  test::HangGuard guard;
  TempDir dir;
  test::WriteBytes(dir / "lens.zmx", "VERS 1\r\n");
  test::MakeFifo(dir / "fifo.zmx");
  test::fs::create_directory(dir / "folder.zmx");
  // The target is never created, so this link leads nowhere. The next one leads to the FIFO and
  // must be judged by what it points at, not as a link.
  test::fs::create_symlink(dir / "gone", dir / "dangling.zmx");
  test::fs::create_symlink(dir / "fifo.zmx", dir / "link-to-fifo.zmx");
  // Each row is one path with the answers expected from three separate calls: the read itself, the
  // cause asked for afterwards, and the attributes.
  const struct {
    std::string path;
    ReadStatus read;
    const char* cause;       // ReadErrorCause
    uint32_t notFile;        // the attributes' folder and volume bits
  } cases[] = {
      {dir / "lens.zmx", ReadStatus::Ok, "it could not be read", 0},
      {dir / "fifo.zmx", ReadStatus::CannotOpen, "it is a FIFO (named pipe), not a file", kAttrVolume},
      {dir / "link-to-fifo.zmx", ReadStatus::CannotOpen, "it is a FIFO (named pipe), not a file", kAttrVolume},
      {"/dev/null", ReadStatus::CannotOpen, "it is a device, not a file", kAttrVolume},
      {dir / "folder.zmx", ReadStatus::CannotOpen, "it is a folder", kAttrFolder},
      {dir / "dangling.zmx", ReadStatus::CannotOpen, "no such file", 0},
      {dir / "missing.zmx", ReadStatus::CannotOpen, "no such file", 0},
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(Sys().ReadWholeFile(c.path, bytes), c.read) << c.path;
    // The cause is worked out from the path alone and does not know how the read went, so for the
    // readable lens it has only the general words "it could not be read".
    EXPECT_EQ(Sys().ReadErrorCause(c.path), c.cause) << c.path;
    auto attr = Sys().FileAttributes(c.path);
    // A missing path has no attributes at all, so the 0 in its row is then not compared.
    if (attr) {
      EXPECT_EQ(*attr & kAttrNotFile, c.notFile) << c.path;
    }
  }
  // The folder search says the same of each entry, a link to nothing included.
  std::map<std::string, uint32_t> listed;
  // Collecting into a map by name makes the comparison independent of the order of the search. The
  // link to nothing is listed with the volume bit, so a caller filtering on kAttrNotFile passes
  // over it.
  for (const DirEntry& e : Sys().FindFiles(dir.path(), "*")) listed[e.name] = e.attributes & kAttrNotFile;
  EXPECT_EQ(listed, (std::map<std::string, uint32_t>{{"dangling.zmx", kAttrVolume},
                                                      {"fifo.zmx", kAttrVolume},
                                                      {"folder.zmx", kAttrFolder},
                                                      {"lens.zmx", 0},
                                                      {"link-to-fifo.zmx", kAttrVolume}}));
}
#else
// A console or a pipe opens like a file on Windows, but reading it could
// wait for good: only a file on a disk is read.
TEST(SysServices, OnlyFilesOnADiskAreRead) {
  // NUL and CONIN$ are device names that Windows resolves in any folder, so no file needs to be
  // planted for them.
  std::string bytes;
  EXPECT_EQ(Sys().ReadWholeFile("NUL", bytes), ReadStatus::CannotOpen);
  EXPECT_EQ(Sys().ReadWholeFile("CONIN$", bytes), ReadStatus::CannotOpen);
  TempDir dir;
  test::WriteBytes(dir / "lens.zmx", "VERS 1\r\n");
  EXPECT_EQ(Sys().ReadWholeFile(dir / "lens.zmx", bytes), ReadStatus::Ok);
  EXPECT_EQ(Sys().ReadErrorCause(dir.path()), "it is a folder");
  EXPECT_EQ(Sys().ReadErrorCause(dir / "missing.zmx"), "no such file");
}
#endif

// Byte order puts '.' (0x2E) before capitals and capitals before small letters, so D.Agf (0x44)
// comes ahead of b.AGF (0x62) although the pattern itself ignores case. Dot files and folders are
// listed too; x.agf.bak is not, because the pattern must match to the end of the name.
TEST(SysServices, FolderSearchIgnoresCaseAndSortsByBytes) {
  TempDir dir;
  for (const char* n : {"b.AGF", "A.agf", "c.txt", "D.Agf", ".h.agf", "x.agf.bak"}) test::WriteBytes(dir / n, "x");
  fs::create_directory(dir / "sub.agf");
  std::vector<std::string> names;
  for (const auto& e : Sys().FindFiles(dir.path(), "*.agf")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".h.agf", "A.agf", "D.Agf", "b.AGF", "sub.agf"}));
  EXPECT_TRUE(Sys().FindFiles(dir / "missing", "*").empty());
  EXPECT_TRUE(WildcardMatchNoCase("OHARA.agf", "ohara.AGF"));
  // The question mark stands for exactly one character, here the 1.
  EXPECT_TRUE(WildcardMatchNoCase("a1.zmx", "a?.ZMX"));
  EXPECT_FALSE(WildcardMatchNoCase("a.zmxx", "*.zmx"));
}

// Both slashes count as separators on every platform. The folder keeps its last separator and the
// extension its dot, so joining the four parts gives the path back unchanged.
TEST(PathUtil, SplitAndJoinRoundTrip) {
  struct Case {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* ext;
  };
  // The extension starts at the last dot: a.b.c splits into a.b and .c. By the same rule .hidden
  // is all extension, with no name before it.
  const Case cases[] = {
      {"/home/u/Lens.zmx", "", "/home/u/", "Lens", ".zmx"},
      {"C:\\ZEMAX\\ZEMAX.EXE", "C:", "\\ZEMAX\\", "ZEMAX", ".EXE"},
      {"D:rel\\a.b.c", "D:", "rel\\", "a.b", ".c"},
      {"C:\\mixed/dir\\file", "C:", "\\mixed/dir\\", "file", ""},
      {"name", "", "", "name", ""},
      {"dir/.hidden", "", "dir/", "", ".hidden"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
    EXPECT_EQ(JoinPath(p), c.path);
  }
  EXPECT_EQ(FileNameOf("C:\\Glass\\ABC.AGF"), "ABC.AGF");
  // A drive's colon ends the path part even with no separator after it.
  EXPECT_EQ(FileNameOf("C:ABC"), "ABC");
  EXPECT_EQ(FolderOf("/a/b/c.zmx"), "/a/b/");
}

TEST(PathUtil, TrailingSeparator) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The path's own style decides what is added: a\b/c holds both kinds and gets a backslash,
  // although its last separator is a slash. A path that already ends in one, such as a\, stays as
  // it is.
  const Case cases[] = {{"", "/"}, {"a/b", "a/b/"}, {"a\\b/c", "a\\b/c\\"}, {"a\\", "a\\"}, {"C:\\x", "C:\\x\\"}};
  for (const Case& c : cases) {
    std::string p = c.in;
    AddTrailingSeparator(p, "/");
    EXPECT_EQ(p, c.out) << c.in;
  }
  // With no separator in the path to copy, the expected one is the platform's own, not the "/"
  // passed in.
  std::string plain = "x";
  AddTrailingSeparator(plain, "/");
  EXPECT_EQ(plain, std::string("x") + kNativeSeparator);
}

// The registry of a Wine prefix is the POSIX form of the registry; on
// Windows the registry itself is read (tests/startup/RegistryWin32Test.cpp).
TEST(SysServices, WinePrefixRegistryAndDrives) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefix's files are read on POSIX only";
#else
  TempDir dir;
  fs::create_directories(dir / "drive_c/Program Files/ZEMAX");
  fs::create_directories(dir / "dosdevices");
  fs::create_directory_symlink("../drive_c", dir / "dosdevices/c:");
  test::WriteBytes(dir / "drive_c/Program Files/ZEMAX/ZEMAX.EXE", "MZ");
  test::WriteBytes(dir / "system.reg",
                   "WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1\n"
                   "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"
                   "\"Other\"=dword:00000001\n\n"
                   "[Software\\\\Classes\\\\.zmx] 1\n@=\"Machine.Class\"\n");
  test::WriteBytes(dir / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Classes\\\\.zmx] 1\n@=\"User.Class\"\n");
  const char* old = std::getenv("WINEPREFIX");
  std::string saved = old ? old : "";
  setenv("WINEPREFIX", dir.path().c_str(), 1);
  auto& s = Sys();
  EXPECT_EQ(s.RegistryString("HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            "C:\\Program Files");
  EXPECT_EQ(s.RegistryString("HKEY_LOCAL_MACHINE", "software\\microsoft\\windows\\currentversion", "Other"), "");
  EXPECT_EQ(s.RegistryString("HKEY_CLASSES_ROOT", ".zmx", ""), "User.Class");
  EXPECT_EQ(s.RegistryString("HKEY_CLASSES_ROOT", ".zmf", ""), "");
  EXPECT_TRUE(FileExists("C:\\Program Files\\ZEMAX\\ZEMAX.EXE"));
  EXPECT_FALSE(FileExists("C:\\Program Files\\ZEMAX"));
  // The drives: z: is the root itself (no doubled slash), a letter in either
  // case, a name in the other case found; back to Windows by the drive that
  // holds the file most closely (c:, not the root that z: also reaches).
  fs::create_directory_symlink("/", dir / "dosdevices/z:");
  EXPECT_EQ(WinePathToNative("Z:\\etc"), "/etc");
  EXPECT_EQ(WinePathToNative("z:\\etc\\"), "/etc/");
  const std::string real = fs::canonical(dir.path()).string();
  EXPECT_EQ(WinePathToNative("c:\\program files\\zemax\\zemax.exe"), real + "/drive_c/Program Files/ZEMAX/ZEMAX.EXE");
  EXPECT_EQ(NativeToWinePath(dir / "drive_c/Program Files/ZEMAX/ZEMAX.EXE"), "C:\\Program Files\\ZEMAX\\ZEMAX.EXE");
  EXPECT_EQ(NativeToWinePath("/etc"), "Z:\\etc");
  if (old) setenv("WINEPREFIX", saved.c_str(), 1);
  else unsetenv("WINEPREFIX");
#endif
}

// Workers take every task once, in increasing order, and their messages
// arrive whole and in each worker's order; one that dies is told.
TEST(WorkerProcesses, ShareTasksSendWholeMessagesAndTellHowTheyEnded) {
#ifdef _WIN32
  std::vector<TWorkerEnd> ends;
  EXPECT_FALSE(RunWorkerProcesses(3, 10, [](const WorkerClaim&, const WorkerSend&) {}, [](std::string_view) {}, &ends));
#else
  for (bool oneDies : {false, true}) {
    std::vector<std::string> got;
    std::vector<TWorkerEnd> workers;
    const std::string big(1 << 20, 'b');  // more than a pipe holds at once
    ASSERT_TRUE(RunWorkerProcesses(
        3, 40,
        [&](const WorkerClaim& claim, const WorkerSend& send) {
          for (size_t task; claim(task);) {
            if (oneDies && task == 7) raise(SIGKILL);
            send(std::to_string(getpid()) + " " + std::to_string(task) + (task == 30 ? " " + big : ""));
          }
        },
        [&](std::string_view m) { got.emplace_back(m); }, &workers));
    ASSERT_EQ(workers.size(), 3u);
    std::vector<std::string> ends;
    std::set<std::string> pids;
    for (const TWorkerEnd& w : workers) ends.push_back(w.how), pids.insert(std::to_string(w.pid));
    std::map<std::string, size_t> lastOf;  // of each worker
    std::set<size_t> tasks;
    for (const std::string& m : got) {
      std::istringstream in(m);
      std::string pid;
      size_t task;
      in >> pid >> task;
      EXPECT_EQ(pids.count(pid), 1u) << pid;  // each end names its worker
      EXPECT_TRUE(tasks.insert(task).second) << "task " << task << " twice";
      if (lastOf.count(pid)) {
        EXPECT_LT(lastOf[pid], task);
      }
      lastOf[pid] = task;
      if (task == 30) {
        EXPECT_EQ(m.size(), pid.size() + 4 + big.size());
      }
    }
    EXPECT_EQ(tasks.size(), oneDies ? 39u : 40u);
    EXPECT_EQ(tasks.count(7), oneDies ? 0u : 1u);
    EXPECT_EQ(std::count(ends.begin(), ends.end(), "killed by signal 9"), oneDies ? 1 : 0);
    EXPECT_EQ(std::count(ends.begin(), ends.end(), ""), oneDies ? 2 : 3);
  }
  EXPECT_FALSE(RunWorkerProcesses(0, 10, [](const WorkerClaim&, const WorkerSend&) {}, [](std::string_view) {}, nullptr));
#endif
}

// Every task runs once, on as many threads as asked (no more than there are
// tasks), and a task's exception comes out once all have ended.
TEST(Threads, EveryTaskOnceAndTheFirstFailureAfterAll) {
  for (int threads : {1, 4, 100}) {
    for (size_t tasks : {size_t(0), size_t(1), size_t(3), size_t(200)}) {
      // Atomics cannot be copied or moved, so the vector is built at its final size, with each
      // counter at zero.
      std::vector<std::atomic<int>> runs(tasks);
      std::atomic<size_t> started{0};
      std::mutex lock;
      std::set<std::thread::id> ids;
      bool together = true;  // of three tasks on several threads, each saw the others start
      RunInThreads(tasks, threads, [&](size_t k) {
        ++runs[k];
        ++started;
        {
          // Tasks run at the same time and std::set is not made for concurrent inserts, so the
          // lock covers this one.
          std::lock_guard<std::mutex> hold(lock);
          ids.insert(std::this_thread::get_id());
        }
        // Waiting for the others makes sense only if all three tasks can be running at once. With
        // a single thread the first task would wait for tasks that cannot start until it returns.
        if (tasks != 3 || threads < 3) return;
        // The deadline turns a lack of concurrency into a failed check after 10 seconds instead of
        // an endless wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        if (started < 3) together = false;
      });
      for (size_t k = 0; k < tasks; ++k) EXPECT_EQ(runs[k], 1) << threads << " " << tasks << " " << k;
      // An upper bound only, since one thread may take several tasks: 3 tasks on 100 threads may
      // show at most 3 thread ids, 200 tasks on 4 threads at most 4.
      EXPECT_LE(ids.size(), std::min(tasks, size_t(threads))) << threads << " " << tasks;
      EXPECT_TRUE(together) << threads << " " << tasks;
    }
    std::atomic<int> done{0};
    // Task 10 throws before it counts itself, so 49 of the 50 tasks are counted, on a single
    // thread as well: the failure must not stop the tasks after it.
    EXPECT_THROW(RunInThreads(50, threads,
                              [&](size_t k) {
                                if (k == 10) throw std::runtime_error("task 10");
                                ++done;
                              }),
                 std::runtime_error);
    EXPECT_EQ(done, 49) << threads;  // the others still ran
  }
}

// One log runs through the whole test, so adding or moving a Sys() call shifts the indices and the
// total checked at the end.
TEST(FakeServices, RecordsCallsInOrderAndInjectsFailures) {
  TempDir dir;
  FakeServices fake;
  ScopedServices use(fake);
  // A name in this set makes its calls fail until it is taken out again; the clear() further down
  // is what lets the later renames through.
  fake.failing.insert("RenameFile");
  EXPECT_EQ(Sys().WriteNewFile(dir / "a", "abc", FlushMode::Later, nullptr), WriteStatus::Ok);
  std::string why;
  EXPECT_EQ(Sys().RenameFile(dir / "a", dir / "b", &why), RenameStatus::Failed);
  EXPECT_EQ(why, "injected failure");
  // The limit is in bytes for one file: the 3 of "abc" exceed it and leave no file c, while the 2
  // of "ab" just fit.
  fake.writeLimit = 2;
  EXPECT_EQ(Sys().WriteNewFile(dir / "c", "abc", FlushMode::Now, &why), WriteStatus::Failed);
  EXPECT_EQ(why, "No space left on device");
  EXPECT_EQ(Sys().WriteNewFile(dir / "d", "ab", FlushMode::Now, nullptr), WriteStatus::Ok);  // at the limit: written
  // The second flush alone fails; a busy rename is answered as such.
  fake.failingCall["FlushFile"] = 2;
  fake.failing.clear();
  // One rename is answered Busy and uses this up, so repeating the same call succeeds.
  fake.renamesBusy = 1;
  EXPECT_TRUE(Sys().FlushFile(dir / "a", &why, false));
  EXPECT_FALSE(Sys().FlushFile(dir / "d", &why, false));
  EXPECT_TRUE(Sys().FlushFile(dir / "d", &why, false));
  EXPECT_EQ(Sys().RenameFile(dir / "d", dir / "e", &why), RenameStatus::Busy);
  EXPECT_EQ(Sys().RenameFile(dir / "d", dir / "e", &why), RenameStatus::Ok);
  for (const char* f : {"a", "d", "e"}) Sys().ReleaseTemporary(dir / f);
  // Failed calls are logged too: 3 writes, 3 renames, 3 flushes and 3 releases make 12.
  ASSERT_EQ(fake.calls.size(), 12u);
  EXPECT_EQ(fake.calls[0], "WriteNewFile " + (dir / "a"));
  EXPECT_EQ(fake.calls[1], "RenameFile " + (dir / "a") + " -> " + (dir / "b"));
  EXPECT_EQ(fake.calls[5], "FlushFile " + (dir / "d"));
  EXPECT_FALSE(FileExists(dir / "d"));
  EXPECT_EQ(test::ReadBytes(dir / "e"), "ab");
  EXPECT_TRUE(FileExists(dir / "a"));
  EXPECT_FALSE(FileExists(dir / "b"));
  EXPECT_FALSE(FileExists(dir / "c"));
}

TEST(UserLocale, RussianWhenTheFirstVariableSetNamesIt) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    bool russian;
  } cases[] = {
      {"ru_RU.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "ru_RU.UTF-8", true},
      {nullptr, "ru_UA.KOI8-U", "en_US.UTF-8", true},
      {nullptr, nullptr, "ru", true},
      {nullptr, nullptr, "RU_RU.utf8", true},
      {nullptr, nullptr, "ru@petr1708", true},
      {nullptr, nullptr, "Russian_Russia.1251", true},
      {"C", nullptr, "ru_RU.UTF-8", false},            // LC_ALL comes first
      {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", false},  // then LC_MESSAGES
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "rue", false},
      {nullptr, nullptr, "r", false},
      {"", "", "ru_RU.UTF-8", true},  // an empty one counts as unset
  };
  for (const auto& c : cases) {
    test::ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
#ifdef _WIN32
    if (!c.all && !c.messages && !c.lang) continue;  // then the interface's language decides
#endif
    EXPECT_EQ(UserLocaleIsRussian(), c.russian)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The variables the converter reads, each beside its absence and its
// empty value, through the services a test sets them in: the messages'
// language (the interface's language deciding when none is set), the Wine
// prefix and the user's data folder.
TEST(Environment, EachVariableBesideItsAbsence) {
  using Env = std::map<std::string, std::optional<std::string>>;
  const std::optional<std::string> unset;
  const struct {
    Env env;
    int russianInterface;
    bool russian;
  } languages[] = {
      {{{"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", unset}}, 1, true},
      {{{"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", unset}}, 0, false},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}}, 1, true},
      {{{"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "C"}}, 1, false},
      {{{"LC_ALL", unset}, {"LC_MESSAGES", "ru_RU"}, {"LANG", unset}}, 0, true},
      {{{"LC_ALL", "ru"}, {"LC_MESSAGES", unset}, {"LANG", unset}}, 0, true},
  };
  for (const auto& c : languages) {
    FakeServices fake;
    fake.environment = c.env;
    fake.russianInterface = c.russianInterface;
    ScopedServices use(fake);
    EXPECT_EQ(UserLocaleIsRussian(), c.russian) << c.env.at("LANG").value_or("-") << " " << c.russianInterface;
  }
#ifndef _WIN32
  const struct {
    Env env;
    const char* prefix;
    const char* data;
  } places[] = {
      {{{"WINEPREFIX", "/p"}, {"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}}, "/p", "/d/zmx2vestra/"},
      {{{"WINEPREFIX", unset}, {"HOME", "/h"}, {"XDG_DATA_HOME", unset}}, "/h/.wine", "/h/.local/share/zmx2vestra/"},
      {{{"WINEPREFIX", ""}, {"HOME", "/h"}, {"XDG_DATA_HOME", ""}}, "/h/.wine", "/h/.local/share/zmx2vestra/"},
      {{{"WINEPREFIX", unset}, {"HOME", unset}, {"XDG_DATA_HOME", "d"}}, "", ""},
      {{{"WINEPREFIX", "/p"}, {"HOME", unset}, {"XDG_DATA_HOME", unset}}, "/p", ""},
  };
  for (const auto& c : places) {
    FakeServices fake;
    fake.environment = c.env;
    ScopedServices use(fake);
    EXPECT_EQ(WinePrefix(), c.prefix) << c.prefix;
    EXPECT_EQ(UserDataFolder(), c.data) << c.data;
  }
#endif
  // The processor count and the terminal as a test sets them, else the platform's.
  FakeServices fake;
  ScopedServices use(fake);
  const int processors = ProcessorCount();
  EXPECT_GE(processors, 1);
  fake.processors = 3;
  EXPECT_EQ(ProcessorCount(), 3);
  fake.terminal = 1;
  EXPECT_TRUE(StderrIsTerminal());
  fake.terminal = 0;
  EXPECT_FALSE(StderrIsTerminal());
}

#ifndef _WIN32
TEST(UserDataFolder, XdgThenHome) {
  {
    test::ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(UserDataFolder(), "/x/data/zmx2vestra/");
  }
  test::ScopedEnv relative("XDG_DATA_HOME", "relative");  // the XDG rules ignore a relative one
  test::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(UserDataFolder(), "/home/u/.local/share/zmx2vestra/");
  {
    test::ScopedEnv none("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(UserDataFolder(), "/home/u/.local/share/zmx2vestra/");
    test::ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(UserDataFolder(), "");
  }
}
#else
TEST(UserDataFolder, AppData) {
  test::ScopedEnv appData("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
  EXPECT_EQ(UserDataFolder(), "C:\\Users\\u\\AppData\\Roaming\\zmx2vestra\\");
}

// Names in any script reach the wide Win32 functions whole: a Cyrillic
// name is written, found, read and replaced under its own name.
TEST(SysServices, CyrillicNamesRoundTrip) {
  TempDir dir;
  auto& s = Sys();
  // Five Cyrillic letters of two bytes each and the extension make 14 bytes. They are written as
  // escapes so that the source's encoding does not matter.
  const std::string name = "\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB7\xD0\xB0.zmx";  // "Линза.zmx" in UTF-8
  const std::string path = dir.path() + "\\" + name;
  EXPECT_EQ(s.WriteNewFile(path, "VERS 1\r\n", FlushMode::Now, nullptr), WriteStatus::Ok);
  // An existing file is reported and left untouched; the read further down still finds the first
  // text.
  EXPECT_EQ(s.WriteNewFile(path, "x", FlushMode::Now, nullptr), WriteStatus::Exists);
  s.ReleaseTemporary(path);
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(fs::exists(fs::u8path(path)));  // the file system holds the name itself, not '?'
  std::string bytes;
  EXPECT_EQ(s.ReadWholeFile(path, bytes), ReadStatus::Ok);
  EXPECT_EQ(bytes, "VERS 1\r\n");
  const auto found = s.FindFiles(dir.path(), "*.ZMX");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, name);
  EXPECT_EQ(s.RenameFile(path, dir.path() + "\\b.zmx", nullptr), RenameStatus::Ok);
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(s.DeleteFile(dir.path() + "\\b.zmx"));
}

TEST(SysServices, DrivesAndTheExecutable) {
  auto& s = Sys();
  const std::string root = s.DriveRoot();
  // This has to stop the test on failure, since substr(1) on an empty string would throw. The
  // three characters are letter, colon and backslash.
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.substr(1), ":\\");
  EXPECT_EQ(s.CurrentFolder().substr(0, 2), root.substr(0, 2));
  const std::string exe = s.ExecutablePath();
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_TRUE(EndsWithNoCase(exe, ".exe")) << exe;
  EXPECT_TRUE(s.FileAttributes(root).has_value());
}
#endif

// A network path has no drive letter: server and share stay in the folder part, leading
// backslashes included.
TEST(PathUtil, UncPathsSplitLikeOthers) {
  PathParts p = SplitPath("\\\\server\\share\\lenses\\Lens.zmx");
  EXPECT_EQ(p.drive, "");
  EXPECT_EQ(p.folder, "\\\\server\\share\\lenses\\");
  EXPECT_EQ(p.name, "Lens");
  EXPECT_EQ(p.ext, ".zmx");
  EXPECT_EQ(JoinPath(p), "\\\\server\\share\\lenses\\Lens.zmx");
}

}  // namespace
}  // namespace zmx
