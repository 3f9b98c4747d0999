# Helpers shared by every folder of the build.

# card_add_shared_library(Name SOURCES ... [LIBS ...] [VERSION_SCRIPT file])
# A deliverable shared library: <program folder>/<Name>.so, no "lib" prefix.
function(card_add_shared_library name)
  cmake_parse_arguments(A "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(A_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE -Wl,--version-script=${A_VERSION_SCRIPT})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${A_VERSION_SCRIPT})
  endif()
endfunction()

# card_add_test(name SOURCES ... [LIBS ...] [GUI] [LABELS ...] [TIMEOUT s])
# A GoogleTest executable run through CTest. GUI tests run under xvfb-run and carry the
# label "gui". Test binaries live in <build>/tests, outside the program folder.
# With CARD_BUILD_TESTS off the target still exists (so folders may adjust it) but is left out of
# the default build and of CTest.
function(card_add_test name)
  cmake_parse_arguments(A "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(CARD_BUILD_TESTS)
    add_executable(${name} ${A_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} card_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${CARD_PROGRAM_DIR}")
  if(NOT CARD_BUILD_TESTS)
    return()
  endif()
  set(labels ${A_LABELS})
  if(A_GUI)
    list(APPEND labels gui)
    add_test(NAME ${name}
      COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  if(CARD_SANITIZE OR CARD_SANITIZE_THREAD)
    # Instrumented code runs several times slower.
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${A_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    ENVIRONMENT "CARD_PROGRAM_DIR=${CARD_PROGRAM_DIR};CARD_SOURCE_DIR=${CMAKE_SOURCE_DIR};OMP_THREAD_LIMIT=1")
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# card_add_benchmark(name SOURCES ... [LIBS ...])
# A Google Benchmark executable in <build>/bench; never run by CTest.
# With CARD_BUILD_BENCHMARKS off the target exists but is left out of the default build.
function(card_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(CARD_BUILD_BENCHMARKS)
    add_executable(${name} ${A_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${CARD_PROGRAM_DIR}")
endfunction()

# card_copy_to_program_folder(target SOURCE_DIR dir [DEST subdir])
# Copies a folder of data files into the program folder whenever they change.
function(card_copy_to_program_folder target)
  cmake_parse_arguments(A "" "SOURCE_DIR;DEST" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${A_SOURCE_DIR} ${A_SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "CMakeLists.txt$")
  set(outputs)
  foreach(f IN LISTS files)
    set(out ${CARD_PROGRAM_DIR}/${A_DEST}/${f})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${A_SOURCE_DIR}/${f} ${out}
      DEPENDS ${A_SOURCE_DIR}/${f} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
