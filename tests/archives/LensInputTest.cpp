// Reading a lens input the way its first bytes say, and of an archive only
// what the conversion needs.
#include <gtest/gtest.h>

#include <string>

#include "tests/TestUtil.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx {
namespace {

using test::Bytes;
using test::Entry1004;

// Every test starts from a reset process with one glass catalog loaded and reads its inputs from a
// folder of its own. Read returns only the result; the systems are left in the global ZmxSystems,
// so tests with several good inputs call ReleaseSystems before each, to be sure that what they
// check came from that input.
class LensInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    LoadAgfCatalog(test::DataPath("glass/MINI.AGF"));  // the singlet's glass
  }
  void TearDown() override { ResetProcessState(); }
  // The input written under name and read; the systems stay in ZmxSystems.
  TResult Read(const std::string& name, const std::string& bytes) {
    test::WriteBytes(dir / name, bytes);
    return ReadLensInput(dir / name, nullptr, nullptr);
  }
  // The singlet's opening lines give way to a version and the name the test will look for;
  // everything from "SURF 0" on is kept. Were "SURF 0" absent, find would give npos and substr
  // would throw.
  std::string Design(const std::string& name) const {
    return "VERS 1\r\nNAME " + name + "\r\n" + singlet.substr(singlet.find("SURF 0"));
  }
  // The entry is compressed, states its original size truthfully and leaves its type at 0, even
  // for an .AGF. A test that finds a catalog made here therefore finds it without the type field's
  // help.
  static std::string Member(const std::string& name, const std::string& bytes) {
    return Entry1004(name + ".LZW", test::TextbookLzw(bytes), true, bytes.size());
  }

  test::TempDir dir;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
};

