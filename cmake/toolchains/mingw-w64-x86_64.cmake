# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix threading flavour, whose
# libstdc++ has the full C++20 thread library).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BREVLIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BREVLIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVLIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVLIN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${BREVLIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run here under wine.
find_program(BREVLIN_WINE wine)
if(BREVLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BREVLIN_WINE})
endif()
