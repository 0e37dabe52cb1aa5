/*
 * Builds Russian messages for the user: a fixed table looked up by the reader's code, and two
 * lines composed from counts and sizes. The functions share no state and return their text without
 * printing it.
 */
#include "base/Texts.h"

#include "base/Format.h"

namespace zmx {

const char* ReaderMessage(int code) {
  static const char* const kTexts[10] = {
      "Файл не открывается на чтение (м/б блокирован)",
      "Файл нулевой длины или длину не удаётся узнать",
      "Не удаётся выделить память для загрузки файла",
      "Не удаётся прочитать открытый файл на длину",
      "Не удаётся выделить память под объект модели",
      "Модель непоследовательная - не поддерживается",
      "Встретилась поверхность нестандартного типа",
      "Не обнаружено ни одного описания поверхности",
      "Из удалось выделить ни одного модельного тела",
      "Число за пределами допустимого диапазона",
  };
  // Code -1 gives index 0 and -10 gives index 9; zero, positive and lower codes give null.
  return code <= -1 && code >= -10 ? kTexts[-code - 1] : nullptr;
}

std::string InfoLine(size_t bodies, int extentCount, double zmin, double zmax, double rmax) {
  std::string extent;
  // Without a positive length and radius, the line ends after the body count.
  if (extentCount > 0 && zmax > zmin && rmax > 0)
    extent = ": диам: " + FormatF(2 * rmax, 3, 1) + "; длина " + FormatF(zmax - zmin, 3, 1);
  return "В системе " + std::to_string(bodies) + " модельных тел " + extent;
}

std::string ConvertedText(int total) {
  if (total > 0) return "Преобразовано и сохранено " + std::to_string(total) + " моделей оптических систем";
  return "Ничего не преобразовано.";
}

}  // namespace zmx
