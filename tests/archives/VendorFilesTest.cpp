/*
 * Checks the LZW coder, the archive reader and the lens catalog reader and writer against bytes
 * worked out by hand, round trips and damaged input. The helpers build archive entries field by
 * field, so that a test can state sizes, flags and names that do not fit the data. The readers
 * return 0 on success and otherwise a VendorResult as an int, and a refusal must leave the
 * caller's list empty. Most refusal cases start from a good file and spoil one thing, so the
 * expected result points at one rule. One test reads real archives and is skipped when the shared
 * corpus is not there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/SysServices.h"
#include "tests/TestUtil.h"
#include "zmxwrk/archives/VendorFiles.h"

namespace zmx {
namespace {

// Appends byte by byte, so zeros inside the data are kept, where a string made from a plain
// literal would end at the first one.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += char(b);
  return s;
}

// Least significant byte first, whatever the machine: 1004, or 0x3EC, becomes EC 03 00 00.
void PutU32(std::string& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 0xFF);
}
// The low half goes first, which keeps all eight bytes in little-endian order.
void PutU64(std::string& b, uint64_t v) {
  PutU32(b, uint32_t(v));
  PutU32(b, uint32_t(v >> 32));
}

// One version-1004 entry, built field by field as the format describes it.
std::string Entry1004(const std::string& name, const std::string& data, bool lzw, uint64_t original, uint32_t flag = 2,
                      uint32_t type = 0) {
  // The fields take 48 bytes (four of 4 and four of 8) and the name 600, so the data begins at
  // 0x288. Tests that patch bytes in place rely on these offsets.
  std::string e;
  PutU32(e, 1004);
  PutU32(e, type);
  // The default 2 means that lzw decides between 1 and 0; another value is written as given, to
  // make a flag the reader must refuse.
  PutU32(e, flag == 2 ? (lzw ? 1 : 0) : flag);
  PutU32(e, 0);
  PutU64(e, data.size());
  // Taken from the caller and not from data, so a test can state a size that decompressing will
  // not give.
  PutU64(e, original);
  PutU64(e, 0x01D58A7AD7005D4EULL);
  PutU64(e, 0);
  std::string n;
  // Two bytes a character, low byte first, then zeros up to the field's end. A name of 300
  // characters or more would be left without a terminator.
  for (char c : name) n += c, n += '\0';
  n.resize(600, '\0');
  return e + n + data;
}

TEST(Lzw, WorkedExampleAndRoundTrips) {
  // The first bytes of LA1024-Zemax.zar's lens member: 0xFF 0xFE 'V' 0x00 as 9-bit codes.
  std::string out;
  // The bits start 011111111 011111110 001010110 000000000, which are 255, 254, 86 ('V') and 0,
  // most significant bit first.
  EXPECT_EQ(DecodeLzw(Bytes({0x7f, 0xbf, 0x8a, 0xc0, 0x02, 0x28, 0x00, 0xa4}), 100, out), 0);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(0, 4), Bytes({0xFF, 0xFE, 'V', 0}));
  // Round trips across the code widths, with the KwKwK case (a run of one byte).
  for (const std::string& text : {std::string("A"), std::string(1000, 'a'), std::string("TOBEORNOTTOBEORTOBEORNOT#"),
                                  [] {
                                    std::string s;
                                    // The product stays within a 32-bit int: at most 199999 * 7919
                                    // = 1583792081. The text repeats every 69 characters, so the
                                    // dictionary strings grow long.
                                    for (int k = 0; k < 200000; ++k) s += char('A' + (k * 7919 % 23) + (k % 3));
                                    return s;
                                  }()}) {
    std::string back;
    // The limit of 16 MiB is far above the longest text, so it plays no part here.
    ASSERT_EQ(DecodeLzw(EncodeLzw(text), 1 << 24, back), 0);
    EXPECT_EQ(back, text) << text.size();
  }
  // A first code above 255, a code beyond the dictionary, output beyond the limit.
  std::string bad;
  EXPECT_EQ(DecodeLzw(Bytes({0x80, 0x00}), 100, bad), int(VendorResult::CorruptLzw));  // 9 bits: 256
  // After one code the dictionary still has its 256 single bytes, and 256 is the one further code
  // that may come, for the entry just being made.
  EXPECT_EQ(DecodeLzw(Bytes({0x20, 0xCB, 0x00}), 100, bad), int(VendorResult::CorruptLzw));  // 'A', then 300 of 256
  EXPECT_EQ(DecodeLzw(EncodeLzw(std::string(100, 'x')), 99, bad), int(VendorResult::TooLarge));
}

TEST(ZarArchive, HostileFilesAreRefused) {
  const std::string text = "VERS 1\r\n";
  // The base of the cases below: one compressed member, eight bytes long when decoded, whose .LZW
  // suffix the reader must take off.
  const std::string good = Entry1004("L.ZMX.LZW", EncodeLzw(text), true, text.size());
  std::vector<TArchiveMember> m;
  ASSERT_EQ(ReadArchive(good, m), 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].name, "L.ZMX");
  EXPECT_EQ(m[0].bytes, text);
  // The duplicate pair shows that names are compared without the suffix and without regard to
  // case: L.ZMX.LZW and l.zmx collide. The header cut to 600 bytes is 48 short of the 648 it
  // needs.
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
    // Starts with one element, so the check for an empty list fails if a refusal merely leaves the
    // list alone.
    m.assign(1, TArchiveMember{});
    EXPECT_EQ(ReadArchive(c.bytes, m), int(c.result)) << c.what;
    EXPECT_TRUE(m.empty()) << c.what;
  }
  // A name field without its NUL.
  std::string noNul = good;
  // Overwrites the whole name field, 0x30 up to 0x288, which leaves no terminator within its 600
  // bytes.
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
      // The length is tested first, since size() - 4 would wrap around on a shorter name. Only
      // suffixes wholly in capitals or wholly in small letters are counted.
      if (x.name.size() > 4 && (x.name.substr(x.name.size() - 4) == ".ZMX" || x.name.substr(x.name.size() - 4) == ".zmx"))
        ++lenses;
    }
    EXPECT_EQ(lenses, 1) << e.name;
    EXPECT_EQ(m[0].type, 0u) << e.name;  // the design comes first
  }
  // The corpus's own count: 8 archives, 48 members, 5,092,910 bytes decoded.
  EXPECT_EQ(archives, 8u);
  // The totals cover all archives together, so a member lost or cut short in any one of them shows
  // here.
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

TEST(LensCatalog, WorkedKeyBytesAndRoundTrip) {
  // EFL 50, EPD 10: the key bytes worked out from the algorithm.
  const double b = LensKeyBase(50.0, 10.0);
  EXPECT_NEAR(b, -0.6617515883993128, 1e-15);
  const int keys[] = {0x88, 0xAF, 0xB1, 0x5F, 0xBC, 0xF5, 0x8F, 0x12};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(LensKeyByte(b, i), keys[i]) << i;
  // The key is combined by XOR, position by position: 'V' is 0x56, and 0x56 ^ 0x88 gives 0xDE.
  // Applying it again therefore decodes.
  EXPECT_EQ(ApplyLensKey("VERS 181", 50, 10), Bytes({0xde, 0xea, 0xe3, 0x0c, 0x9c, 0xc4, 0xb7, 0x23}));
  // The one-lens catalog of the description, byte for byte, and back.
  TCatalogLens x;
  x.name = "X";
  x.version = 181119;
  x.elements = 1;
  x.shape = 1;
  x.efl = 50;
  x.enpd = 10;
  x.text = "VERS 181119\n";
  const std::string cat = WriteLensCatalog({x});
  // Four bytes of version, one record of 0x90 and the twelve bytes of text.
  ASSERT_EQ(cat.size(), 4u + 0x90 + 12);
  EXPECT_EQ(cat.substr(0, 6), Bytes({0xe9, 0x03, 0, 0, 'X', 0}));
  // 181119 is 0x2C37F, stored low byte first.
  EXPECT_EQ(cat.substr(0x68, 4), Bytes({0x7f, 0xc3, 0x02, 0x00}));
  EXPECT_EQ(cat.substr(0x84, 8), Bytes({0, 0, 0, 0, 0, 0, 0x49, 0x40}));
  // The text follows its record at 4 + 0x90 = 0x94, and the key starts from position 0 there, so
  // these are the eight bytes worked out above.
  EXPECT_EQ(cat.substr(0x94, 8), Bytes({0xde, 0xea, 0xe3, 0x0c, 0x9c, 0xc4, 0xb7, 0x23}));
  // Another focal length gives another key, and the text has another length, so the second lens
  // comes back right only if the reader steps over the first text and takes the key from the
  // second record.
  TCatalogLens y = x;
  y.name = "Y";
  y.efl = -25.5;
  y.text = "VERS 181119\nNAME Y\nSURF 0\n";
  std::vector<TCatalogLens> back;
  ASSERT_EQ(ReadLensCatalog(WriteLensCatalog({x, y}), back), 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "Y");
  EXPECT_EQ(back[1].text, y.text);
  EXPECT_EQ(back[1].efl, -25.5);
}

TEST(LensCatalog, HostileCatalogsAreRefused) {
  TCatalogLens x;
  x.name = "X";
  x.efl = 50;
  x.enpd = 10;
  x.text = "VERS 181119\n";
  const std::string good = WriteLensCatalog({x});
  TCatalogLens nan = x;
  // The writer passes such values through, which is how the tests get records that the reader has
  // to refuse.
  nan.efl = std::numeric_limits<double>::quiet_NaN();
  TCatalogLens noName = x;
  noName.name = "";
  std::string wrongKey = good;
  // With XOR, one flipped bit in the file is one flipped bit in the text: 'V' decodes as 'W', and
  // the text no longer starts with VERS.
  wrongKey[0x94] = char(wrongKey[0x94] ^ 1);
  std::string longName = good;
  // The name field is the 100 bytes from 4 to 103; the version follows at 0x68.
  for (size_t k = 4; k < 104; ++k) longName[k] = 'N';
  std::string lengthBeyond = good;
  // The text length is at 0x80. Raised from 12 to 13, it reaches one byte past the end of the
  // file.
  lengthBeyond[0x80] = char(13);
  const struct {
    const char* what;
    std::string bytes;
    VendorResult result;
  } cases[] = {
      {"shorter than 4 bytes", "\xE9\x03", VendorResult::UnknownVersion},
      {"version 1002", Bytes({0xEA, 0x03, 0, 0}) + good.substr(4), VendorResult::UnknownVersion},
      {"no lens", good.substr(0, 4), VendorResult::NoDesign},
      {"a record cut short", good + std::string(100, '\0'), VendorResult::TruncatedHeader},
      {"a length beyond the file", lengthBeyond, VendorResult::SizeBeyondFile},
      {"a name without its NUL", longName, VendorResult::BadName},
      {"an empty name", WriteLensCatalog({noName}), VendorResult::BadName},
      {"an EFL that is no number", WriteLensCatalog({nan}), VendorResult::BadNumber},
      {"text that does not decode to VERS", wrongKey, VendorResult::NotLensText},
  };
  for (const auto& c : cases) {
    std::vector<TCatalogLens> got(1);
    EXPECT_EQ(ReadLensCatalog(c.bytes, got), int(c.result)) << c.what;
    EXPECT_TRUE(got.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zmx