// The four bytes are one little-endian number: E9 03 00 00 is 0x3E9 = 1001. The rows with a 1 in
// the third or fourth byte show that the high half counts too.
TEST(KindOfBytes, TheFirstFourBytesDecide) {
  const struct {
    std::string bytes;
    VendorKind kind;
  } cases[] = {
      {Bytes({0xE9, 0x03, 0, 0}), VendorKind::BinaryCatalog},  // 1001
      {Bytes({0xEA, 0x03, 0, 0, 'x'}), VendorKind::Archive},   // 1002
      {Bytes({0xEC, 0x03, 0, 0}), VendorKind::Archive},        // 1004
      {Bytes({0xEB, 0x03, 0, 0}), VendorKind::Text},           // 1003
      {Bytes({0xE8, 0x03, 0, 0}), VendorKind::Text},           // 1000
      {Bytes({0xE9, 0x03, 0, 1}), VendorKind::Text},
      {Bytes({0xE9, 0x03, 1, 0}), VendorKind::Text},
      {Bytes({0xE9, 0x03, 0}), VendorKind::Text},              // too short to say
      {"VERS 1\r\n", VendorKind::Text},
      {"", VendorKind::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfBytes(c.bytes), c.kind) << c.bytes.size();
}

// Text reads the same under .zmx and .zmf, and an archive also under .zmx. Text under .zar, in
// either letter case, is refused as an archive of unknown version, with the offset 0.
TEST_F(LensInput, ContentDecidesAndAZarMustBeAnArchive) {
  TCatalogLens lens;
  lens.name = "P-1";
  lens.efl = 50;
  lens.enpd = 10;
  lens.text = Design("From the catalog");
  const std::string archive = Member("L.ZMX", Design("From the archive"));
  const std::string coating = Member("COATING.DAT", "x");
  // Two inputs are cut at chosen places. 700 bytes keep the archive's 648-byte header and 52 bytes
  // of data, so the stated size runs beyond the file. 100 bytes of the catalog are its 4-byte
  // version and 96 of the 144 bytes that stand before a lens's text, so the offset is 4, where
  // that lens begins.
  const struct {
    const char* name;
    std::string bytes;
    ResultSource source;
    int status;
    const char* system;  // the first system's name
    int64_t at;          // where a container's reading stopped
  } cases[] = {
      {"a.zmx", Design("Text"), ResultSource::Lens, 1, "Text", -1},
      {"a.zmf", Design("Text"), ResultSource::Lens, 1, "Text", -1},
      {"a.zar", archive, ResultSource::Lens, 1, "From the archive", -1},
      {"a.zmx", archive, ResultSource::Lens, 1, "From the archive", -1},  // named wrong, read as it is
      {"a.zmf", test::WriteLensCatalog({lens}), ResultSource::Lens, 1, "From the catalog", -1},
      {"a.zar", Design("Text"), ResultSource::Archive, int(VendorResult::UnknownVersion), "", 0},
      {"A.ZAR", Design("Text"), ResultSource::Archive, int(VendorResult::UnknownVersion), "", 0},
      {"a.zar", Member("L.ZMX", Design("X")).substr(0, 700), ResultSource::Archive,
       int(VendorResult::SizeBeyondFile), "", 0},
      {"a.zmf", test::WriteLensCatalog({lens}).substr(0, 100), ResultSource::LensCatalog,
       int(VendorResult::TruncatedHeader), "", 4},
      // Read to its end: a header and "x" in one 9-bit code, two bytes.
      {"a.zar", coating, ResultSource::Archive, int(VendorResult::NoDesign), "", 0x288 + 2},
  };
  for (const auto& c : cases) {
    ReleaseSystems();
    const TResult r = Read(c.name, c.bytes);
    EXPECT_EQ(r.source, c.source) << c.name << " " << c.system;
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.system;
    EXPECT_EQ(r.offset, c.at) << c.name << " " << c.system;
    if (c.status > 0) {
      ASSERT_NE(ZmxSystems, nullptr) << c.name;
      EXPECT_EQ(ZmxSystems->FName, c.system) << c.name;
    }
  }
}

// The same members go through two readers: ReadArchive fails on a damaged or huge one, while
// ReadLensInput must get past it unless it is the first design or a catalog.
TEST_F(LensInput, OfAnArchiveOnlyTheDesignAndItsCatalogsAreDecompressed) {
  const std::string design = Member("L.ZMX", Design("First"));
  // 0x80 0x00 begins with the nine bits 1 0000 0000, code 256, while a first code must be a single
  // byte, at most 255. Decoding fails at the start of the data.
  const std::string damaged = Entry1004("COATING.DAT.LZW", Bytes({0x80, 0x00}), true, 10, 2, 6);
  // 1 GiB of one byte in 100 KB, its size not stated (version 1002).
  const std::string bomb = test::Entry1002("ABG_DATA.DAT.LZW", test::RunLzw('0', uint64_t(1) << 30), true, 16);
  std::vector<TArchiveMember> all;
  // As unpack reads it: the damaged code is the first of the second member's data.
  const int64_t second = int64_t(design.size()), data = 0x288;
  const TResult unpacked = ReadArchive(design + damaged, all);
  EXPECT_EQ(unpacked.status, int(VendorResult::CorruptLzw));
  EXPECT_EQ(unpacked.offset, second + data);
  EXPECT_EQ(ReadArchive(design + bomb, all).status, int(VendorResult::TooLarge));
  // Order settles which design is taken: the first .ZMX, in either letter case. Damage in a later
  // design goes unnoticed, while a damaged first design fails the reading although a good one
  // follows it.
  const struct {
    const char* what;
    std::string bytes;
    int status;
    const char* system;
    int64_t at;
  } cases[] = {
      {"a damaged coating", design + damaged, 1, "First", -1},
      {"a member of 1 GiB", design + bomb, 1, "First", -1},
      {"the bomb before the design", bomb + design, 1, "First", -1},
      {"a second design, damaged", design + Entry1004("M.zmx.LZW", Bytes({0x80, 0x00}), true, 10), 1, "First", -1},
      {"the design damaged", Entry1004("D.ZMX.LZW", Bytes({0x80, 0x00}), true, 10) + design,
       int(VendorResult::CorruptLzw), "", data},
      {"a catalog damaged", design + Entry1004("SCHOTT.agf.LZW", Bytes({0x80, 0x00}), true, 10, 2, 5),
       int(VendorResult::CorruptLzw), "", second + data},
      {"a design in lower case", Member("lower.zmx", Design("Lower")) + design, 1, "Lower", -1},
  };
  for (const auto& c : cases) {
    ReleaseSystems();
    const TResult r = Read("a.zar", c.bytes);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.offset, c.at) << c.what;
    if (c.status > 0) {
      ASSERT_NE(ZmxSystems, nullptr) << c.what;
      EXPECT_EQ(ZmxSystems->FName, c.system) << c.what;
    } else {
      EXPECT_EQ(r.source, ResultSource::Archive) << c.what;
    }
  }
}

