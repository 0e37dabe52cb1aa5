#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SysServices.h"
#include "tests/TestUtil.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/archives/Lzw.h"
#include "zmxwrk/archives/ZarArchive.h"

namespace zmx {
namespace {

using test::Bytes;
using test::Entry1004;

TEST(ZarArchive, HostileFilesAreRefused) {
  const std::string text = "VERS 1\r\n";
  const std::string good = Entry1004("L.ZMX.LZW", EncodeLzw(text), true, text.size());
  std::vector<TArchiveMember> m;
  ASSERT_EQ(ReadArchive(good, m), 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].name, "L.ZMX");
  EXPECT_EQ(m[0].bytes, text);
  const struct {
    const char* what;
    std::string bytes;
    VendorResult result;
  } cases[] = {
      {"empty", "", VendorResult::Empty},
      {"an HTML page", "<!DOCTYPE html>", VendorResult::UnknownVersion},
      {"three bytes after an entry", good + "abc", VendorResult::Empty},
      {"a header cut short", good.substr(0, 600), VendorResult::TruncatedHeader},
      {"a size beyond the file", good.substr(0, good.size() - 1), VendorResult::SizeBeyondFile},
      {"flag 2", Entry1004("L.ZMX", text, false, text.size(), 2 + 1), VendorResult::BadFlag},
      {"a name out of the folder", Entry1004("..\\x.dll", text, false, text.size()), VendorResult::BadName},
      {"a name with a slash", Entry1004("a/b.zmx", text, false, text.size()), VendorResult::BadName},
      {"a device name", Entry1004("CON.zmx", text, false, text.size()), VendorResult::BadName},
      {"two members of one name", good + Entry1004("l.zmx", text, false, text.size()), VendorResult::DuplicateName},
      {"decompressing beyond the stated size", Entry1004("L.ZMX", EncodeLzw(text), true, text.size() - 1),
       VendorResult::SizeMismatch},
      {"decompressing short of it", Entry1004("L.ZMX", EncodeLzw(text), true, text.size() + 1), VendorResult::SizeMismatch},
      {"a stored member of another size", Entry1004("L.ZMX", text, false, text.size() + 1), VendorResult::SizeMismatch},
      {"damaged compressed data", Entry1004("L.ZMX", Bytes({0x80, 0x00}), true, 10), VendorResult::CorruptLzw},
  };
  for (const auto& c : cases) {
    m.assign(1, TArchiveMember{});
    EXPECT_EQ(ReadArchive(c.bytes, m), int(c.result)) << c.what;
    EXPECT_TRUE(m.empty()) << c.what;
  }
  // A name field without its NUL.
  std::string noNul = good;
  for (size_t k = 0x30; k < 0x288; ++k) noNul[k] = 'A';
  EXPECT_EQ(ReadArchive(noNul, m), int(VendorResult::BadName));
}

TEST(ZarArchive, RealArchivesUnpackToTheirStatedSizes) {
  if (!test::HaveShared("corpus/zar")) GTEST_SKIP() << "corpus not present";
  const std::string dir = test::SharedPath("corpus/zar/");
  size_t archives = 0, members = 0, bytes = 0;
  for (const DirEntry& e : Sys().FindFiles(dir, "*.zar")) {
    std::string data;
    ASSERT_EQ(Sys().ReadWholeFile(dir + e.name, data), ReadStatus::Ok);
    std::vector<TArchiveMember> m;
    ASSERT_EQ(ReadArchive(data, m), 0) << e.name;
    ++archives;
    members += m.size();
    int lenses = 0;
    for (const TArchiveMember& x : m) {
      bytes += x.bytes.size();
      if (x.name.size() > 4 && (x.name.substr(x.name.size() - 4) == ".ZMX" || x.name.substr(x.name.size() - 4) == ".zmx"))
        ++lenses;
    }
    EXPECT_EQ(lenses, 1) << e.name;
    EXPECT_EQ(m[0].type, 0u) << e.name;  // the design comes first
  }
  // The corpus's own count: 8 archives, 48 members, 5,092,910 bytes decoded.
  EXPECT_EQ(archives, 8u);
  EXPECT_EQ(members, 48u);
  EXPECT_EQ(bytes, 5092910u);
  // The lens member of LA1024-Zemax.zar is the separate download, byte for byte.
  std::string zar, zmx;
  ASSERT_EQ(Sys().ReadWholeFile(dir + "LA1024-Zemax.zar", zar), ReadStatus::Ok);
  ASSERT_EQ(Sys().ReadWholeFile(test::SharedPath("corpus/zmx/LA1024-Zemax.zmx"), zmx), ReadStatus::Ok);
  std::vector<TArchiveMember> m;
  ASSERT_EQ(ReadArchive(zar, m), 0);
  EXPECT_EQ(m[0].bytes, zmx);
  EXPECT_EQ(m[1].name, "SCHOTT.AGF");
}

}  // namespace
}  // namespace zmx
