#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zmxwrk/Result.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/archives/VendorResult.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/output/ModelText.h"

namespace zmx {
namespace {

TEST(Words, TheLensReaderSpeaksTheWindowsRussian) {
  // The window's texts, as users have always read them.
  const char* const kRussian[] = {
      "Файл не открывается на чтение (м/б блокирован)", "Файл нулевой длины или длину не удаётся узнать",
      "Не удаётся выделить память для загрузки файла",  "Не удаётся прочитать открытый файл на длину",
      "Не удаётся выделить память под объект модели",    "Модель непоследовательная - не поддерживается",
      "Встретилась поверхность нестандартного типа",    "Не обнаружено ни одного описания поверхности",
      "Из удалось выделить ни одного модельного тела",   "Число за пределами допустимого диапазона",
  };
  for (int code = -1; code >= -10; --code) {
    EXPECT_STREQ(Describe(ResultSource::Lens, code, Language::Russian), kRussian[-code - 1]) << code;
    EXPECT_STREQ(ReaderMessage(code), kRussian[-code - 1]) << code;
    EXPECT_NE(*Describe(ResultSource::Lens, code), '\0') << code;
  }
  EXPECT_STREQ(Describe(ResultSource::Lens, -8), "no surface description found");
  // Beyond the reader's codes there are no words, and no message for the window.
  EXPECT_STREQ(Describe(ResultSource::Lens, -11, Language::Russian), "");
  EXPECT_EQ(ReaderMessage(-11), nullptr);
  EXPECT_EQ(ReaderMessage(0), nullptr);
  EXPECT_EQ(ReaderMessage(3), nullptr);
}

TEST(Words, EveryCodeOfEverySourceHasWordsInBothLanguages) {
  struct Range {
    ResultSource source;
    int last;  // codes -1 to last
    std::set<int> gaps;
  };
  const Range ranges[] = {
      {ResultSource::Lens, int(ZmxResult::NotFinite), {}},
      {ResultSource::Archive, int(VendorResult::BadNumber), {}},
      {ResultSource::LensCatalog, int(VendorResult::BadNumber), {}},
      {ResultSource::GlassCatalog, int(AgfResult::ShortRead), {}},
      {ResultSource::Coefficients, int(CoefReadResult::Implausible), {}},
      {ResultSource::CoefficientsWrite, int(CoefWriteResult::CannotWrite), {}},
      {ResultSource::Model, int(SaveResult::NotFinite), {-3, -4, -5, -6, -7, -8, -9}},
  };
  for (const Range& r : ranges) {
    std::set<std::string> english;
    for (int code = -1; code >= r.last; --code) {
      const std::string en = Describe(r.source, code), ru = Describe(r.source, code, Language::Russian);
      if (r.gaps.count(code)) {
        EXPECT_EQ(en, "") << int(r.source) << " " << code;
        continue;
      }
      EXPECT_FALSE(en.empty()) << int(r.source) << " " << code;
      EXPECT_FALSE(ru.empty()) << int(r.source) << " " << code;
      EXPECT_NE(en, ru) << int(r.source) << " " << code;
      EXPECT_TRUE(english.insert(en).second) << "two codes, one text: " << en;
    }
    // One past the last code has none: the table is no longer than the codes.
    EXPECT_STREQ(Describe(r.source, r.last - 1), "") << int(r.source);
    EXPECT_STREQ(Describe(r.source, 0), "no error");
    EXPECT_STREQ(Describe(r.source, 5, Language::Russian), "без ошибок");
  }
  // The archive and the binary catalog share the container's codes.
  EXPECT_STREQ(Describe(ResultSource::Archive, int(VendorResult::CorruptLzw)),
               Describe(ResultSource::LensCatalog, int(VendorResult::CorruptLzw)));
  // A writer's -1 is the window's label.
  EXPECT_STREQ(Describe(ResultSource::Model, -1, Language::Russian), "Ошибка - файл не создан");
  EXPECT_STREQ(OutOfMemoryText(), "out of memory");
  EXPECT_STRNE(OutOfMemoryText(Language::Russian), OutOfMemoryText());
}

TEST(Words, ResultTextSaysWhereReadingStopped) {
  struct Case {
    TResult result;
    Language language;
    const char* text;
  };
  const Case cases[] = {
      {{ResultSource::Lens, -7, 20}, Language::English, "-7 a surface of a type other than standard (line 20)"},
      {{ResultSource::Lens, -7, 20}, Language::Russian, "-7 Встретилась поверхность нестандартного типа (строка 20)"},
      {{ResultSource::Archive, -4, 0, 1024}, Language::English,
       "-4 a stored size goes beyond the end of the file (at byte 1024)"},
      {{ResultSource::Archive, -4, 0, 0}, Language::Russian, "-4 Размер записи выходит за конец файла (байт 0)"},
      {{ResultSource::Model, -1, 0, -1, "No space left on device"}, Language::English,
       "-1 the model file cannot be written: No space left on device"},
      {{ResultSource::Lens, 2}, Language::English, "2 no error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultText(c.result, c.language), c.text);
}

}  // namespace
}  // namespace zmx
