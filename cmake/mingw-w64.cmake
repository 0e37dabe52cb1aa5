# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread variant, which GoogleTest needs); programs and tests run under Wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Statically linked: the programs run on a bare Windows, with no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(ZMX_WINE NAMES wine wine64)
if(ZMX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZMX_WINE})
  # Without address randomization. Debian's Wine has no preloader to keep
  # the addresses Windows programs need free, and the kernel starts the heap
  # of its loader (wine64, a fixed-address program at 0x7d000000) anywhere
  # in the gigabyte above it: about one start in 2,000 to 6,000 the heap
  # covers the page of the shared user data (0x7ffe0000), and the program
  # ends before main with nothing on its output ("failed to map the shared
  # user data"). Unrandomized, the heap always begins at 0x7d005000. Where
  # the personality cannot be set (some containers), Wine runs as it is.
  find_program(ZMX_SETARCH setarch)
  if(ZMX_SETARCH)
    execute_process(COMMAND ${ZMX_SETARCH} x86_64 -R true RESULT_VARIABLE norandom OUTPUT_QUIET ERROR_QUIET)
    if(norandom EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${ZMX_SETARCH} x86_64 -R ${ZMX_WINE})
    endif()
  endif()
endif()
