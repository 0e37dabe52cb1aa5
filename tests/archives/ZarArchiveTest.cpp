/*
 * Checks how vendor archives are taken apart, on archives put together entry by entry and joined
 * as plain strings. ReadArchive lists the members and decodes them, ListArchive goes by the
 * headers alone, and DecodeMember decodes one listed member against a byte budget held by the
 * caller. When ReadArchive or ListArchive refuses an archive, the result says why and where, and
 * the member list comes back empty. The size limits are tried twice, first as headers state them
 * and then as decoding meets them. The last test reads a shared corpus and is skipped where that
 * is absent.
 */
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
  const std::string good = Entry1004("L.ZMX.LZW", test::EncodeLzw(text), true, text.size());
  std::vector<TArchiveMember> m;
  // Read once unharmed, so that the refusals below come from the harm done to an entry and not
  // from the way it is built. Its name also shows the .LZW suffix taken off.
  ASSERT_EQ(ReadArchive(good, m).status, 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].name, "L.ZMX");
  EXPECT_EQ(m[0].bytes, text);
  // Where reading stopped: the start of the entry refused, or in its data
  // (after the 0x288 bytes of a version-1004 header) the code that failed.
  const int64_t second = int64_t(good.size()), data = 0x288;
  // Entry1004 takes a flag of 2 to mean "1 or 0, as lzw says", so the flag rows pass 3, which goes
  // into the field as it is. L.ZMX and l.zmx count as one name because letter case is ignored.
  // ".LZW" and "..LZW" lose their suffix and leave "" and ".", neither a usable file name. The
  // version-1003 entry is filled up to 0x288 bytes, so that its version and not its length is at
  // fault.
  const struct {
    const char* what;
    std::string bytes;
    VendorResult result;
    int64_t at;
  } cases[] = {
      {"empty", "", VendorResult::Empty, 0},
      {"an HTML page", "<!DOCTYPE html>", VendorResult::UnknownVersion, 0},
      {"three bytes after an entry", good + "abc", VendorResult::Empty, second},
      {"a header cut short", good.substr(0, 600), VendorResult::TruncatedHeader, 0},
      {"a size beyond the file", good.substr(0, good.size() - 1), VendorResult::SizeBeyondFile, 0},
      {"flag 2", Entry1004("L.ZMX", text, false, text.size(), 2 + 1), VendorResult::BadFlag, 0},
      {"a name out of the folder", Entry1004("..\\x.dll", text, false, text.size()), VendorResult::BadName, 0},
      {"a name with a slash", Entry1004("a/b.zmx", text, false, text.size()), VendorResult::BadName, 0},
      {"a device name", Entry1004("CON.zmx", text, false, text.size()), VendorResult::BadName, 0},
      {"two members of one name", good + Entry1004("l.zmx", text, false, text.size()), VendorResult::DuplicateName,
       second},
      {"decompressing beyond the stated size", Entry1004("L.ZMX", test::EncodeLzw(text), true, text.size() - 1),
       VendorResult::SizeMismatch, 0},
      {"decompressing short of it", Entry1004("L.ZMX", test::EncodeLzw(text), true, text.size() + 1),
       VendorResult::SizeMismatch, 0},
      {"a stored member of another size", Entry1004("L.ZMX", text, false, text.size() + 1), VendorResult::SizeMismatch,
       0},
      // 256 as the first code; 'A' and then 300 of 257 entries, in the second byte.
      {"damaged compressed data", Entry1004("L.ZMX", Bytes({0x80, 0x00}), true, 10), VendorResult::CorruptLzw, data},
      {"damaged after its first code", Entry1004("L.ZMX", Bytes({0x20, 0xCB, 0x00}), true, 10),
       VendorResult::CorruptLzw, data + 1},
      // The same faults in the second member, after a good first one.
      {"a second member cut short", good + good.substr(0, 0x287), VendorResult::TruncatedHeader, second},
      {"a second member beyond the file", good + Entry1004("M.ZMX", text, false, text.size()).substr(0, 0x288 + 3),
       VendorResult::SizeBeyondFile, second},
      {"a second member with flag 2", good + Entry1004("M.ZMX", text, false, text.size(), 2 + 1),
       VendorResult::BadFlag, second},
      {"a second member out of the folder", good + Entry1004("../M.ZMX", text, false, text.size()),
       VendorResult::BadName, second},
      {"a second member damaged", good + Entry1004("M.ZMX", Bytes({0x20, 0xCB, 0x00}), true, 10),
       VendorResult::CorruptLzw, second + data + 1},
      {"a second member decompressing short", good + Entry1004("M.ZMX", test::EncodeLzw(text), true, text.size() + 1),
       VendorResult::SizeMismatch, second},
      {"a second member of version 1003", good + Bytes({0xEB, 0x03, 0, 0}) + std::string(0x284, '\0'),
       VendorResult::UnknownVersion, second},
      {"a version 1002 member with a C1 byte in its name", test::Entry1002("L\x85.ZMX", text, false),
       VendorResult::BadName, 0},
      {"the first C1 byte", test::Entry1002("L\x80.ZMX", text, false), VendorResult::BadName, 0},
      {"the last C1 byte", test::Entry1002("L\x9F.ZMX", text, false), VendorResult::BadName, 0},
      // A version-1002 header is 0x14C bytes.
      {"a version 1002 member damaged", test::Entry1002("L.ZMX", Bytes({0x20, 0xCB, 0x00}), true),
       VendorResult::CorruptLzw, 0x14C + 1},
      {"a name that is its suffix alone", Entry1004(".LZW", test::EncodeLzw(text), true, text.size()), VendorResult::BadName,
       0},
      {"a name that is a dot and its suffix", Entry1004("..LZW", test::EncodeLzw(text), true, text.size()),
       VendorResult::BadName, 0},
  };
  for (const auto& c : cases) {
    // The list starts with a stale member, so that the last check of each round proves the refusal
    // emptied it.
    m.assign(1, TArchiveMember{});
    const TResult r = ReadArchive(c.bytes, m);
    EXPECT_EQ(r.source, ResultSource::Archive) << c.what;
    EXPECT_EQ(r.status, int(c.result)) << c.what;
    EXPECT_EQ(r.offset, c.at) << c.what;
    EXPECT_EQ(r.line, 0) << c.what;
    EXPECT_TRUE(m.empty()) << c.what;
  }
  // Once its name is read, the member is named.
  const struct {
    std::string bytes;
    std::string detail;
  } named[] = {
      {good + Entry1004("M.ZMX", Bytes({0x20, 0xCB, 0x00}), true, 10), "member M.ZMX"},
      {good + Entry1004("l.zmx", text, false, text.size()), "member l.zmx"},
      {good + Entry1004("N.ZMX", test::EncodeLzw(text), true, text.size() + 1), "member N.ZMX"},
      {Entry1004("S.ZMX", text, false, text.size() + 1), "member S.ZMX"},
      {good + Entry1004("M.ZMX", text, false, text.size(), 2 + 1), ""},  // refused before its name is read
  };
  for (const auto& c : named) EXPECT_EQ(ReadArchive(c.bytes, m).detail, c.detail) << c.detail;
  // A name field without its NUL.
  std::string noNul = good;
  // The name field takes the 600 bytes from 0x30 to the end of the header at 0x288. Filled with
  // 'A' it has no zero to end the name; the fields before it and the data after it stay as they
  // were, so only the name can be at fault.
  for (size_t k = 0x30; k < 0x288; ++k) noNul[k] = 'A';
  EXPECT_EQ(ReadArchive(noNul, m).status, int(VendorResult::BadName));
}

