#include <gtest/gtest.h>

#include "base/FakeServices.h"
#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Material.h"

namespace zmx {
namespace {

TMaterial* Make(const char* name, TMaterial* chain) {
  double c = 2.25;
  return new TMaterial(name, 1, chain, &c, 1, 0.35, 0.75);
}

TEST(MaterialChain, JoinFindAndOwnership) {
  TMaterial* head = Make("N-BK7", nullptr);
  EXPECT_EQ(head->FHead, head);
  EXPECT_EQ(FindMaterial(head, "n-bk7"), head);
  TMaterial* b = Make("SF5", head);
  TMaterial* c = Make("sf5", b);  // joined through a middle member: still the tail
  EXPECT_EQ(c->FHead, head);
  EXPECT_EQ(b->FNext, c);
  EXPECT_EQ(FindMaterial(c, "SF5"), b);  // the one nearer the head
  std::string long39(39, 'X');
  TMaterial* d = Make(long39.c_str(), head);
  EXPECT_EQ(d->FName.size(), 38u);
  EXPECT_EQ(FindMaterial(head, long39), nullptr);
  EXPECT_EQ(FindMaterial(head, long39.substr(0, 38)), d);
  delete b;  // a middle record only leaves the chain
  EXPECT_EQ(head->FNext, c);
  EXPECT_EQ(CountMaterials(head), 3u);
  delete head;  // the head takes the rest with it (the sanitizer sees leaks)
}

class CatalogTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    test::WriteBytes(dir / "ABC.AGF", "NM G1 1\r\nCD 2.25\r\n");
    test::WriteBytes(dir / "ohara.agf", "NM G2 1\r\nCD 2.25\r\n");
    test::WriteBytes(dir / "X.agf", "NM G3 1\r\nCD 2.25\r\n");
    test::WriteBytes(dir / "EMPTY.AGF", "CC nothing\r\n");
    test::fs::create_directory(dir / "SUB.AGF");
  }
  void TearDown() override { ResetProcessState(); }
  std::string Folder() const { return dir.path() + "/"; }
  void Load(TMatTabList** list, const std::string& name) {
    std::string path = Folder() + name;
    LoadCatalogTable(list, name.c_str(), path.c_str());
  }
  test::TempDir dir;
};

TEST_F(CatalogTableTest, NamesResolveToFilesOnceAndAreShared) {
  FakeServices fake;
  ScopedServices use(fake);
  TMatTabList* first = nullptr;
  TMatTabList* second = nullptr;
  Load(&first, "ABC");  // folder + ABC + ".AGF"
  Load(&first, "OHARA");  // found as ohara.agf, as Windows would
  Load(&first, "X.agf");  // keeps its own extension
  Load(&first, "SUB");    // a folder is refused
  Load(&first, "EMPTY");  // a catalog without glasses is not kept
  Load(&first, "NONE");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FName, "ABC");
  ASSERT_NE(first->FNext, nullptr);
  EXPECT_EQ(first->FNext->FName, "OHARA");
#ifdef _WIN32
  EXPECT_EQ(first->FNext->FMaterials->FCatalog, "OHARA");  // Windows opens the name as written
#else
  EXPECT_EQ(first->FNext->FMaterials->FCatalog, "ohara");  // the file's own name, as found
#endif
  ASSERT_NE(first->FNext->FNext, nullptr);
  EXPECT_EQ(first->FNext->FNext->FName, "X.agf");
  EXPECT_EQ(first->FNext->FNext->FNext, nullptr);

  size_t reads = 0;
  for (auto& c : fake.calls) reads += c.rfind("ReadWholeFile", 0) == 0;
  Load(&second, "abc");  // cached: no second read, same chain
  size_t readsAfter = 0;
  for (auto& c : fake.calls) readsAfter += c.rfind("ReadWholeFile", 0) == 0;
  EXPECT_EQ(reads, readsAfter);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->FMaterials, first->FMaterials);

  FreeCatalogTables(first, true);
  FreeCatalogTables(second, true);
  ASSERT_NE(CatalogTables, nullptr);  // the cache still owns the chains
  EXPECT_EQ(FindMaterial(CatalogTables->FMaterials, "G3")->FName, "G3");
}

