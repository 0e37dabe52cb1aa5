/*
 * Words results, refusals and notes in English and Russian. A result code is looked up by its
 * family and number in one table, and ResultText adds the place and the detail; the other
 * functions build a TWords pair straight from surface numbers, shapes, fits and lengths. The
 * Russian half comes in two encodings: functions that pass their words through Ru give
 * Windows-1251, the others leave them in UTF-8 as written here. Text inserted into a sentence must
 * match, or be converted on the way in, since one string cannot mix the two.
 */
#include "zmxwrk/Words.h"

#include <iterator>

#include "base/Format.h"
#include "zmxwrk/Codec.h"

namespace zmx {

namespace {

// The codes of the archive and of the binary lens catalog are one set.
enum class Family : uint8_t { Lens, Vendor, Glass, CoefRead, CoefWrite, Model, File };

// Sources that share a set of codes map to one family, so a code needs one row for both. A value
// that is no enumerator falls through the switch and is worded as a lens result.
Family FamilyOf(ResultSource s) {
  switch (s) {
    case ResultSource::Lens: return Family::Lens;
    case ResultSource::Archive:
    case ResultSource::LensCatalog: return Family::Vendor;
    case ResultSource::GlassCatalog: return Family::Glass;
    case ResultSource::Coefficients: return Family::CoefRead;
    case ResultSource::CoefficientsWrite: return Family::CoefWrite;
    case ResultSource::Model: return Family::Model;
    case ResultSource::File: return Family::File;
  }
  return Family::Lens;
}

// One code of one family in both languages. The texts are literals, so Describe can hand out the
// pointers without anyone owning them.
struct Row {
  Family family;
  // Means something only together with the family: -10 is a number out of range for a lens but a
  // reader's limit for an archive, and each family has its own -1.
  int code;
  const char* english;
  const char* russian;
};

// Every failure code of every reader and writer. The lens reader's Russian
// texts are the window's, word for word (its typing errors included: users
// and their notes know them so).
const Row kRows[] = {
    {Family::Lens, -1, "the file cannot be opened for reading (it may be locked)",
     "Файл не открывается на чтение (м/б блокирован)"},
    {Family::Lens, -2, "the file is empty or its length cannot be found",
     "Файл нулевой длины или длину не удаётся узнать"},
    {Family::Lens, -3, "no memory to load the file", "Не удаётся выделить память для загрузки файла"},
    {Family::Lens, -4, "the file could not be read to its full length", "Не удаётся прочитать открытый файл на длину"},
    {Family::Lens, -5, "no memory for a system record", "Не удаётся выделить память под объект модели"},
    {Family::Lens, -6, "the design is not sequential (a MODE other than SEQ)",
     "Модель непоследовательная - не поддерживается"},
    {Family::Lens, -7, "a surface of a type other than standard", "Встретилась поверхность нестандартного типа"},
    {Family::Lens, -8, "no surface description found", "Не обнаружено ни одного описания поверхности"},
    {Family::Lens, -9, "no model body could be assembled", "Из удалось выделить ни одного модельного тела"},
    {Family::Lens, -10, "a number beyond the range a model can hold", "Число за пределами допустимого диапазона"},

    {Family::Vendor, -1, "the file is empty or ends inside an entry", "Файл пуст или обрывается внутри записи"},
    {Family::Vendor, -2, "not a ZEMAX archive or lens catalog of a known version",
     "Это не архив ZEMAX и не каталог линз известной версии"},
    {Family::Vendor, -3, "an entry's header is cut short", "Заголовок записи обрезан"},
    {Family::Vendor, -4, "a stored size goes beyond the end of the file", "Размер записи выходит за конец файла"},
    {Family::Vendor, -5, "a compression flag is neither 0 nor 1", "Признак сжатия не равен ни 0, ни 1"},
    {Family::Vendor, -6, "a member's name is missing, malformed or no file may have it",
     "Имя записи отсутствует, искажено или недопустимо для файла"},
    {Family::Vendor, -7, "two members have one name", "Две записи носят одно имя"},
    {Family::Vendor, -8, "compressed data is damaged", "Сжатые данные повреждены"},
    {Family::Vendor, -9, "a member's size is not the one its header gives",
     "Размер записи не совпадает с указанным в заголовке"},
    {Family::Vendor, -10, "the archive goes beyond the reader's limits", "Содержимое превышает допустимый предел"},
    {Family::Vendor, -11, "the file holds no lens design", "В файле нет ни одного дизайна оптической системы"},
    {Family::Vendor, -12, "a lens does not decode to ZMX text (an unknown catalog variant)",
     "Линза не раскодируется в текст ZMX (неизвестный вариант каталога)"},
    {Family::Vendor, -13, "a lens's focal length or pupil is not a finite number",
     "Фокусное расстояние или зрачок линзы - не конечное число"},

    {Family::Glass, -1, "the file cannot be opened", "Каталог не открывается на чтение"},
    {Family::Glass, -2, "the file is empty", "Файл каталога нулевой длины"},
    {Family::Glass, -3, "no memory for the file", "Не удаётся выделить память для загрузки каталога"},
    {Family::Glass, -4, "fewer bytes were read than the file holds", "Не удаётся прочитать каталог на длину"},

    {Family::CoefRead, -1, "no coefficient file path", "Путь файла коэффициентов не задан"},
    {Family::CoefRead, -2, "the file cannot be opened", "Файл коэффициентов не открывается"},
    {Family::CoefRead, -3, "the file is empty", "Файл коэффициентов нулевой длины"},
    {Family::CoefRead, -4, "no memory for the file", "Не удаётся выделить память для файла коэффициентов"},
    {Family::CoefRead, -5, "fewer bytes were read than the file holds",
     "Не удаётся прочитать файл коэффициентов на длину"},
    {Family::CoefRead, -6, "a coefficient line is missing or malformed, or a line follows MdK_C",
     "Строка коэффициентов отсутствует или искажена, или за MdK_C есть строка"},
    {Family::CoefRead, -7, "the Model: line names another model", "Строка Model: называет другую модель"},
    {Family::CoefRead, -8, "a line before the coefficients is neither Model: nor Use Polynom",
     "Строка перед коэффициентами - не Model: и не Use Polynom"},
    {Family::CoefRead, -9, "the file ends before the MdK_C line", "Файл кончается до строки MdK_C"},
    {Family::CoefRead, -10, "the coefficients give model glasses indices no glass has",
     "Коэффициенты дают модельным стёклам показатели, каких не бывает"},

    {Family::CoefWrite, -1, "no coefficient file path", "Путь файла коэффициентов не задан"},
    {Family::CoefWrite, -2, "the coefficient file cannot be written", "Файл коэффициентов не записывается"},

    {Family::Model, -1, "the model file cannot be written", "Ошибка - файл не создан"},
    {Family::Model, -2, "the system has no bodies", "Фигня: в системе нет ни одного модельного тела"},
    {Family::Model, -10, "a number of the model is beyond the range a model can hold",
     "Число за пределами допустимого диапазона"},
    {Family::Model, -11, "traced against its design, the model is refused by --max-spot-change",
     "Модель отвергнута проверкой трассировкой (--max-spot-change)"},

    {Family::File, -1, "the file cannot be written in place of the old one", "Файл не удаётся записать на место прежнего"},
    {Family::File, -2, "a folder or a device stands where the file would go", "На месте файла — папка или устройство"},
};

}  // namespace

// Codes of 0 and above mean success whatever the source. A negative code without a row, such as -3
// of the model family, gives an empty string and not null, so ResultText can test its first
// character.
const char* Describe(ResultSource source, int code, Language language) {
  if (code >= 0) return language == Language::Russian ? "без ошибок" : "no error";
  const Family f = FamilyOf(source);
  for (const Row& r : kRows)
    if (r.family == f && r.code == code) return language == Language::Russian ? r.russian : r.english;
  return "";
}

// Returns a literal, so that telling of exhausted memory needs no further allocation here.
const char* OutOfMemoryText(Language language) {
  return language == Language::Russian ? "Не хватило памяти" : "out of memory";
}

std::string ResultText(const TResult& r, Language language) {
  std::string text = std::to_string(r.status);
  const char* words = r.Describe(language);
  if (*words) text += std::string(" ") + words;
  const bool ru = language == Language::Russian;
  // A line number wins over a byte offset. Lines count from 1, so 0 means none; offset 0 is a real
  // place, so there a negative value means none.
  if (r.line > 0) text += (ru ? " (строка " : " (line ") + std::to_string(r.line) + ")";
  else if (r.offset >= 0) text += (ru ? " (байт " : " (at byte ") + std::to_string(r.offset) + ")";
  if (!r.DetailIn(language).empty()) text += ": " + r.DetailIn(language);
  return text;
}

// The grouping differs from FamilyOf: an archive and a lens catalog share their codes but are
// named apart, while reading and writing coefficients have separate codes and one name.
const char* SourceName(ResultSource source, Language language) {
  const bool ru = language == Language::Russian;
  switch (source) {
    case ResultSource::Lens: return ru ? "файл линз" : "lens file";
    case ResultSource::Archive: return ru ? "архив" : "archive";
    case ResultSource::LensCatalog: return ru ? "каталог линз" : "lens catalog";
    case ResultSource::GlassCatalog: return ru ? "каталог стёкол" : "glass catalog";
    case ResultSource::Coefficients:
    case ResultSource::CoefficientsWrite: return ru ? "файл коэффициентов" : "coefficient file";
    case ResultSource::Model: return ru ? "модель" : "model";
    case ResultSource::File: return ru ? "файл" : "file";
  }
  return "";
}

// The name in front tells apart results with equal numbers: "lens file: -1 ..." and "model: -1
// ..." are different failures.
std::string NamedResultText(const TResult& r, Language language) {
  return std::string(SourceName(r.source, language)) + ": " + ResultText(r, language);
}

// The extent is added when something was measured and both the length and the diameter are
// positive; a NaN fails these comparisons, so it drops the extent too. rmax is a radius and is
// doubled: 12.5 is shown as a diameter of 25.
std::string InfoLine(size_t bodies, int extentCount, double zmin, double zmax, double rmax) {
  std::string extent;
  if (extentCount > 0 && zmax > zmin && rmax > 0)
    extent = ": диам: " + FormatF(2 * rmax, 3, 1) + "; длина " + FormatF(zmax - zmin, 3, 1);
  return "В системе " + std::to_string(bodies) + " модельных тел " + extent;
}

std::string SystemReasonWords(const std::string& english, Language language) {
  if (language != Language::Russian) return english;
  // The services' own words, and the C library's for the usual errors.
  static const std::pair<const char*, const char*> kWords[] = {
      {"no such file", "нет такого файла"},
      {"it is a folder", "это папка"},
      {"it is a FIFO (named pipe), not a file", "это именованный канал, а не файл"},
      {"it is a device, not a file", "это устройство, а не файл"},
      {"it is a socket, not a file", "это сокет, а не файл"},
      {"it is not a regular file", "это не обычный файл"},
      {"it could not be read", "он не читается"},
      {"the output could not be written", "вывод не записан"},
      {"Permission denied", "Отказано в доступе"},
      {"No such file or directory", "Нет такого файла или каталога"},
      {"No space left on device", "На устройстве не осталось свободного места"},
      {"Read-only file system", "Файловая система доступна только для чтения"},
      {"Is a directory", "Это каталог"},
      {"Not a directory", "Это не каталог"},
      {"File exists", "Файл существует"},
      {"File name too long", "Слишком длинное имя файла"},
      {"Input/output error", "Ошибка ввода/вывода"},
      {"Disk quota exceeded", "Превышена дисковая квота"},
      {"Too many open files", "Слишком много открытых файлов"},
      {"File too large", "Файл слишком велик"},
  };
  // The whole string must match. A reason with anything before or after the known words is
  // returned in English as it came, so a new wording in the services needs its own row here.
  for (const auto& [en, ru] : kWords)
    if (english == en) return ru;
  return english;
}

std::string ConvertedText(int total) {
  if (total > 0) return "Преобразовано и сохранено " + std::to_string(total) + " моделей оптических систем";
  return "Ничего не преобразовано.";
}

namespace {

// Russian words in the code page of lens text.
std::string Ru(std::string_view utf8) { return Utf8ToCp1251(utf8, '?'); }

// The Russian noun form for a count: 1 поверхность, 2 поверхности, 5 поверхностей.
const char* RussianPlural(long n, const char* one, const char* few, const char* many) {
  // The last digit chooses the form, except that 11 to 14 take the third: 1 and 21 give one, 2 and
  // 24 give few, while 5, 11, 12 and 112 give many. The sign does not matter.
  const long a = n < 0 ? -n : n;
  if (a % 10 == 1 && a % 100 != 11) return one;
  if (a % 10 >= 2 && a % 10 <= 4 && (a % 100 < 12 || a % 100 > 14)) return few;
  return many;
}

std::string Surface(long n) { return "surface " + std::to_string(n); }
// The words alone need converting, since digits are the same bytes in UTF-8 and Windows-1251.
std::string SurfaceRu(long n) { return Ru("поверхность ") + std::to_string(n); }

}  // namespace

// With an empty what the member's name stands alone, without a colon. The Russian words are not
// converted here, so name and what have to be UTF-8 for the sentence to be of one encoding.
TWords MemberWords(const std::string& name, const TWords& what) {
  if (what.english.empty()) return {"member " + name, "запись " + name};
  return {"member " + name + ": " + what.english, "запись " + name + ": " + what.In(Language::Russian)};
}

// The shift turns bytes into whole MiB, rounding down: 268435456 gives 256, and a limit below
// 1048576 would read as 0.
TWords MemberTooLargeWords(const std::string& name, uint64_t limit) {
  const std::string mib = std::to_string(limit >> 20);
  return {"member " + name + " decompresses to more than " + mib + " MiB",
          "запись " + name + " распаковывается в более чем " + mib + " МиБ"};
}

// The limit here is on the sum over all members, hence no member's name.
TWords ArchiveTooLargeWords(uint64_t limit) {
  const std::string mib = std::to_string(limit >> 20);
  return {"the members decompress to more than " + mib + " MiB in all",
          "записи распаковываются всего в более чем " + mib + " МиБ"};
}

TWords TooManyMembersWords(size_t limit) {
  return {"more than " + std::to_string(limit) + " members", "записей больше " + std::to_string(limit)};
}

// Begins with "its", so it reads on from a subject put before it, as MemberWords does with a
// member's name.
TWords WideCodesWords() { return {"its dictionary outgrows 24-bit codes", "её словарь не умещается в 24-битных кодах"}; }

// Only the words pass through Ru; the glass name is inserted as it is and must already be in
// Windows-1251.
TWords BreakInGlassWords(long surface, const std::string& glass) {
  return {Surface(surface) + ": coordinate break inside glass " + glass,
          SurfaceRu(surface) + Ru(": разрыв координат внутри стекла ") + glass};
}

namespace {

// A shape in the words of refusals and fits: English singular and plural;
// Russian (UTF-8) singular, then after "ещё N" the genitive of one and of
// several others, and whether its words are masculine.
struct TShapeWords {
  // After a count, ruOther goes with 1, 21 and 31, ruOthers with 2, 5 and 11; RussianPlural
  // chooses between them.
  const char *one, *many, *ru, *ruOther, *ruOthers;
  // Selects the endings of verbs and the pronouns that refer to the shape. Among the rows below
  // the toroid alone sets it.
  bool masculine;
};
// The enumerator's number is the index into kShapes, so the rows must keep the order of
// TSurfaceShape and a new shape needs its row at the same position. With mixed set, s is ignored
// and the general word "asphere" is used; a value past the table gets the same word.
const TShapeWords& ShapeWords(TSurfaceShape s, bool mixed = false) {
  static const TShapeWords kMixed{"asphere", "aspheres", "асферика", "другой асферики", "других асферик", false};
  static const TShapeWords kShapes[] = {
      {"even asphere", "even aspheres", "чётная асферика", "другой чётной асферики", "других чётных асферик", false},
      {"odd asphere", "odd aspheres", "нечётная асферика", "другой нечётной асферики", "других нечётных асферик", false},
      {"extended asphere", "extended aspheres", "расширенная асферика", "другой расширенной асферики",
       "других расширенных асферик", false},
      {"Q-type asphere (Qbfs)", "Q-type aspheres", "асферика Q-типа (Qbfs)", "другой асферики Q-типа",
       "других асферик Q-типа", false},
      {"Q-type asphere (Qcon)", "Q-type aspheres", "асферика Q-типа (Qcon)", "другой асферики Q-типа",
       "других асферик Q-типа", false},
      {"toroid", "toroids", "тор", "другого тора", "других торов", true},
      {"Zernike sag surface", "Zernike sag surfaces", "поверхность Цернике", "другой поверхности Цернике",
       "других поверхностей Цернике", false},
      {"Zernike phase surface", "Zernike phase surfaces", "фазовая поверхность Цернике",
       "другой фазовой поверхности Цернике", "других фазовых поверхностей Цернике", false},
      {"diffraction grating", "diffraction gratings", "дифракционная решётка", "другой дифракционной решётки",
       "других дифракционных решёток", false},
      {"paraxial ideal lens", "paraxial ideal lenses", "параксиальная идеальная линза",
       "другой параксиальной идеальной линзы", "других параксиальных идеальных линз", false},
  };
  if (mixed) return kMixed;
  const size_t i = size_t(s);
  return i < sizeof kShapes / sizeof kShapes[0] ? kShapes[i] : kMixed;
}

}  // namespace

// The case where the refused surface and the others are all even aspheres; the wording is left to
// the general overload below.
TWords AsphereRefusalWords(long surface, double baseDeparture, const TConicFit& best, int more, double worst,
                           int unfitted) {
  return AsphereRefusalWords(surface, TSurfaceShape::EvenAsphere, baseDeparture, best, more, worst, unfitted,
                             TSurfaceShape::EvenAsphere, false);
}

// Tells how far the surface is from its base conic and from its best conic, then adds the other
// surfaces and what to do about them. best belongs to the named surface, while worst is the
// largest departure among the more others of the design. others and othersMixed choose the noun
// for those and for the unfitted ones, which may differ from the named shape.
TWords AsphereRefusalWords(long surface, TSurfaceShape shape, double baseDeparture, const TConicFit& best, int more,
                           double worst, int unfitted, TSurfaceShape others, bool othersMixed) {
  const TShapeWords& w0 = ShapeWords(shape);
  const TShapeWords& wn = ShapeWords(others, othersMixed);
  // The larger departure is offered as the tolerance, so that one conversion covers the named
  // surface and the others: with 0.002 for this one and 0.005 for the worst, the option is built
  // from 0.005.
  const std::string t = ToleranceText(std::max(best.departure, worst));
  const std::string base = MillimetresText(baseDeparture), fit = MillimetresText(best.departure);
  const std::string most = MillimetresText(worst);
  // A toroid has two profiles, and its conic is fitted to both at once, which the sentence has to
  // say.
  const bool toroid = shape == TSurfaceShape::Toroid;
  TWords w{Surface(surface) + ": " + w0.one + " departs from its base conic by " + base + " mm; the conic that fits " +
               (toroid ? "both its profiles" : "it") + " best departs by " + fit + " mm",
           SurfaceRu(surface) + ": " + Ru(w0.ru) + Ru(" отходит от своей базовой коники на ") + base +
               Ru(toroid ? " мм, наилучшая для обоих профилей коника - на " : " мм, наилучшая коника - на ") + fit +
               Ru(" мм")};
  // The noun after "more" stands in the genitive in Russian, where 2 to 4 and 5 and up share the
  // plural, so ruOthers is passed twice. English has its singular for exactly 1, so 21 differs
  // between the languages.
  const std::string moreRu = std::to_string(more) + " " + Ru(RussianPlural(more, wn.ruOther, wn.ruOthers, wn.ruOthers));
  if (more > 0) {
    w.english += ", and those of " + std::to_string(more) + " more " + (more == 1 ? wn.one : wn.many) +
                 " of the design by up to " + most + " mm";
    w.russian += Ru(", наилучшие для ещё ") + moreRu + Ru(" системы - до ") + most + Ru(" мм");
  }
  // Surfaces that were not fitted have no known departure, so no tolerance can be offered that
  // would cover them. The sentence then advises splitting the file and returns before the option
  // is added.
  if (unfitted > 0) {
    const bool even = !othersMixed && others == TSurfaceShape::EvenAsphere;
    w.english += "; " + std::to_string(unfitted) + (even ? " even aspheres" : " aspheres") +
                 " after them were not fitted (one reading fits so many only): split the file";
    w.russian += "; " + std::to_string(unfitted) +
                 Ru(even ? RussianPlural(unfitted, " чётная асферика после них не подобрана",
                                         " чётные асферики после них не подобраны", " чётных асферик после них не подобрано")
                         : RussianPlural(unfitted, " асферика после них не подобрана", " асферики после них не подобраны",
                                         " асферик после них не подобрано")) +
                 Ru(" (за одно чтение столько не подбирается): разделите файл");
    return w;
  }
  // The same value in both spellings of the option, the one with dashes and the one with a slash.
  const std::string option = " --asphere-tolerance " + t + " (/ASPHERE_TOLERANCE=" + t + ")";
  w.english += ": convert with" + option + (more > 0 ? " to write their conics" : " to write that conic");
  w.russian += Ru(": преобразуйте с") + option +
               Ru(more > 0 ? ", чтобы записать их коники" : ", чтобы записать её");
  return w;
}

// For a surface that was not fitted because the file holds more aspheres with terms than the limit
// most. There is no departure to report, so neither a fit nor a tolerance is mentioned.
TWords TooManyAspheresWords(long surface, int most, TSurfaceShape shape) {
  const TShapeWords& w = ShapeWords(shape);
  const bool even = shape == TSurfaceShape::EvenAsphere;
  return {Surface(surface) + ": " + w.one + " not fitted: the file holds more than " + std::to_string(most) +
              (even ? " even aspheres" : " aspheres") + " with terms, the most one reading fits",
          SurfaceRu(surface) + ": " + Ru(w.ru) + Ru(w.masculine ? " не подобран" : " не подобрана") +
              Ru(": в файле больше ") + std::to_string(most) + Ru(even ? " чётных асферик" : " асферик") +
              Ru(" с членами - больше, чем подбирается за одно чтение")};
}

TWords AsphereBeyondRangeWords(long surface, TSurfaceShape shape) {
  // The genitive singular that the Russian sentence needs, which TShapeWords does not hold. It is
  // indexed by the enumerator like kShapes, so both tables must be extended together and in the
  // same order.
  static const char* const kGenitive[] = {"чётной асферики", "нечётной асферики", "расширенной асферики",
                                          "асферики Q-типа", "асферики Q-типа", "тора", "поверхности Цернике",
                                          "фазовой поверхности Цернике", "дифракционной решётки", "параксиальной линзы"};
  const TShapeWords& w = ShapeWords(shape);
  const std::string one = w.one;
  // Drops the bracket so that the possessive can follow: "Q-type asphere (Qbfs)" becomes "Q-type
  // asphere". A name without a bracket gives npos and is kept whole.
  const std::string of = one.substr(0, one.find(" ("));  // "the Q-type asphere's"
  return {Surface(surface) + ": the " + of + "'s sag within its semi-diameter is beyond the range of numbers",
          SurfaceRu(surface) + Ru(": стрелка прогиба ") + Ru(kGenitive[size_t(shape)]) +
              Ru(w.masculine ? " в пределах его полудиаметра выходит за пределы чисел"
                             : " в пределах её полудиаметра выходит за пределы чисел")};
}

// whyRu is converted here, so it must come in as UTF-8; text already in Windows-1251 would be
// converted twice. The type goes into both halves unchanged.
TWords UnheldSurfaceWords(long surface, const std::string& type, const std::string& why, const std::string& whyRu) {
  return {Surface(surface) + ": TYPE " + type + " " + why, SurfaceRu(surface) + ": TYPE " + type + " " + Ru(whyRu)};
}

// Meant for the types PARAXIAL and JONESMAT: whatever is not PARAXIAL is worded as a Jones matrix.
// why and whyRu are used when the surface cannot be left out; otherwise they are ignored and the
// sentence names the option that leaves it out.
TWords NotLeftOutWords(long surface, const std::string& type, bool leaveable, const std::string& why,
                       const std::string& whyRu) {
  const bool paraxial = type == "PARAXIAL";
  const std::string what = paraxial ? "a paraxial ideal lens (TYPE PARAXIAL)" : "a Jones matrix (TYPE JONESMAT)";
  const std::string whatRu = paraxial ? "параксиальная идеальная линза (TYPE PARAXIAL)" : "матрица Джонса (TYPE JONESMAT)";
  if (!leaveable)
    return {Surface(surface) + " is " + what + " " + why + ": it cannot be left out",
            SurfaceRu(surface) + Ru(" - ") + Ru(whatRu) + " " + Ru(whyRu) + Ru(": её нельзя опустить")};
  const std::string option = " --leave-out " + type + " (/LEAVE_OUT=" + type + ")";
  // The outcome differs by type: a paraxial lens disappears from the model, while a Jones matrix
  // still leaves its plane face there.
  return {Surface(surface) + " is " + what + ", which a model cannot hold: convert with" + option +
              (paraxial ? " to write the model without it" : " to write its plane face without the matrix"),
          SurfaceRu(surface) + Ru(" - ") + Ru(whatRu) + Ru(", которую модель содержать не может: преобразуйте с") + option +
              Ru(paraxial ? ", чтобы записать модель без неё" : ", чтобы записать её плоскую грань без матрицы")};
}

TWords NothingLeftWords(const std::vector<long>& surfaces) {
  std::string list;
  // Joins with commas and a final "and": 2, 5 and 7 become "2, 5 and 7". The first item is tested
  // before the last, so a single surface gets no "and" in front. Each surface is named, without
  // the cut that SurfaceList makes.
  for (size_t i = 0; i < surfaces.size(); ++i)
    list += (i == 0 ? "" : i + 1 == surfaces.size() ? " and " : ", ") + std::to_string(surfaces[i]);
  const bool one = surfaces.size() == 1;
  return {std::string(one ? "surface " : "surfaces ") + list + (one ? " was" : " were") +
              " left out (--leave-out), and no body is left: the design is nothing a model holds",
          Ru(one ? "поверхность " : "поверхности ") + list + Ru(one ? " опущена" : " опущены") +
              Ru(" (--leave-out), и тел не осталось: в системе нет ничего, что содержит модель")};
}

namespace {
// "1, 2 and 3", "1, 2, 3, 4, 5, 6 and 2 more", in English and in Russian
// (ru: in Windows-1251 when cp1251).
std::pair<std::string, std::string> SurfaceList(const std::vector<long>& surfaces, bool cp1251) {
  // Beyond six surfaces the rest are counted: eight give the first six "and 2 more", seven give
  // "and 1 more". An empty vector gives two empty strings.
  constexpr size_t kNamed = 6;
  const size_t n = surfaces.size();
  auto ru = [&](const char* utf8) { return cp1251 ? Ru(utf8) : std::string(utf8); };
  std::string list, listRu;
  for (size_t i = 0; i < n && i < kNamed; ++i) {
    // Compared with the full count, not with the six named, so that the sixth of eight follows a
    // comma and the "and" is kept for the count of the rest.
    const bool last = i + 1 == n;
    list += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(surfaces[i]);
    listRu += (i == 0 ? "" : last ? ru(" и ") : ", ") + std::to_string(surfaces[i]);
  }
  if (n > kNamed) {
    list += " and " + std::to_string(n - kNamed) + " more";
    listRu += ru(" и ещё ") + std::to_string(n - kNamed);
  }
  return {list, listRu};
}
}  // namespace

// missing and zero tell which causes occur among the surfaces, and both may be set for one list.
// The sentence gives the cause, then why the trace could not help if it was asked, then the
// consequence for the bodies.
TWords NoSemiDiameterWords(const std::vector<long>& surfaces, bool missing, bool zero, const TWords* uncomputed) {
  const auto [list, listRu] = SurfaceList(surfaces, true);
  const char* why = missing && zero ? "no DIAM line, or DIAM 0" : zero ? "DIAM 0" : "no DIAM line";
  const char* whyRu = missing && zero ? "нет строки DIAM или DIAM 0" : zero ? "DIAM 0" : "нет строки DIAM";
  const bool one = surfaces.size() == 1;
  TWords w{std::string(one ? "surface " : "surfaces ") + list + (one ? " has" : " have") + " no semi-diameter (" + why + ")",
           Ru(one ? "поверхность " : "поверхности ") + listRu + Ru(one ? " не имеет полудиаметра (" : " не имеют полудиаметров (") +
               Ru(whyRu) + ")"};
  // A null pointer leaves the trace out of the sentence. Its Russian words are converted here, so
  // they must be UTF-8, as TraceProblemWords and NoRayReachesWords give them.
  if (uncomputed) {
    w.english += std::string(", and the trace cannot compute ") + (one ? "it" : "them") + ": " + uncomputed->english;
    w.russian += Ru(one ? ", и трассировка не может его вычислить: " : ", и трассировка не может их вычислить: ") +
                 Ru(uncomputed->In(Language::Russian));
  }
  w.english += std::string(", so no body was made of ") + (one ? "it" : "them") +
               ": a model body needs the semi-diameters of its faces";
  w.russian += Ru(one ? ", поэтому тело из неё не составлено" : ", поэтому тела из них не составлены") +
               Ru(": модельному телу нужны полудиаметры его граней");
  return w;
}

// A note in UTF-8, hence the false given to SurfaceList. semis must follow the order of surfaces,
// since a reader pairs the values with the numbers by position. aperture is inserted as it is, so
// its Russian must be UTF-8 too.
TWords ComputedSemiDiametersWords(const std::vector<long>& surfaces, const std::vector<double>& semis, bool zero,
                                  const TWords& aperture) {
  const auto [list, listRu] = SurfaceList(surfaces, false);
  std::string values;
  for (size_t i = 0; i < semis.size(); ++i)
    values += (i == 0 ? "" : i + 1 == semis.size() ? " and " : ", ") + MillimetresText(semis[i]);
  std::string valuesRu = values;
  // The values are joined once with the English "and", which is then exchanged: "1.2, 3 and 4"
  // becomes "1.2, 3 и 4". The new text does not contain the searched one, so the loop ends.
  for (size_t p; (p = valuesRu.find(" and ")) != std::string::npos;) valuesRu.replace(p, 5, " и ");
  const bool one = surfaces.size() == 1;
  return {std::string(one ? "surface " : "surfaces ") + list + (one ? " has" : " have") + " no semi-diameter in the file (" +
              (zero ? "DIAM 0" : "no DIAM line") + "): computed as ZEMAX computes its automatic ones, " +
              (one ? "the height" : "each the height") + " that passes every real ray of the aperture (" + aperture.english +
              ") at every field and wavelength: " + values + " mm",
          std::string(one ? "поверхность " : "поверхности ") + listRu + (one ? " не имеет" : " не имеют") +
              " полудиаметра в файле (" + (zero ? "DIAM 0" : "нет строки DIAM") +
              "): вычислено, как ZEMAX вычисляет автоматические, — высота, пропускающая все реальные лучи апертуры (" +
              aperture.In(Language::Russian) + ") во всех полях и на всех длинах волн: " + valuesRu + " мм"};
}

TWords NoRayReachesWords(long surface) {
  return {"no ray of the aperture reaches surface " + std::to_string(surface),
          "ни один луч апертуры не доходит до поверхности " + std::to_string(surface)};
}

// what is one of the names in the table, or a phrase about the refractive index that ends in its
// wavelength. English takes it as it is; Russian needs the lookup. movedByBreaks adds the
// coordinate breaks as the cause.
TWords BodyBeyondRangeWords(long surface, const std::string& what, bool movedByBreaks) {
  // The names NotFiniteInModel gives, in Russian.
  static const std::pair<const char*, const char*> kNames[] = {
      {"position", "положение"},
      {"length", "длина"},
      {"front diameter", "диаметр передней грани"},
      {"back diameter", "диаметр задней грани"},
      {"front curvature", "кривизна передней грани"},
      {"back curvature", "кривизна задней грани"},
      {"front conic constant", "коническая постоянная передней грани"},
      {"back conic constant", "коническая постоянная задней грани"},
      {"direction", "направление"},
      {"front rim", "край передней грани"},
      {"back rim", "край задней грани"},
  };
  // Starts from the index wording, with the last word of what as the wavelength, so "index at
  // 0.55" yields 0.55. Without a blank, npos + 1 wraps to 0 and the whole text is taken. A name
  // found in the table replaces this.
  std::string ru = Ru("показатель преломления на длине волны ") + what.substr(what.rfind(' ') + 1);
  for (const auto& [en, r] : kNames)
    if (what == en) ru = Ru(r);
  return {Surface(surface) + ": the " + what + " of its body is beyond the range of numbers" +
              (movedByBreaks ? " (the coordinate breaks before it move it so far)" : ""),
          SurfaceRu(surface) + Ru(": у её тела ") + ru + Ru(" выходит за пределы чисел") +
              (movedByBreaks ? Ru(" (так далеко его сдвигают разрывы координат перед ней)") : "")};
}

// Concerns the system as a whole, so no surface is named; false stands for the length.
TWords ExtentBeyondRangeWords(bool diameter) {
  return {std::string("the system's ") + (diameter ? "diameter" : "length") + " is beyond the range of numbers",
          Ru(diameter ? "диаметр системы выходит за пределы чисел" : "длина системы выходит за пределы чисел")};
}

namespace {
// "N-BK7 (SCHOTT)" as the glass was read (Windows-1251).
std::string GlassAndCatalog(const TGlassRange& g) { return g.catalog.empty() ? g.name : g.name + " (" + g.catalog + ")"; }
std::string RangeText(const TGlassRange& g) { return TrimmedText(g.lowest, 4) + " - " + TrimmedText(g.highest, 4); }
}  // namespace

// The refusal for a wavelength at which the glass has no real index. The glass name is already
// Windows-1251, so it is placed between the converted words without passing through Ru.
TWords NoRealIndexWords(long surface, const TGlassRange& glass, double wavelength) {
  const std::string g = GlassAndCatalog(glass), w = TrimmedText(wavelength, 7), range = RangeText(glass);
  return {Surface(surface) + ": glass " + g + " has no real index at " + w + " micrometres (its catalog gives it for " +
              range + " micrometres); choose wavelengths in that range or another glass",
          SurfaceRu(surface) + Ru(": у стекла ") + g + Ru(" нет вещественного показателя на ") + w +
              Ru(" мкм (каталог задаёт его для ") + range + Ru(" мкм); выберите длины волн в этом диапазоне или другое стекло")};
}

TWords OutsideGlassRangeWords(long surface, const TGlassRange& glass, double wavelength) {
  // The glass name was read as Windows-1251 and this note is UTF-8, so it is converted here,
  // unlike in NoRealIndexWords.
  const std::string g = Cp1251ToUtf8(GlassAndCatalog(glass)), w = TrimmedText(wavelength, 7), range = RangeText(glass);
  return {Surface(surface) + ": " + w + " micrometres is outside the range of glass " + g + " (" + range +
              " micrometres): its index there is extrapolated",
          "поверхность " + std::to_string(surface) + ": " + w + " мкм — вне диапазона стекла " + g + " (" + range +
              " мкм): показатель там экстраполирован"};
}

TWords FittedConicWords(long surface, const TConicFit& best, TSurfaceShape shape) {
  const TShapeWords& w = ShapeWords(shape);
  // A curvature of 0 is a plane and has no radius; testing it first also avoids dividing by zero.
  // Otherwise the radius is the reciprocal: a curvature of 0.02 per mm gives 50 mm.
  const std::string radius = best.curvature == 0 ? "" : MillimetresText(1 / best.curvature);
  const std::string conic = TrimmedText(best.conic, 6), by = MillimetresText(best.departure);
  const std::string n = std::to_string(surface);
  const bool toroid = shape == TSurfaceShape::Toroid;
  return {"surface " + n + ": " + w.one + " written as the conic that fits " + (toroid ? "both its profiles" : "it") +
              " best (" + (best.curvature == 0 ? "a plane" : "radius " + radius + " mm, conic " + conic) +
              "), which departs from it by " + by + " mm",
          "поверхность " + n + ": " + w.ru + (w.masculine ? " записан " : " записана ") +
              (toroid ? "коникой, наилучшей для обоих его профилей (" : "наилучшей коникой (") +
              (best.curvature == 0 ? std::string("плоскость") : "радиус " + radius + " мм, коническая постоянная " + conic) +
              "), которая отходит от " + (w.masculine ? "него" : "неё") + " на " + by + " мм"};
}

// For special surfaces that, with the values they have, are no more than a plain one, so that
// writing them loses nothing of their shape. Each case gives the reason that holds for its shape;
// zerothOrder matters for gratings alone.
TWords PlainSurfaceWords(long surface, TSurfaceShape shape, bool zerothOrder) {
  const std::string n = std::to_string(surface);
  switch (shape) {
    case TSurfaceShape::ZernikePhase:
      return {"surface " + n + ": Zernike phase surface (TYPE SZERNPHA) of no terms written as a plain face",
              "поверхность " + n + ": фазовая поверхность Цернике (TYPE SZERNPHA) без членов записана простой гранью"};
    case TSurfaceShape::Grating:
      // A grating turns a ray in proportion to its order times its lines per micrometre, so either
      // one at 0 leaves the base surface; the note says which of the two it was.
      if (zerothOrder)
        return {"surface " + n + ": diffraction grating (TYPE DGRATING) used in order 0 written as its base surface",
                "поверхность " + n + ": дифракционная решётка (TYPE DGRATING) в нулевом порядке записана своей базовой "
                                     "поверхностью"};
      return {"surface " + n + ": diffraction grating (TYPE DGRATING) of 0 lines per micrometre written as its base surface",
              "поверхность " + n + ": дифракционная решётка (TYPE DGRATING) из 0 штрихов на микрометр записана своей "
                                   "базовой поверхностью"};
    case TSurfaceShape::Toroid:
      return {"surface " + n + ": toroid (TYPE TOROIDAL) of one radius in both profiles written as the sphere it is",
              "поверхность " + n + ": тор (TYPE TOROIDAL) с одним радиусом в обоих профилях записан сферой, которой он является"};
    // The remaining shapes add terms to a base conic, and without terms that conic is what is
    // left.
    default: {
      const TShapeWords& w = ShapeWords(shape);
      return {"surface " + n + ": " + w.one + " of no terms written as its base conic",
              "поверхность " + n + ": " + w.ru + " без членов " + (w.masculine ? "записан" : "записана") +
                  " своей базовой коникой"};
    }
  }
}

// The note for a surface that --leave-out removed. As in NotLeftOutWords, a type other than
// PARAXIAL is worded as a Jones matrix. focalLength is used for the paraxial lens, and 0 leaves it
// unmentioned.
TWords LeftOutWords(long surface, const std::string& type, double focalLength) {
  const std::string n = std::to_string(surface);
  if (type == "PARAXIAL") {
    const std::string f = focalLength == 0 ? "" : ", focal length " + MillimetresText(focalLength) + " mm";
    const std::string fRu = focalLength == 0 ? "" : ", фокусное расстояние " + MillimetresText(focalLength) + " мм";
    return {"surface " + n + ": paraxial ideal lens (TYPE PARAXIAL" + f +
                ") left out (--leave-out PARAXIAL): the model holds no lens in its place",
            "поверхность " + n + ": параксиальная идеальная линза (TYPE PARAXIAL" + fRu +
                ") опущена (--leave-out PARAXIAL): на её месте в модели линзы нет"};
  }
  return {"surface " + n + ": Jones matrix (TYPE JONESMAT) left out (--leave-out JONESMAT): the model holds its plane "
                           "face, not what it does to polarization",
          "поверхность " + n + ": матрица Джонса (TYPE JONESMAT) опущена (--leave-out JONESMAT): модель содержит её "
                               "плоскую грань, но не её действие на поляризацию"};
}

// In Russian the shape is named first and then taken up by a pronoun in the accusative, so
// masculine chooses between two forms of that pronoun.
TWords UntracedSurfaceWords(long surface, TSurfaceShape shape) {
  const TShapeWords& w = ShapeWords(shape);
  const std::string n = std::to_string(surface);
  const std::string a = std::string(w.one).rfind("odd", 0) == 0 || std::string(w.one).rfind("extended", 0) == 0 ? "an " : "a ";
  return {"surface " + n + " is " + a + w.one + ", which the trace does not follow",
          "поверхность " + n + " - " + w.ru + ", через " + (w.masculine ? "который" : "которую") +
              " трассировка лучей не проходит"};
}

// The meaning of n depends on the problem: a surface for most of those that use it, but a field
// for kImageHeightUnreached and the FTYP number for kFieldType. text is a glass name or an
// aperture value, and it must be UTF-8 like the words around it. Problems that need neither ignore
// both.
TWords TraceProblemWords(TTraceProblem problem, long n, const std::string& text) {
  const std::string k = std::to_string(n);
  switch (problem) {
    case TTraceProblem::kNoSurfaces:
      return {"the design has no surface between its object and its image",
              "в дизайне нет ни одной поверхности между предметом и изображением"};
    case TTraceProblem::kGlassWithoutIndex:
      return {"surface " + k + ": glass " + text + " has no refractive index at the wavelength traced",
              "поверхность " + k + ": у стекла " + text + " нет показателя преломления на длине волны трассировки"};
    case TTraceProblem::kNoAperture:
      return {"no aperture: the file gives none, and its stop (surface " + k + ") has no semi-diameter",
              "нет апертуры: файл её не задаёт, а у апертурной диафрагмы (поверхность " + k + ") нет полудиаметра"};
    case TTraceProblem::kZeroAperture:
      return {"no aperture: the file gives " + text, "нет апертуры: файл задаёт " + text};
    // With the pupil at infinity there is no finite pupil for rays from the object to be aimed at.
    case TTraceProblem::kPupilAtInfinity:
      return {"the entrance pupil lies at infinity (the stop, surface " + k + ", is imaged there)",
              "входной зрачок лежит в бесконечности (туда изображается апертурная диафрагма, поверхность " + k + ")"};
    // An F-number is the focal length divided by the pupil's diameter, so without a focal length
    // it fixes no diameter.
    case TTraceProblem::kAfocalFNumber:
      return {"the aperture is an F-number, and the system has no focal length (it is afocal)",
              "апертура задана F-числом, а у системы нет фокусного расстояния (она афокальна)"};
    // An aperture in object space measures the cone of rays leaving an object point, and that cone
    // closes to nothing when the object is infinitely far.
    case TTraceProblem::kApertureNeedsObject:
      return {"the aperture is given in object space, and the object is at infinity",
              "апертура задана в пространстве предметов, а предмет в бесконечности"};
    // A numerical aperture is the index times the sine of the half angle: 1.2 in air would need a
    // sine above 1.
    case TTraceProblem::kApertureBeyondIndex:
      return {"the numerical aperture " + text + " exceeds the index of object space",
              "числовая апертура " + text + " больше показателя преломления пространства предметов"};
    case TTraceProblem::kFieldType:
      return {"fields of type " + k + " (FTYP) cannot be traced", "поля типа " + k + " (FTYP) не трассируются"};
    // A finite height on an infinitely distant object subtends no angle, so such heights do not
    // set fields apart.
    case TTraceProblem::kHeightsAtInfinity:
      return {"the fields are heights on the object, and the object is at infinity",
              "поля заданы высотами на предмете, а предмет в бесконечности"};
    case TTraceProblem::kImageHeightUnreached:
      return {"no real chief ray reaches the image height of field " + k,
              "ни один действительный главный луч не приходит на высоту изображения поля " + k};
    // n names the surface where most rays were lost, as the place to look first, though others may
    // have stopped some.
    case TTraceProblem::kEveryRayLost:
      return {"every ray is lost, the most at surface " + k,
              "все лучи потеряны, больше всего на поверхности " + k};
  }
  // Reached for a value outside the cases above; both texts are then empty.
  return {};
}

}  // namespace zmx
