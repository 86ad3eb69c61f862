# Shared settings for every target of the project.

set(VELNARI_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VELNARI_WERROR)
  list(APPEND VELNARI_WARNINGS -Werror)
endif()

if(VELNARI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_library(velnari_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerOptions.cpp)
endif()

# picojson must see the same configuration in every file that includes it.
add_compile_definitions(PICOJSON_USE_INT64)

get_filename_component(VELNARI_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# velnari_library(NAME DIR [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library from every .cpp below DIR/src, with DIR/include as its public headers.
function(velnari_library name dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    set(sources ${VELNARI_SOURCE_ROOT}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir}/src)
  target_compile_options(${name} PRIVATE ${VELNARI_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# velnari_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered with CTest.
function(velnari_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELNARI_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velnari_test_support velnari_threads_at_end GTest::gtest GTest::gmock
    GTest::gtest_main)
  include(GoogleTest)
  # Each discovered test runs through env(1) with the test settings: gtest_discover_tests splits an
  # ENVIRONMENT list into separate property values, so only its first entry would arrive.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VELNARI_SOURCE_DIR=${VELNARI_SOURCE_ROOT};VELNARI_BINARY_DIR=${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# velnari_fuzz(NAME TEST TESTNAME SOURCES... LIBS... [SEEDS DIR] [DICT FILE] ARGS...): a libFuzzer
# target (clang, with VELNARI_FUZZ) and its bounded run from the seeds as the test TESTNAME. New
# inputs go to a folder of the build; the committed seeds are only read.
function(velnari_fuzz name)
  if(NOT VELNARI_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST;SEEDS;DICT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELNARI_WARNINGS} -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} -fsanitize=fuzzer,address,undefined)
  set(inputs)
  if(ARG_SEEDS)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}-found)
    file(MAKE_DIRECTORY ${found})
    set(inputs ${found} ${ARG_SEEDS})
  endif()
  if(ARG_DICT)
    list(APPEND inputs -dict=${ARG_DICT})
  endif()
  add_test(NAME ${ARG_TEST} COMMAND ${name} ${inputs} ${ARG_ARGS} -seed=1)
endfunction()

# velnari_bench(NAME SOURCES... LIBS ...): a Google Benchmark executable (not run by the tests).
function(velnari_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELNARI_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Adds every subdirectory of DIR that has a CMakeLists.txt, so each area owns its own list.
function(velnari_add_subdirectories dir)
  file(GLOB children RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(sub ${child} DIRECTORY)
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()

# Gives every program defined in DIR and below the sanitizer runtime's defaults of the build
# (SanitizerOptions.cpp), so a test, a fuzzer or the game run by hand behaves as under ./test.
function(velnari_link_sanitizer_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE velnari_sanitizer_options)
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    velnari_link_sanitizer_options(${child})
  endforeach()
endfunction()
