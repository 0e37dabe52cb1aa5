# The layer check must catch an upward include: plant one in a copy of the
# sources and expect the check to fail, once for each kind of fault.
#   cmake -DROOT=<source folder> -DWORK=<scratch folder> -P PlantedInclude.cmake
set(plants
  "zmxwrk/State.cpp|#include \"app/cli/Commands.h\""
  "base/CText.cpp|#include \"zmxwrk/State.h\""
  "app/profile/Profile.cpp|#include \"app/window/MainForm.h\""
  "app/window/FileControls.cpp|#include \"app/cli/CliCommon.h\""
  "zmxwrk/Codec.cpp|#include <QString>"
  "app/window/WindowStart.cpp|#include <QSettings>"
  "app/window/win32/MainForm.cpp|#include <QWidget>"
  "app/window/WindowState.cpp|#include <windows.h>"
  "zmxwrk/Startup.cpp|#include <windows.h>"
  "zmxwrk/Words.h|#include \"zmxwrk/lens/Asphere.h\""
  "zmxwrk/materials/Material.cpp|#include \"zmxwrk/lens/ZmxSystem.h\""
  "zmxwrk/lens/ZmxReader.cpp|#include \"zmxwrk/archives/LensInput.h\""
  "zmxwrk/archives/LensInput.cpp|#include \"zmxwrk/output/Convert.h\"")
set(n 0)
foreach(plant ${plants})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  set(tree "${WORK}/planted-${n}")
  file(REMOVE_RECURSE "${tree}")
  foreach(layer base zmxwrk app)
    file(COPY "${ROOT}/${layer}" DESTINATION "${tree}")
  endforeach()
  file(APPEND "${tree}/${file}" "\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "the layer check passed a tree where ${file} has ${line}")
  endif()
  math(EXPR n "${n} + 1")
endforeach()
message(STATUS "layers: ${n} planted includes caught")