TEST(ZarArchive, Version1002EntriesAndTheirEightBitNames) {
  const std::string text = "VERS 1\r\nNAME one\r\n";
  std::vector<TArchiveMember> m;
  const std::string first = test::Entry1002("3116-S02.ZMX.LZW", test::TextbookLzw(text), true);
  ASSERT_EQ(ReadArchive(first + test::Entry1002("K\xE4lte.agf", "NM X 2\r\n", false, 5), m).status, 0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "3116-S02.ZMX");
  EXPECT_EQ(m[0].bytes, text);
  EXPECT_EQ(m[1].name, "K\xC3\xA4lte.agf");  // Latin-1 as UTF-8
  EXPECT_EQ(m[1].type, 5u);
  EXPECT_FALSE(m[1].compressed);
  EXPECT_EQ(m[1].bytes, "NM X 2\r\n");
  EXPECT_EQ(m[0].at, 0u);
  EXPECT_EQ(m[1].at, first.size());
  // The suffix in any letter case, and the first letter beyond C1.
  ASSERT_EQ(ReadArchive(Entry1004("a.zmx.lzw", test::TextbookLzw(text), true, text.size()) +
                            test::Entry1002("\xA0x.lzw", "y", false) + test::Entry1002("b.LZW", "z", false),
                        m)
                .status,
            0);
  // Only the first of the three is compressed: the suffix is taken off by the name's ending, not
  // by the flag. 0xA0 directly follows the refused range 0x80 to 0x9F and becomes C2 A0 in UTF-8.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].name, "a.zmx");
  EXPECT_EQ(m[1].name, "\xC2\xA0x");
  EXPECT_EQ(m[2].name, "b");
}

