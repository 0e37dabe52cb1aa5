/*
 * Checks the words that go with result codes and refusals, in English and in Russian. Describe
 * gives the bare words for a source and a code; ResultText sets the code before them and the place
 * and the detail after them; NamedResultText also puts the source's name in front. Refusals built
 * from counts, names and measures come as a TWords, one text per language. The expectations are
 * literal texts, so a changed wording must be changed here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zmxwrk/Codec.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/SafeFile.h"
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
  // Code -1 stands at index 0 and -10 at index 9, hence -code - 1: the order of the list above is
  // the order of the codes.
  for (int code = -1; code >= -10; --code) {
    EXPECT_STREQ(Describe(ResultSource::Lens, code, Language::Russian), kRussian[-code - 1]) << code;
    EXPECT_NE(*Describe(ResultSource::Lens, code), '\0') << code;
  }
  EXPECT_STREQ(Describe(ResultSource::Lens, -8), "no surface description found");
  // Beyond the reader's codes there are no words.
  EXPECT_STREQ(Describe(ResultSource::Lens, -11, Language::Russian), "");
  // An unknown code must give an empty string and not a null pointer, which EXPECT_STREQ tells
  // apart.
  EXPECT_STREQ(Describe(ResultSource::Lens, -11), "");
}

TEST(Words, EveryCodeOfEverySourceHasWordsInBothLanguages) {
  struct Range {
    ResultSource source;
    int last;  // codes -1 to last
    std::set<int> gaps;
  };
  // The ends are taken from the enums by name. When a code with words is added after one of them,
  // the check one past the end fails until the row names the new last code.
  const Range ranges[] = {
      {ResultSource::Lens, int(ZmxResult::NotFinite), {}},
      {ResultSource::Archive, int(VendorResult::BadNumber), {}},
      {ResultSource::LensCatalog, int(VendorResult::BadNumber), {}},
      {ResultSource::GlassCatalog, int(AgfResult::ShortRead), {}},
      {ResultSource::Coefficients, int(CoefReadResult::Implausible), {}},
      {ResultSource::CoefficientsWrite, int(CoefWriteResult::CannotWrite), {}},
      {ResultSource::Model, int(SaveResult::RefusedByTrace), {-3, -4, -5, -6, -7, -8, -9}},
      {ResultSource::File, int(ReplaceResult::NotAFile), {}},
  };
  for (const Range& r : ranges) {
    // A new set for each source: a text must be unique within its source, while two sources may
    // share one, as the archive and the binary catalog do below.
    std::set<std::string> english;
    for (int code = -1; code >= r.last; --code) {
      const std::string en = Describe(r.source, code), ru = Describe(r.source, code, Language::Russian);
      // A gap must stay without words, so it skips the checks that ask for them.
      if (r.gaps.count(code)) {
        EXPECT_EQ(en, "") << int(r.source) << " " << code;
        continue;
      }
      EXPECT_FALSE(en.empty()) << int(r.source) << " " << code;
      EXPECT_FALSE(ru.empty()) << int(r.source) << " " << code;
      EXPECT_NE(en, ru) << int(r.source) << " " << code;
      // second is false when the text is already in the set, that is, when an earlier code of this
      // source has the same words.
      EXPECT_TRUE(english.insert(en).second) << "two codes, one text: " << en;
    }
    // One past the last code has none: the table is no longer than the codes.
    EXPECT_STREQ(Describe(r.source, r.last - 1), "") << int(r.source);
    // Only negative codes are failures: 0 and a positive 5 both read as no error, whatever the
    // source.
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
  // A container's refusal names the reader that spoke, in the same language.
  const Case named[] = {
      {{ResultSource::Archive, -10, 0, 4096, "member X decompresses to more than 64 MiB"}, Language::English,
       "archive: -10 the archive goes beyond the reader's limits (at byte 4096): member X decompresses to more than "
       "64 MiB"},
      // A detail without Russian words (a name alone) serves both languages.
      {{ResultSource::Archive, -7, 0, 4096, "X.ZMX"}, Language::Russian,
       "архив: -7 Две записи носят одно имя (байт 4096): X.ZMX"},
      {{ResultSource::LensCatalog, -12, 0, 148}, Language::English,
       "lens catalog: -12 a lens does not decode to ZMX text (an unknown catalog variant) (at byte 148)"},
      {{ResultSource::LensCatalog, -3, 0, 0}, Language::Russian, "каталог линз: -3 Заголовок записи обрезан (байт 0)"},
  };
  for (const Case& c : named) EXPECT_EQ(NamedResultText(c.result, c.language), c.text);
  // With a detail in each language, each text takes its own. The X.ZMX row above gives only the
  // first, which then appears in the Russian text too.
  TResult both{ResultSource::Archive, -10, 0, 4096, "in English"};
  both.detailRu = "по-русски";
  EXPECT_EQ(NamedResultText(both), "archive: -10 the archive goes beyond the reader's limits (at byte 4096): in English");
  EXPECT_EQ(NamedResultText(both, Language::Russian),
            "архив: -10 Содержимое превышает допустимый предел (байт 4096): по-русски");
}

// The details of a refused archive, in both languages.
TEST(Words, AnArchiveRefusalSaysWhichMemberAndWhichLimit) {
  // The row with an empty Russian reason shows the fallback: the English "what" follows the
  // Russian prefix. Limits go in as bytes and come out in MiB: 64 << 20 is 67108864 bytes, told as
  // 64 MiB.
  const struct {
    TWords words;
    const char* english;
    const char* russian;
  } cases[] = {
      {MemberWords("a.dat"), "member a.dat", "запись a.dat"},
      {MemberWords("a.dat", WideCodesWords()), "member a.dat: its dictionary outgrows 24-bit codes",
       "запись a.dat: её словарь не умещается в 24-битных кодах"},
      {MemberWords("a.dat", {"what", ""}), "member a.dat: what", "запись a.dat: what"},
      {MemberTooLargeWords("L.ZMX", uint64_t(64) << 20), "member L.ZMX decompresses to more than 64 MiB",
       "запись L.ZMX распаковывается в более чем 64 МиБ"},
      {ArchiveTooLargeWords(uint64_t(256) << 20), "the members decompress to more than 256 MiB in all",
       "записи распаковываются всего в более чем 256 МиБ"},
      {TooManyMembersWords(1024), "more than 1024 members", "записей больше 1024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.words.In(Language::English), c.english);
    EXPECT_EQ(c.words.In(Language::Russian), c.russian);
  }
}

// The reasons the reader words itself, in both languages: the Russian noun
// agrees with its count, and every name of a quantity has its own words.
TEST(Words, ReasonsInBothLanguages) {
  // Turns Windows-1251 bytes into UTF-8, to be set against the literals here. The texts that In
  // gives in the test above are compared without this step.
  auto ru = [](const TWords& w) { return Cp1251ToUtf8(w.russian); };
  const TConicFit best{0.02, -0.5, 0.0012};
  struct Plural {
    int more;
    const char* words;
  };
  // Russian has three forms: one for 1 and 21, one for 2 to 4, one for 5 and up. 11 ends in 1 yet
  // takes the third, so the last digit alone does not decide.
  const Plural plurals[] = {{1, "ещё 1 другой чётной асферики"},  {2, "ещё 2 других чётных асферик"},
                            {4, "ещё 4 других чётных асферик"},   {5, "ещё 5 других чётных асферик"},
                            {11, "ещё 11 других чётных асферик"}, {21, "ещё 21 другой чётной асферики"}};
  for (const Plural& p : plurals) {
    // Surface 3 departs by 0.2 mm and p.more others are refused with it. The advice must then name
    // 0.004, the tolerance given for them together, and not the 0.0012 of this one fit.
    const TWords w = AsphereRefusalWords(3, 0.2, best, p.more, 0.004);
    EXPECT_NE(ru(w).find(p.words), std::string::npos) << p.more << ": " << ru(w);
    EXPECT_NE(ru(w).find("--asphere-tolerance 0.004 (/ASPHERE_TOLERANCE=0.004), чтобы записать их коники"),
              std::string::npos) << ru(w);
  }
  // With no other aspheres the advice rests on this fit alone. Distances are rounded for print:
  // 0.138125 to 0.1381, and 0.0043505 to 0.0044, which is also the tolerance proposed and is not
  // below the fit's own departure.
  EXPECT_EQ(ru(AsphereRefusalWords(2, 0.138125, {0.242, -0.5757, 0.0043505})),
            "поверхность 2: чётная асферика отходит от своей базовой коники на 0.1381 мм, наилучшая коника - на "
            "0.0044 мм: преобразуйте с --asphere-tolerance 0.0044 (/ASPHERE_TOLERANCE=0.0044), чтобы записать её");
  // The last argument counts later aspheres that were not fitted. Noun and verb both follow it: 1,
  // 3 and 5 take three different endings, and 12 goes with 5 although it ends in 2.
  EXPECT_NE(ru(AsphereRefusalWords(2, 0.1, best, 0, 0, 1)).find("; 1 чётная асферика после них не подобрана"),
            std::string::npos);
  EXPECT_NE(ru(AsphereRefusalWords(2, 0.1, best, 0, 0, 3)).find("; 3 чётные асферики после них не подобраны"),
            std::string::npos);
  EXPECT_NE(ru(AsphereRefusalWords(2, 0.1, best, 0, 0, 12)).find("; 12 чётных асферик после них не подобрано"),
            std::string::npos);
  EXPECT_NE(ru(AsphereRefusalWords(2, 0.1, best, 0, 0, 5)).find("; 5 чётных асферик после них не подобрано"),
            std::string::npos);

  // The flags tell why the semi-diameter is missing: the first that there is no DIAM line, the
  // second that DIAM is 0. With both set, the reason names both, as the eight-surface case shows.
  EXPECT_EQ(ru(NoSemiDiameterWords({4}, true, false)),
            "поверхность 4 не имеет полудиаметра (нет строки DIAM), поэтому тело из неё не составлено: модельному "
            "телу нужны полудиаметры его граней");
  EXPECT_EQ(NoSemiDiameterWords({1, 2, 3}, false, true).english,
            "surfaces 1, 2 and 3 have no semi-diameter (DIAM 0), so no body was made of them: a model body needs the "
            "semi-diameters of its faces");
  // Six are named, the seventh beside them is counted.
  EXPECT_EQ(NoSemiDiameterWords({1, 2, 3, 4, 5, 6}, true, false).english.substr(0, 28), "surfaces 1, 2, 3, 4, 5 and 6");
  // rfind from position 0 can match only at the start, so this asks whether the text begins with
  // the phrase.
  EXPECT_EQ(ru(NoSemiDiameterWords({1, 2, 3, 4, 5, 6, 7}, true, false)).rfind("поверхности 1, 2, 3, 4, 5, 6 и ещё 1 не ", 0),
            0u);
  EXPECT_EQ(ru(NoSemiDiameterWords({1, 2, 3, 4, 5, 6, 7, 8}, true, true)),
            "поверхности 1, 2, 3, 4, 5, 6 и ещё 2 не имеют полудиаметров (нет строки DIAM или DIAM 0), поэтому тела "
            "из них не составлены: модельному телу нужны полудиаметры его граней");

  // Every name a body's overflow is told by has its Russian words.
  const char* const names[] = {"position",        "length",          "front diameter",       "back diameter",
                               "front curvature", "back curvature",  "front conic constant", "back conic constant",
                               "direction",       "front rim",       "back rim"};
  // Catches two names given the same Russian words, which the prefix check alone would let pass.
  std::set<std::string> seen;
  for (const char* n : names) {
    const TWords w = BodyBeyondRangeWords(5, n, false);
    EXPECT_EQ(w.english, std::string("surface 5: the ") + n + " of its body is beyond the range of numbers");
    EXPECT_EQ(ru(w).rfind("поверхность 5: у её тела ", 0), 0u) << ru(w);
    EXPECT_TRUE(seen.insert(ru(w)).second) << n;
  }
  // This name ends in a wavelength's own name, so it is not in the list above: the part before it
  // is translated and Blue is carried over unchanged.
  EXPECT_EQ(ru(BodyBeyondRangeWords(5, "index at Blue", false)),
            "поверхность 5: у её тела показатель преломления на длине волны Blue выходит за пределы чисел");
  // The last argument adds the cause in brackets: coordinate breaks before the surface moved the
  // body that far.
  EXPECT_EQ(ru(BodyBeyondRangeWords(7, "position", true)),
            "поверхность 7: у её тела положение выходит за пределы чисел (так далеко его сдвигают разрывы координат "
            "перед ней)");
  EXPECT_EQ(ru(ExtentBeyondRangeWords(true)), "диаметр системы выходит за пределы чисел");
  EXPECT_EQ(ExtentBeyondRangeWords(false).english, "the system's length is beyond the range of numbers");
  // A glass name from the file stands in the reason as it was read.
  EXPECT_EQ(BreakInGlassWords(7, "\xD1\xD2").russian, Utf8ToCp1251("поверхность 7: разрыв координат внутри стекла ", '?') +
                                                          "\xD1\xD2");
  EXPECT_EQ(FittedConicWords(3, {0, 0, 0.5}).russian,
            "поверхность 3: чётная асферика записана наилучшей коникой (плоскость), которая отходит от неё на 0.5 мм");
  // The two refusals open differently, so either opening is accepted; both begin with the
  // surface's number.
  for (const TWords& w : {TooManyAspheresWords(9, 1000), AsphereBeyondRangeWords(9)})
    EXPECT_EQ(ru(w).rfind("поверхность 9: чётная асферика не подобрана", 0) == 0 ||
                  ru(w).rfind("поверхность 9: стрелка прогиба", 0) == 0,
              true) << ru(w);
}

}  // namespace
}  // namespace zmx
