# Fuzz targets: every reader of outside input has one, a program around LLVMFuzzerTestOneInput.
#
# Normal builds link each target to a replay driver, and ctest runs it over its corpus, so the
# corpus is a regression test under any compiler.
#
# A clang build configured with -DPODESKA_FUZZ=ON links libFuzzer instead. The libraries a target
# tests are then compiled with coverage for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (stopping at the first report), and everything else in the build gets
# the two sanitizers, since every program that links an instrumented library needs their runtimes.
# ctest replays the corpus with -runs=0; `cmake --build <dir> --target fuzzers` builds only the
# fuzz programs. Fuzzing: <target> -max_total_time=180 <scratch folder> <corpus folder>.
option(PODESKA_FUZZ "Build the fuzz targets with libFuzzer and instrument the libraries they test (clang)" OFF)

set(PODESKA_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(PODESKA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PODESKA_FUZZ needs clang with libFuzzer (configure with CC=clang CXX=clang++)")
  endif()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    PODESKA_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT PODESKA_HAVE_LIBFUZZER)
    message(FATAL_ERROR "PODESKA_FUZZ: ${CMAKE_CXX_COMPILER} cannot link -fsanitize=fuzzer")
  endif()
  # A fuzz build is a sanitizer build (this also tells fendrel to leave the runtimes to the program).
  set(PODESKA_SANITIZE ON)
  add_custom_target(fuzzers)
endif()

# podeska_fuzz_instrument(<library>...): in a fuzz build, gives these libraries coverage for
# libFuzzer and the sanitizers. Any CMakeLists may call it, once or more, for a target that exists.
function(podeska_fuzz_instrument)
  if(NOT PODESKA_FUZZ)
    return()
  endif()
  foreach(lib ${ARGN})
    get_target_property(done ${lib} PODESKA_FUZZ_INSTRUMENTED)
    if(NOT done)
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${PODESKA_FUZZ_FLAGS})
      set_target_properties(${lib} PROPERTIES PODESKA_FUZZ_INSTRUMENTED ON)
    endif()
  endforeach()
endfunction()

# podeska_add_fuzzer(<name> SOURCES <file>... LIBS <library>... [INSTRUMENT <library>...]
#                    CORPUS <folder> [INPUT_TIMEOUT <seconds>])
# One fuzz target and its corpus test "<name>_corpus". LIBS are linked; INSTRUMENT names the
# libraries whose code is under test (see podeska_fuzz_instrument). Outside a fuzz build the
# program is linked to podeska_fuzz_replay, which runs it once per file. INPUT_TIMEOUT makes one
# slow input a failure, in the corpus test (both builds) and when fuzzing (pass the same
# -timeout=<seconds> to the fuzzer).
function(podeska_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;INPUT_TIMEOUT" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
  if(PODESKA_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${PODESKA_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${PODESKA_FUZZ_FLAGS})
    podeska_fuzz_instrument(${ARG_INSTRUMENT})
    add_dependencies(fuzzers ${name})
    set(replay_args -runs=0)
  else()
    target_link_libraries(${name} PRIVATE podeska_fuzz_replay)
    set(replay_args)
  endif()
  if(ARG_INPUT_TIMEOUT)
    list(APPEND replay_args -timeout=${ARG_INPUT_TIMEOUT})
  endif()
  add_test(NAME ${name}_corpus COMMAND ${name} ${replay_args} ${ARG_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