TEST_F(CatalogTableTest, AFileTheFolderLoadKeptIsTakenFromItsCopy) {
  // Two records, the second with its own range, so that a copy must carry
  // every field and stop at its file's last record.
  test::WriteBytes(dir / "ABC.AGF", "NM G1 1\r\nCD 2.25\r\nNM G4 2\r\nCD 1 0.01 0.2\r\nLD 0.4 2.1\r\n");
  FakeServices fake;
  ScopedServices use(fake);
  const auto reads = [&] {
    size_t n = 0;
    for (auto& c : fake.calls) n += c.rfind("ReadWholeFile", 0) == 0;
    return n;
  };
  LoadCatalogFolder(Folder(), nullptr, true);
  ASSERT_EQ(CountMaterials(CatalogMaterials), 4u);  // G1, G4, G2, G3 in some order of files
  const size_t folderReads = reads();
  TMatTabList* list = nullptr;
  Load(&list, "ABC");
  Load(&list, "X.agf");
#ifndef _WIN32
  Load(&list, "OHARA");  // found as ohara.agf (Windows opens the name as written, which is no file kept)
#endif
  EXPECT_EQ(reads(), folderReads);  // none read again
  // The records are those a reading of each file alone gives.
  for (const TMatTabList* t = list; t; t = t->FNext) {
    TMaterial* fresh = nullptr;
    LoadAgfCatalog(ResolvePathCase(Folder() + (t->FName == "X.agf" ? t->FName : t->FName + ".AGF")), &fresh);
    ASSERT_NE(fresh, nullptr) << t->FName;
    EXPECT_EQ(CountMaterials(t->FMaterials), CountMaterials(fresh)) << t->FName;
    for (const TMaterial *a = t->FMaterials, *b = fresh; a && b; a = a->FNext, b = b->FNext) {
      EXPECT_EQ(a->FName, b->FName);
      EXPECT_EQ(a->FCatalog, b->FCatalog) << a->FName;
      EXPECT_EQ(a->FFormula, b->FFormula) << a->FName;
      EXPECT_EQ(a->FCoef, b->FCoef) << a->FName;
      EXPECT_EQ(a->FLambdaMin, b->FLambdaMin) << a->FName;
      EXPECT_EQ(a->FLambdaMax, b->FLambdaMax) << a->FName;
    }
    delete fresh;
  }
  FreeCatalogTables(list, true);
  list = nullptr;

  // Without keep, or for a file the folder load did not read, the file is read.
  ResetProcessState();
  LoadCatalogFolder(Folder());
  EXPECT_EQ(CatalogFiles, nullptr);
  size_t before = reads();
  Load(&list, "ABC");
  EXPECT_EQ(reads(), before + 1);
  FreeCatalogTables(list, true);
  list = nullptr;
  ResetProcessState();
  test::TempDir other;
  test::WriteBytes(other / "ABC.AGF", "NM G9 1\r\nCD 2.25\r\n");
  LoadCatalogFolder(Folder(), nullptr, true);
  before = reads();
  const std::string path = other.path() + "/ABC";
  LoadCatalogTable(&list, "ABC", path.c_str());
  EXPECT_EQ(reads(), before + 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->FMaterials->FName, "G9");
  FreeCatalogTables(list, true);
}

TEST_F(CatalogTableTest, NameFromPathAndMissingArguments) {
  TMatTabList* list = nullptr;
  LoadCatalogTable(nullptr, "ABC", "x");
  std::string path = Folder() + "ABC";
  LoadCatalogTable(&list, nullptr, path.c_str());
  LoadCatalogTable(&list, "", path.c_str());
  LoadCatalogTable(&list, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->FName, "ABC");
  ASSERT_NE(list->FNext, nullptr);
  EXPECT_EQ(list->FNext->FNext, nullptr);
  FreeCatalogTables(list, true);
}

}  // namespace
}  // namespace zmx