TEST_F(LensInput, AnArchivesCatalogsGoWithItsSystems) {
  // The design names its own catalog, which the archive brings.
  std::string design = Design("Own");
  design.insert(design.find("SURF 0"), "GCAT OWN\r\n");
  const std::string archive = Member("L.ZMX", design) + Member("OWN.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  for (int round = 0; round < 2; ++round) {
    ReleaseSystems();
    ASSERT_EQ(Read("a.zar", archive).status, 1) << round;
    ASSERT_NE(ZmxSystems, nullptr);
    ASSERT_NE(ZmxSystems->FCatalogs, nullptr);
    ASSERT_NE(BundledTables, nullptr);
    // FMaterials is a pointer, so this compares addresses: the system uses the very list held in
    // BundledTables, not a copy with equal contents.
    EXPECT_EQ(ZmxSystems->FCatalogs->FMaterials, BundledTables->FMaterials);
    EXPECT_EQ(BundledTables->FNext, nullptr) << round;  // the first reading's went with its systems
    EXPECT_EQ(CatalogTables, nullptr);  // which no other lens file can name
  }
  ReleaseSystems();
  EXPECT_EQ(BundledTables, nullptr);
}

TEST_F(LensInput, ACatalogTheLastArchivesBroughtIsTheSameCatalog) {
  // Archives of one vendor bring the same catalog in the same bytes: each
  // reading must give what the catalog's own text gives, under the member's
  // own name, whether the bytes were met before or not.
  const std::string mini = test::ReadBytes(test::DataPath("glass/MINI.AGF"));
  std::string other = mini;
  // Only the last digit changes and the length stays the same, so neither the catalog's name nor
  // its size is enough to tell this text from the other.
  other.replace(other.find("1.03961212"), 10, "1.03961213");  // N-BK7 a little different
  auto archive = [&](const std::string& catalog, const std::string& text) {
    std::string design = Design("D");
    design.insert(design.find("SURF 0"), "GCAT " + catalog + "\r\n");
    return Member("L.ZMX", design) + Member(catalog + ".AGF", text);
  };
  // The order matters: known bytes come under a new name, then under the old one again, then the
  // old name brings new bytes, and at the end the first pair returns.
  const struct {
    const char* catalog;
    const std::string& text;
  } reads[] = {{"OWN", mini}, {"MINE", mini}, {"OWN", mini}, {"OWN", other}, {"MINE", other}, {"OWN", mini}};
  for (const auto& c : reads) {
    ReleaseSystems();
    ASSERT_EQ(Read("a.zar", archive(c.catalog, c.text)).status, 1) << c.catalog;
    ASSERT_NE(ZmxSystems->FCatalogs, nullptr);
    TMaterial* fresh = nullptr;
    ParseAgfCatalog(c.text, c.catalog, &fresh);
    const TMaterial* a = ZmxSystems->FCatalogs->FMaterials;
    // The counts are compared because the loop below stops at the end of the shorter list and
    // would pass over missing or extra materials.
    EXPECT_EQ(CountMaterials(a), CountMaterials(fresh)) << c.catalog;
    for (const TMaterial* b = fresh; a && b; a = a->FNext, b = b->FNext) {
      EXPECT_EQ(a->FName, b->FName) << c.catalog;
      EXPECT_EQ(a->FCatalog, c.catalog);
      EXPECT_EQ(a->FCoef, b->FCoef) << c.catalog << " " << a->FName;
      EXPECT_EQ(a->FLambdaMax, b->FLambdaMax) << c.catalog << " " << a->FName;
    }
    delete fresh;
  }
}

TEST_F(LensInput, AnArchiveBeyondTheLimitsSaysWhich) {
  const std::string design = Member("L.ZMX", Design("First"));
  const TResult many = Read("a.zar", [&] {
    std::string s = design;
    for (int k = 1; k < 1025; ++k) s += Entry1004("m" + std::to_string(k), "x", false, 1);
    return s;
  }());
  EXPECT_EQ(many.status, int(VendorResult::TooLarge));
  EXPECT_EQ(many.detail, "more than 1024 members");
  EXPECT_EQ(many.offset, int64_t(design.size() + 1023 * (0x288 + 1)));  // where the 1025th begins
  // What the design itself decompresses to counts.
  const TResult big = Read("b.zar", test::Entry1002("L.ZMX", test::RunLzw('V', 67108865), true));
  EXPECT_EQ(big.status, int(VendorResult::TooLarge));
  EXPECT_EQ(big.detail, "member L.ZMX decompresses to more than 64 MiB");
  EXPECT_EQ(big.offset, 0);
  EXPECT_EQ(ZmxSystems, nullptr);
}

}  // namespace
}  // namespace zmx
