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

# Driver, its seeds and inputs per run: enough to reach past the seeds, few
# enough that the slowest takes seconds. The _mapped drivers run on real
# files, read through shared mappings.
set(PLANZOTI_FUZZ_RUNS
  table table 4000  table_mapped table 4000  memo memo 3000  index index 2000
  index_mapped index 2000  key_expr key_expr 6000  ini ini 6000  csv csv 6000
  key_decoder key_decoder 8000  zip zip 2000  xlsx xlsx 600)
set(PLANZOTI_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
while(PLANZOTI_FUZZ_RUNS)
  list(POP_FRONT PLANZOTI_FUZZ_RUNS name seeds runs)
  add_test(NAME fuzz.${name}
    COMMAND sh ${PLANZOTI_FUZZ_DIR}/run_fuzzer.sh
            ${PLANZOTI_FUZZ_BIN}/fuzz_${name}
            ${PLANZOTI_FUZZ_DIR}/corpus/${seeds}
            ${PLANZOTI_FUZZ_DIR}/regressions/${seeds}
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name}
            ${runs})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
  # Every seed and regression input opens (or is named to be refused).
  if(name STREQUAL seeds)
    add_test(NAME fuzz.${name}.seeds
      COMMAND sh ${PLANZOTI_FUZZ_DIR}/check_seeds.sh ${PLANZOTI_FUZZ_BIN}/fuzz_${name}
              ${PLANZOTI_FUZZ_DIR}/corpus/${name} ${PLANZOTI_FUZZ_DIR}/regressions/${name})
    set_tests_properties(fuzz.${name}.seeds PROPERTIES TIMEOUT 300)
  endif()
endwhile()

# The template reader under a memory limit of its own, from the bounds it
# documents (print/ole/calc.cpp): what it parses is at most 32 MiB, but the
# largest hold is the parser's tree of at most 1,000,000 XML items at some
# hundred bytes each, about 480 bytes under AddressSanitizer, so 990,000
# empty elements peak near 475 MB here (regressions/xlsx holds that
# template). Room above that, and no single allocation past what one entry
# may hold, so a reader that builds more of a small file than its bounds
# allow fails here.
set_tests_properties(fuzz.xlsx fuzz.xlsx.seeds PROPERTIES
  ENVIRONMENT "PLANZOTI_FUZZ_LIMITS=-rss_limit_mb=768 -malloc_limit_mb=96")

# The index seeds make_seeds writes today open too, so writing them again
# mends index seeds left behind by a change of the format.
set(PLANZOTI_FUZZ_MADE ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/made_seeds)
add_test(NAME fuzz.index.made_seeds
  COMMAND sh -c "rm -rf \"$1\" && \"$2\" \"$1\" && sh \"$3\" \"$4\" \"$1/corpus/index\" \"$1/regressions/index\""
          make_seeds ${PLANZOTI_FUZZ_MADE} ${PLANZOTI_FUZZ_BIN}/make_seeds
          ${PLANZOTI_FUZZ_DIR}/check_seeds.sh ${PLANZOTI_FUZZ_BIN}/fuzz_index)
set_tests_properties(fuzz.index.made_seeds PROPERTIES TIMEOUT 300)
