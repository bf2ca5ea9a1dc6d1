# Helpers shared by every subsystem, test folder and benchmark.

# orv_add_library(<name> [NO_QT] [DIRS d1 d2 ...] [DEPS targets...] [PRIVATE_DEPS targets...])
# Builds the static library orv_<name> from every .cpp/.h in the listed folders
# (default: the calling folder, not recursive). Includes are rooted at the
# project's top folder: #include "math/Vector3d.h".
# Every library links Qt6::Core and precompiles a few Qt headers, except one
# marked NO_QT: it builds and links without Qt, so its DEPS must be Qt-free too.
function(orv_add_library name)
  cmake_parse_arguments(A "NO_QT" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(qt Qt6::Core)
  set(qt_headers <QString> <QByteArray> <QFile> <QDataStream> <QTextStream>)
  if(A_NO_QT)
    set(qt)
    set(qt_headers)
  endif()
  if(NOT A_DIRS)
    set(A_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    if(NOT IS_ABSOLUTE "${d}")
      set(d "${CMAKE_CURRENT_SOURCE_DIR}/${d}")
    endif()
    file(GLOB found CONFIGURE_DEPENDS "${d}/*.cpp" "${d}/*.h")
    list(APPEND srcs ${found})
  endforeach()
  set(t orv_${name})
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # A subsystem whose sources have not been written yet: an interface
    # library keeps the link lines of the ones above it valid.
    add_library(${t} INTERFACE)
    target_include_directories(${t} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${t} INTERFACE ${qt} ${A_DEPS} ${A_PRIVATE_DEPS})
    set_property(GLOBAL APPEND PROPERTY ORV_ALL_LIBS ${t})
    return()
  endif()
  add_library(${t} STATIC ${srcs})
  target_include_directories(${t} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${t} PUBLIC ${qt} ${A_DEPS})
  if(A_PRIVATE_DEPS)
    target_link_libraries(${t} PRIVATE ${A_PRIVATE_DEPS})
  endif()
  if(A_NO_QT)
    set_target_properties(${t} PROPERTIES AUTOMOC OFF)
  endif()
  if(ORV_PRECOMPILED_HEADERS)
    target_precompile_headers(${t} PRIVATE
      <string> <vector> <map> <memory> <cstring> <cmath> ${qt_headers})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_ALL_LIBS ${t})
endfunction()

# orv_moc_only_if_needed(<target> sources...): most test sources declare no
# Qt object, and the moc step of a target costs a scan of all its sources
# and a compile; it stays on only for a target with a Q_OBJECT in a source.
function(orv_moc_only_if_needed target)
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" found REGEX "Q_OBJECT|Q_GADGET")
    if(found)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# orv_includes_eigen(<file> <headers> <out-var>): whether the file includes
# an Eigen header, or one of the named headers of its own folder.
function(orv_includes_eigen file headers out)
  set(found FALSE)
  file(STRINGS "${file}" includes REGEX "^#include [<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include <Eigen/")
      set(found TRUE)
    elseif(line MATCHES "^#include \"([^\"/]+)\"")
      if(CMAKE_MATCH_1 IN_LIST headers)
        set(found TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# orv_test_optimisation(<target> libs...): test sources are assertions,
# fixtures and set-up whose own speed does not matter, and optimising them
# fully costs a fifth more compile time than -O1; the libraries they test
# keep the build type's optimisation, and so do the test files with a
# numerical oracle of their own (Eigen, included by the file or by a header
# of its folder), whose solves are the test's time: each of those is
# compiled on its own, outside the batches, at the build type's level. A
# Debug build keeps -O0.
function(orv_test_optimisation target)
  # In the sanitized build the tests' own code keeps every check but is not
  # optimised: it compiles in about a fifth less time, and what the reader
  # tests spend their time in is the libraries' code, which is.
  if(ORV_FUZZ)
    target_compile_options(${target} PRIVATE -O0)
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  if(NOT "Eigen3::Eigen" IN_LIST ARGN)
    return()
  endif()
  # The folder's headers that bring Eigen in, themselves or through
  # another of the folder's headers.
  file(GLOB headers "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(eigen_headers)
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      orv_includes_eigen("${header}" "${eigen_headers}" found)
      if(found AND NOT name IN_LIST eigen_headers)
        list(APPEND eigen_headers "${name}")
        set(grown TRUE)
      endif()
    endforeach()
  endwhile()
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    orv_includes_eigen("${src}" "${eigen_headers}" found)
    if(found)
      set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
        "$<$<CONFIG:RelWithDebInfo>:-O2>$<$<CONFIG:Release>:-O3>$<$<CONFIG:MinSizeRel>:-Os>")
      set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# orv_add_tests(LIBS targets...)
# The *Test.cpp files of the calling folder become at most three GoogleTest
# programs, one per way of running, named after the folder:
#   <folder>_tests      *Test.cpp: a QCoreApplication, no display needed
#   <folder>_gui_tests  *GuiTest.cpp: a QApplication on the offscreen platform
#   <folder>_gl_tests   *GlTest.cpp: a QApplication on the X server (xvfb-run)
# One program per folder and kind links once where a program per file linked
# each file's whole library stack. CTest lists every test by its GoogleTest
# name and runs each in a process of its own; with ORV_TEST_ENTRIES set to
# "programs" (what scripts/test and so CI use), CTest runs each program
# instead, in shards, and the program runs each of its tests in a process
# forked from it (see tests/support/TestMain.cpp): every test still alone,
# without starting the program and ctest's bookkeeping once per test.
# With ORV_TEST_ONLY set (a list of <folder>_<file> names, as
# scanfiles_QjcFileTest), only the files named there are built: the
# sanitized build runs the tests of the file readers alone.
function(orv_add_tests)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Helpers.cpp"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.cpp")
  # The folder's shared fixtures are compiled once, into a library that every
  # test program of the folder (and some of other folders) links. It is made
  # even where no test of the folder is built, for the other folders.
  set(support)
  if(helpers)
    set(support ${prefix}_test_support)
    add_library(${support} STATIC ${helpers})
    target_include_directories(${support} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${support} PUBLIC
      ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    target_link_libraries(${support} PUBLIC GTest::gtest GTest::gmock ${A_LIBS})
    orv_moc_only_if_needed(${support} ${helpers})
    set_target_properties(${support} PROPERTIES UNITY_BUILD OFF)
    orv_test_optimisation(${support} ${A_LIBS})
  endif()
  if(ORV_TEST_ONLY)
    set(chosen)
    foreach(src IN LISTS tests)
      get_filename_component(base "${src}" NAME_WE)
      if("${prefix}_${base}" IN_LIST ORV_TEST_ONLY)
        list(APPEND chosen "${src}")
      endif()
    endforeach()
    set(tests ${chosen})
    if(NOT tests)
      return()
    endif()
  endif()
  set(core_files)
  set(gui_files)
  set(gl_files)
  foreach(src IN LISTS tests)
    get_filename_component(base "${src}" NAME_WE)
    if(base MATCHES "GlTest$")
      list(APPEND gl_files "${src}")
    elseif(base MATCHES "GuiTest$")
      list(APPEND gui_files "${src}")
    else()
      list(APPEND core_files "${src}")
    endif()
  endforeach()
  foreach(kind IN ITEMS core gui gl)
    if(NOT ${kind}_files)
      continue()
    endif()
    if(kind STREQUAL "core")
      set(t ${prefix}_tests)
      set(main orv_test_main_core)
      set(envs "QT_QPA_PLATFORM=offscreen")
    elseif(kind STREQUAL "gui")
      set(t ${prefix}_gui_tests)
      set(main orv_test_main_gui)
      set(envs "QT_QPA_PLATFORM=offscreen")
    else()
      set(t ${prefix}_gl_tests)
      set(main orv_test_main_gui)
      # Mesa's software renderer draws on the test's own thread: its drawing
      # threads cost more in waking and waiting than the small frames of a
      # test win back, and the shards already fill every core.
      set(envs "QT_QPA_PLATFORM=xcb;LP_NUM_THREADS=0")
    endif()
    add_executable(${t} ${${kind}_files})
    orv_moc_only_if_needed(${t} ${${kind}_files})
    # The test files of a program are compiled four to a batch; a file whose
    # file-local helpers share a name with a neighbour's keeps its code in a
    # namespace named after the file.
    set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE 4)
    orv_test_optimisation(${t} ${A_LIBS})
    # In a batch, gcc takes a fixture in an anonymous namespace of an
    # included file for a type of another file and warns about every test.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${t} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${t} PRIVATE
      ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(support)
      target_link_libraries(${t} PRIVATE ${support})
    endif()
    target_link_libraries(${t} PRIVATE ${main} ${A_LIBS})
    if(ORV_TEST_ENTRIES STREQUAL "programs")
      orv_add_test_shards(${t} ${kind} "${envs}" ${${kind}_files})
    else()
      # A test that hangs is stopped after ten minutes, as in the shards.
      gtest_discover_tests(${t}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${envs}" LABELS "${kind}" TIMEOUT 600)
    endif()
    set_property(GLOBAL APPEND PROPERTY ORV_TEST_PROGRAMS ${t})
  endforeach()
endfunction()

# orv_add_test_shards(<program> <kind> <environment> files...): the CTest
# entries of a program whose tests it runs itself, each alone. A program is
# cut into shards by its number of test files, so that its tests run side by
# side with the others' and no one entry holds up the end of a run: a test
# of the X server starts windows and often the whole program, a widget test
# shows a window, a plain test takes milliseconds. A test that hangs is
# stopped after ten minutes (ORV_TEST_TIMEOUT): a plant-sized test takes
# a quarter of a minute of processor time, which on two cores shared with
# other work has been seen to stretch past three; the entries run longest
# first.
function(orv_add_test_shards t kind envs)
  list(LENGTH ARGN files)
  if(kind STREQUAL "gl")
    set(per_shard 2)
    set(weight 40)
  elseif(kind STREQUAL "gui")
    set(per_shard 6)
    set(weight 4)
  else()
    set(per_shard 12)
    set(weight 2)
  endif()
  math(EXPR shards "(${files} + ${per_shard} - 1) / ${per_shard}")
  math(EXPR last "${shards} - 1")
  math(EXPR cost "${weight} * ${files} / ${shards}")
  foreach(i RANGE ${last})
    add_test(NAME ${t}.${i} COMMAND ${t})
    set_tests_properties(${t}.${i} PROPERTIES
      ENVIRONMENT "${envs};ORV_TEST_EACH_ALONE=1;ORV_TEST_SHARD=${i}/${shards};ORV_TEST_TIMEOUT=600"
      LABELS "${kind}" TIMEOUT 3600 COST ${cost})
  endforeach()
endfunction()

# orv_test_program(<out-var> <file>): the test program a test file of the
# calling folder is built into (<file> without .cpp, as ProgramGlTest), for
# settings that file needs; empty when the file is not built (ORV_TEST_ONLY).
function(orv_test_program out base)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  if(base MATCHES "GlTest$")
    set(t ${prefix}_gl_tests)
  elseif(base MATCHES "GuiTest$")
    set(t ${prefix}_gui_tests)
  else()
    set(t ${prefix}_tests)
  endif()
  if(ORV_TEST_ONLY AND NOT "${prefix}_${base}" IN_LIST ORV_TEST_ONLY)
    set(t "")
  endif()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# orv_add_bench(<name> LIBS targets...): bench/<name>.cpp becomes bench_<name>.
function(orv_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  set(t bench_${name})
  add_executable(${t} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_include_directories(${t} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${t} PRIVATE benchmark::benchmark ${A_LIBS})
endfunction()
