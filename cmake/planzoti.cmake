# Compile options shared by every target of the project.
function(planzoti_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 sees overlapping copies inside std::string where there are none
  # once it inlines at -O2 (a compiler fault mended in GCC 13).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # Only the terminal backend may see ncurses: elsewhere its headers resolve
  # to ones that stop the build.
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no_curses)
endfunction()

if(PLANZOTI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds each listed folder; a folder named here without a CMakeLists.txt is an
# error, so a misspelt or removed folder never drops out of the build unseen.
function(planzoti_add_folders base)
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${base}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "folder ${folder} is listed but has no CMakeLists.txt")
    endif()
    add_subdirectory(${base}/${folder})
  endforeach()
endfunction()

# planzoti_library(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...])
# One static library per folder; its unit tests form one test binary <name>_test.
function(planzoti_library name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  planzoti_target_options(${name})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(M_TESTS AND PLANZOTI_TESTS)
    add_executable(${name}_test ${M_TESTS})
    planzoti_target_options(${name}_test)
    target_link_libraries(${name}_test PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE
      PLANZOTI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PLANZOTI_PYTHON3="${PLANZOTI_PYTHON3}")
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