// Names a member may not have, because unpack makes files of them.
TEST(ZarArchive, SafeFileNames) {
  // A device name is looked for before the first dot and in any letter case, so CON.tar.gz and
  // con.txt fail, while CONX, COM0, COM10 and LPT pass. A lone 0x80 passes here, though
  // ReadArchive refuses a version-1002 name with that byte. Literals such as "a\x01" "b" are split
  // because the hex escape would otherwise take the b as a further digit.
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"LA1024.ZMX", true},      {"EO_MGF2(550NM).ZEC", true}, {".hidden", true},      {"CONX.agf", true},
      {"COM0", true},            {"COM10.dat", true},          {"LPT", true},          {"a b", true},
      {"", false},               {".", false},                 {"..", false},          {"x.", false},
      {" x", false},             {"x ", false},                {"a/b", false},         {"a\\b", false},
      {"c:x", false},            {"a*b", false},               {"a?b", false},         {"a\"b", false},
      {"a<b", false},            {"a>b", false},               {"a|b", false},         {"a\x01" "b", false},
      {"a\x1f", false},          {"a\x7f", false},             {"CON", false},         {"con.txt", false},
      {"Prn.agf", false},        {"AUX", false},               {"nul.ZMX", false},     {"COM1", false},
      {"com9.dat", false},       {"LPT1.zmx", false},          {"lpt9", false},        {"CON.tar.gz", false},
      {"COM:", false},           {"a\x80" "b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

// A header that says which member is too large, with its sizes only: nothing is decompressed.
std::string Declaring(const std::string& name, uint64_t original) {
  // The data is the single code for "x" whatever size is stated. ListArchive accepts such an entry
  // because it does not decode it; ReadArchive would answer SizeMismatch for a wrong size within
  // the limits.
  return Entry1004(name, test::TextbookLzw("x"), true, original);
}

TEST(ZarArchive, SizesTheHeadersGiveAreHeldToTheLimitsBeforeDecoding) {
  const uint64_t mib64 = 67108864;  // 64 MiB
  const uint64_t declaring = 0x288 + 2;  // a header and "x" as one 9-bit code, padded to two bytes
  std::vector<TArchiveMember> m;
  // Each limit is tried at its last allowed value and one byte past it. Four members of 64 MiB
  // make exactly 256 MiB and pass; a fifth of one byte goes over and is told at 4 * 650 = 2600,
  // where its entry begins.
  const struct {
    const char* what;
    std::string bytes;
    int result;
    const char* why;
    int64_t at;  // the entry that broke the limit
  } cases[] = {
      {"a member of 64 MiB", Declaring("a.dat", mib64), 0, "", -1},
      {"a member one byte more", Declaring("a.dat", mib64 + 1), int(VendorResult::TooLarge),
       "member a.dat decompresses to more than 64 MiB", 0},
      {"the second member one byte more", Declaring("a.dat", 1) + Declaring("b.dat", mib64 + 1),
       int(VendorResult::TooLarge), "member b.dat decompresses to more than 64 MiB", int64_t(declaring)},
      {"256 MiB in all", Declaring("a", mib64) + Declaring("b", mib64) + Declaring("c", mib64) + Declaring("d", mib64),
       0, "", -1},
      {"one byte more in all",
       Declaring("a", mib64) + Declaring("b", mib64) + Declaring("c", mib64) + Declaring("d", mib64) +
           Declaring("e", 1),
       int(VendorResult::TooLarge), "the members decompress to more than 256 MiB in all", int64_t(4 * declaring)},
  };
  for (const auto& c : cases) {
    const TResult r = ListArchive(c.bytes, m);
    EXPECT_EQ(r.status, c.result) << c.what;
    EXPECT_EQ(r.detail, c.why) << c.what;
    EXPECT_EQ(r.offset, c.at) << c.what;
    EXPECT_EQ(m.empty(), c.result != 0) << c.what;
  }
  // 1024 members are read, the 1025th is refused where it begins.
  const uint64_t entry = 0x288 + 1;  // a header and one byte stored
  std::string many;
  // Each member holds the last digit of its number, so member 1023 must give "3" and a mix-up of
  // neighbours would show.
  for (int k = 0; k < 1024; ++k) many += Entry1004("m" + std::to_string(k), std::to_string(k % 10), false, 1);
  ASSERT_EQ(ReadArchive(many, m).status, 0);
  ASSERT_EQ(m.size(), 1024u);
  EXPECT_EQ(m[1].name, "m1");
  EXPECT_EQ(m[1].bytes, "1");
  EXPECT_EQ(m[1].at, entry);
  EXPECT_EQ(m[1023].bytes, "3");
  EXPECT_EQ(m[1023].at, 1023 * entry);
  // The extra entry is well formed, so only the count can refuse it. It begins at 1024 * 649 =
  // 664576, and the 1024 good members before it are given up as well.
  const TResult r = ReadArchive(many + Entry1004("last", "x", false, 1), m);
  EXPECT_EQ(r.status, int(VendorResult::TooLarge));
  EXPECT_EQ(r.detail, "more than 1024 members");
  EXPECT_EQ(r.offset, int64_t(1024 * entry));
  EXPECT_TRUE(m.empty());
}

TEST(ZarArchive, DecodingStopsAtTheLimits) {
  // A member without a stated size (version 1002) is decoded up to 64 MiB.
  std::vector<TArchiveMember> m;
  // Exactly 64 MiB must pass; one byte more fails below. The offset there is 0, the start of the
  // entry, although the excess is met far into the data.
  ASSERT_EQ(ReadArchive(test::Entry1002("run.dat.LZW", test::RunLzw('A', 67108864), true), m).status, 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].bytes.size(), 67108864u);
  EXPECT_EQ(m[0].bytes.find_first_not_of('A'), std::string::npos);
  TResult r = ReadArchive(test::Entry1002("run.dat.LZW", test::RunLzw('A', 67108865), true), m);
  EXPECT_EQ(r.status, int(VendorResult::TooLarge));
  EXPECT_EQ(r.detail, "member run.dat decompresses to more than 64 MiB");
  EXPECT_EQ(r.offset, 0);
  // An archive decodes to at most 256 MiB in all: 85 KB of runs would give
  // 320 MiB. The member that crosses it is told where its entry begins.
  const std::string run = test::RunLzw('B', 67108864);
  std::string big;
  // Four runs of 64 MiB use up the 256 MiB exactly, so the single byte of member e is already too
  // much. Each member alone is within its own limit, which leaves only the total to refuse it.
  for (const char* n : {"a", "b", "c", "d"}) big += test::Entry1002(n, run, true);
  r = ReadArchive(big + test::Entry1002("e", test::RunLzw('B', 1), true), m);
  EXPECT_EQ(r.status, int(VendorResult::TooLarge));
  EXPECT_EQ(r.detail, "the members decompress to more than 256 MiB in all");
  EXPECT_EQ(r.offset, int64_t(big.size()));
  EXPECT_TRUE(m.empty());
  // What is left of the budget binds one member: to the byte.
  const std::string text(100, 'z');
  // Version 1004 states the 100 bytes and version 1002 cannot, so the budget is tried both where
  // the header gives the size and where only decoding shows it.
  for (uint32_t version : {1002u, 1004u}) {
    std::vector<TArchiveMember> one;
    const std::string entry = version == 1004 ? Entry1004("t.dat", test::TextbookLzw(text), true, text.size())
                                              : test::Entry1002("t.dat", test::TextbookLzw(text), true);
    ASSERT_EQ(ListArchive(entry, one).status, 0);
    // DecodeMember takes what it decodes off the budget: 100 goes to 0. With 99 it refuses, leaves
    // the 99 untouched and clears the text still held from the first decoding, so a refused member
    // never shows older bytes.
    uint64_t budget = 100;
    EXPECT_EQ(DecodeMember(one[0], budget).status, 0) << version;
    EXPECT_EQ(one[0].bytes, text) << version;
    EXPECT_EQ(budget, 0u) << version;
    budget = 99;
    r = DecodeMember(one[0], budget);
    EXPECT_EQ(r.status, int(VendorResult::TooLarge)) << version;
    EXPECT_EQ(r.detail, "the members decompress to more than 256 MiB in all") << version;
    EXPECT_EQ(budget, 99u) << version;
    EXPECT_TRUE(one[0].bytes.empty()) << version;
  }
}

