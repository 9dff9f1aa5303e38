# Compiler settings shared by every target of the project.

function(evoka_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(EVOKA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Both sanitizer builds stop at the first report, and check float-to-integer conversions (gcc's
# "undefined" group leaves them out).
if(EVOKA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
endif()

if(EVOKA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "EVOKA_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
endif()

# File offsets are 64-bit on every target: 32-bit ones otherwise seek with a 32-bit off_t, and an
# offset read from a hostile file (a record at block 2^30) would wrap to the file's start.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# 32-bit x86 computes in SSE2 registers, as x86-64 and arm64 do: the x87 unit's wider registers
# would keep float sums unrounded (results stored and shown differ in the last bit) and move
# values across rounding boundaries. SSE2 is in every x86 processor since 2001.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# gcc 12 for aarch64 stops with an internal error when its loop vectoriser meets an fmax
# reduction (the calibration's peak, several tests); loops stay scalar there.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-fno-tree-loop-vectorize)
endif()
