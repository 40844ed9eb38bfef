# The fuzz drivers of tests/fuzz, built with clang and libFuzzer as a
# project of their own beside this one (whose compiler is g++), and run as
# tests: each over its seeds for a fixed number of inputs, a few seconds.
include(ExternalProject)
# Clang 16: older ones lack what libstdc++ 12 needs for std::source_location.
find_program(PLANZOTI_FUZZ_CC clang-16 REQUIRED)
find_program(PLANZOTI_FUZZ_CXX clang++-16 REQUIRED)

set(PLANZOTI_FUZZ_BIN ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build)
ExternalProject_Add(planzoti_fuzzers
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
  BINARY_DIR ${PLANZOTI_FUZZ_BIN}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${PLANZOTI_FUZZ_CC} -DCMAKE_CXX_COMPILER=${PLANZOTI_FUZZ_CXX}
             -DCMAKE_BUILD_TYPE=Debug
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# Driver and inputs per run: enough to reach past the seeds, few enough
# that the slowest takes seconds.
set(PLANZOTI_FUZZ_RUNS
  table 4000 memo 3000 index 2000 key_expr 6000 ini 6000 csv 6000 key_decoder 8000 zip 2000)
while(PLANZOTI_FUZZ_RUNS)
  list(POP_FRONT PLANZOTI_FUZZ_RUNS name runs)
  add_test(NAME fuzz.${name}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzer.sh
            ${PLANZOTI_FUZZ_BIN}/fuzz_${name}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name}
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name}
            ${runs})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
endwhile()
