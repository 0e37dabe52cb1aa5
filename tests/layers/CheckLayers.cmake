# Fails when a lower layer includes a higher one. The layers, bottom to top:
# base (run settings, services, text helpers), zmxwrk (the core), app/profile,
# then the two front ends app/cli and app/window, which never include each
# other. Toolkit and platform headers stay where they belong: Qt only in the
# window, never in its toolkit-free units (its state, its start-up, its
# browsing lists); <windows.h> only in the base layer's Win32 files, the
# command line's entry point and the window's Win32 renderer (app/window/win32/).
# Inside the core the same holds: its root, materials, lens, archives, output.
#   cmake -DROOT=<source folder> -P CheckLayers.cmake
if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

# folder -> the project folders its files may include
set(allowed_base "base")
set(allowed_zmxwrk "base;zmxwrk")
set(allowed_app/profile "base;zmxwrk;app/profile")
set(allowed_app/cli "base;zmxwrk;app/profile;app/cli")
set(allowed_app/window "base;zmxwrk;app/profile;app/window")

set(faults "")
foreach(layer base zmxwrk app/profile app/cli app/window)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(f ${files})
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"((base|zmxwrk|app/[a-z]+)/[^\"]*)\"")
        set(inc "${CMAKE_MATCH_1}")
        set(target "${CMAKE_MATCH_2}")
        list(FIND allowed_${layer} "${target}" ok)
        if(ok EQUAL -1)
          list(APPEND faults "${rel} includes ${inc}: ${layer} may include only ${allowed_${layer}}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*(/[^>]*)?)>")
        set(header "${CMAKE_MATCH_1}")
        if(NOT layer STREQUAL "app/window" OR rel MATCHES "^app/window/(WindowState|WindowStart|BrowseLists|win32/)")
          list(APPEND faults "${rel} includes the toolkit header <${header}>: only the Qt window may, not its state")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([Ww]indows\\.h)>")
        set(header "${CMAKE_MATCH_1}")
        if(NOT rel MATCHES "^base/.*Win32" AND NOT rel STREQUAL "app/cli/main.cpp" AND NOT rel MATCHES "^app/window/win32/")
          list(APPEND faults "${rel} includes <${header}>: only the Win32 files of the base layer and the window may")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# Inside the core, bottom to top: its own root (results, words, text codes,
# safe files, chains, start-up), materials, lens, archives, output. State.cpp
# resets every chain of the process and may reach them all.
set(core_ranks "root;materials;lens;archives;output")
file(GLOB_RECURSE core_files "${ROOT}/zmxwrk/*.h" "${ROOT}/zmxwrk/*.cpp")
foreach(f ${core_files})
  file(RELATIVE_PATH rel "${ROOT}" "${f}")
  if(rel STREQUAL "zmxwrk/State.cpp")
    continue()
  endif()
  set(from "root")
  if(rel MATCHES "^zmxwrk/([a-z]+)/")
    set(from "${CMAKE_MATCH_1}")
  endif()
  list(FIND core_ranks "${from}" from_rank)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"zmxwrk/")
  foreach(line ${lines})
    if(line MATCHES "\"(zmxwrk/([a-z]+)/[^\"]*)\"")
      list(FIND core_ranks "${CMAKE_MATCH_2}" to_rank)
      if(to_rank GREATER from_rank)
        list(APPEND faults "${rel} includes ${CMAKE_MATCH_1}: inside the core ${from} may not include ${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "upward or misplaced includes:\n  ${text}")
endif()
message(STATUS "layers: every include points down")
