# Helpers that keep one library per source folder and one test program per test folder.

# Adds every direct child of <folder> that has a CMakeLists.txt, in name order.
function(vostrel_add_child_folders folder)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_SOURCE_DIR}/${folder}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${child}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${folder}/${child} ${CMAKE_BINARY_DIR}/${folder}/${child})
    endif()
  endforeach()
endfunction()

# The target name of a source folder: "Shared/Foundation" becomes SharedFoundation.
function(vostrel_folder_target out_var folder)
  string(REPLACE "/" "" name "${folder}")
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# A library's or program's files compile joined in batches of eight, as the test programs' do: most of each
# file's time goes to the headers it shares with its neighbours, parsed once per batch instead. Off, every file
# compiles on its own (an edit then recompiles one file instead of its batch).
option(VOSTREL_JOIN_SOURCES "Compile the files of each library and program joined in batches" ON)

# vostrel_join_sources(target [file...]): target's files compile joined, but for the listed files of the current
# folder: each has a file-local name (unnamed namespace or static) that another file of the folder also defines,
# which joined would clash or, for a function, silently become an overload the other file's calls may pick.
function(vostrel_join_sources target)
  if(NOT VOSTREL_JOIN_SOURCES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# vostrel_library([LIBS dep...] [APART file...]): a static library of every .cpp in the current folder, the
# files named APART compiled on their own (vostrel_join_sources).
# Include paths start at the project root: #include "Shared/Foundation/ErrorLog.h".
function(vostrel_library)
  cmake_parse_arguments(ARG "" "" "LIBS;APART" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vostrel_folder_target(target ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  vostrel_join_sources(${target} ${ARG_APART})
endfunction()

# vostrel_program(NAME name [LIBS dep...] [APART file...]): an executable of every .cpp in the current folder.
function(vostrel_program)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;APART" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${sources})
  vostrel_join_sources(${ARG_NAME} ${ARG_APART})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# Test and benchmark code is run, not stepped through: line tables (-g1) are enough for a backtrace, and
# cost a quarter less compile time than full debug information. The programs and libraries they test
# keep the build type's flags.
set(VOSTREL_TEST_CODE_DEBUG $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)

# Test programs' own code is optimised only as far as it stays cheap to compile (-Og takes about 40 % less
# time than -O2): a test's time goes to the libraries, programs and processes it drives, and those keep the
# build type's optimisation. Benchmarks measure their own code too and keep it.
set(VOSTREL_TEST_PROGRAM_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-Og>)

# Test and benchmark programs link with lld where the compiler can use it: they are many, each links most of
# a program's libraries with their debug information, and lld does that in a third of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VOSTREL_LLD_LINKS)
set(VOSTREL_TEST_CODE_LINKER $<$<BOOL:${VOSTREL_LLD_LINKS}>:-fuse-ld=lld>)

# vostrel_test_code(target): the include paths, flags and folders of the current tests folder's code, for its
# test program and for the programs of its own that a folder's tests start or need (one process each).
function(vostrel_test_code target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${VOSTREL_TEST_CODE_DEBUG})
  target_link_options(${target} PRIVATE ${VOSTREL_TEST_CODE_LINKER})
  target_compile_definitions(${target} PRIVATE
    VOSTREL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VOSTREL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    VOSTREL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VOSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# vostrel_test(LIBS dep... [LABELS label...]): one GoogleTest program of every .cpp in the current
# tests folder, named after the folder it mirrors (tests/Shared/Foundation -> SharedFoundationTests).
# Tests find their fixtures through VOSTREL_TEST_SOURCE_DIR (this folder), the shipped data through
# VOSTREL_SOURCE_DIR (the project), and write below VOSTREL_TEST_BINARY_DIR.
function(vostrel_test)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  vostrel_folder_target(target ${folder})
  set(target ${target}Tests)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  vostrel_test_code(${target})
  target_compile_options(${target} PRIVATE ${VOSTREL_TEST_PROGRAM_OPTIMIZATION})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A folder's tests compile as a few joined sources: each file alone spends most of its time on the same
  # headers (GoogleTest, the standard library, the engine's), parsed and instantiated once per batch instead.
  # Files whose file-local names clash with another's keep them in a namespace named after the file. A joined
  # file is an include to GCC, which then warns of every test whose fixture lives in an unnamed namespace.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Tests run side by side on one virtual display; a test whose window needs the keyboard focus, the
  # pointer, the clipboard or pixels no other window covers starts a display of its own
  # (Support/PrivateDisplay.h).
  set(properties TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# vostrel_benchmark(NAME name LIBS dep...): one Google Benchmark program from the listed sources.
function(vostrel_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_options(${ARG_NAME} PRIVATE ${VOSTREL_TEST_CODE_DEBUG})
  target_link_options(${ARG_NAME} PRIVATE ${VOSTREL_TEST_CODE_LINKER})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