TEST(ZarArchive, RealArchivesUnpackToTheirStatedSizes) {
  if (!test::HaveShared("corpus/zar")) GTEST_SKIP() << "corpus not present";
  const std::string dir = test::SharedPath("corpus/zar/");
  size_t archives = 0, members = 0, bytes = 0;
  for (const DirEntry& e : Sys().FindFiles(dir, "*.zar")) {
    std::string data;
    ASSERT_EQ(Sys().ReadWholeFile(dir + e.name, data), ReadStatus::Ok);
    std::vector<TArchiveMember> m;
    ASSERT_EQ(ReadArchive(data, m).status, 0) << e.name;
    ++archives;
    members += m.size();
    int lenses = 0;
    for (const TArchiveMember& x : m) {
      bytes += x.bytes.size();
      // The length is tested first because size() - 4 is unsigned: for a shorter name it would
      // wrap round to a huge position and substr would throw. A mixed spelling such as ".Zmx" is
      // not counted.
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
  ASSERT_EQ(ReadArchive(zar, m).status, 0);
  // This is a measure from outside: the other tests pack their members with the test helpers, so a
  // mistake shared by helper and reader could pass there, but not here.
  EXPECT_EQ(m[0].bytes, zmx);
  EXPECT_EQ(m[1].name, "SCHOTT.AGF");
}

}  // namespace
}  // namespace zmx
