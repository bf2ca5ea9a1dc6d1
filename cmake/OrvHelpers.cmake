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
  target_precompile_headers(${t} PRIVATE
    <string> <vector> <map> <memory> <cstring> <cmath> ${qt_headers})
  set_property(GLOBAL APPEND PROPERTY ORV_ALL_LIBS ${t})
endfunction()

# orv_add_tests(LIBS targets...)
# One GoogleTest program per *Test.cpp in the calling folder, named
# <folder>_<file>. The file name picks how the test runs:
#   *GlTest.cpp   a QApplication on the X server (run under xvfb-run)
#   *GuiTest.cpp  a QApplication on the offscreen platform
#   *Test.cpp     a QCoreApplication, no display needed
function(orv_add_tests)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Helpers.cpp"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.cpp")
  # The folder's shared fixtures are compiled once, into a library that every
  # test program of the folder links.
  set(support)
  if(helpers)
    set(support ${prefix}_test_support)
    add_library(${support} STATIC ${helpers})
    target_include_directories(${support} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${support} PUBLIC
      ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    target_link_libraries(${support} PUBLIC GTest::gtest GTest::gmock ${A_LIBS})
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(base "${src}" NAME_WE)
    set(t ${prefix}_${base})
    add_executable(${t} "${src}")
    target_include_directories(${t} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${t} PRIVATE
      ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(support)
      target_link_libraries(${t} PRIVATE ${support})
    endif()
    if(base MATCHES "GlTest$")
      target_link_libraries(${t} PRIVATE orv_test_main_gui ${A_LIBS})
      set(envs "QT_QPA_PLATFORM=xcb")
      set(labels gl)
    elseif(base MATCHES "GuiTest$")
      target_link_libraries(${t} PRIVATE orv_test_main_gui ${A_LIBS})
      set(envs "QT_QPA_PLATFORM=offscreen")
      set(labels gui)
    else()
      target_link_libraries(${t} PRIVATE orv_test_main_core ${A_LIBS})
      set(envs "QT_QPA_PLATFORM=offscreen")
      set(labels core)
    endif()
    gtest_discover_tests(${t}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${envs}" LABELS "${labels}" TIMEOUT 600)
  endforeach()
endfunction()

# orv_add_bench(<name> LIBS targets...): bench/<name>.cpp becomes bench_<name>.
function(orv_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  set(t bench_${name})
  add_executable(${t} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_include_directories(${t} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${t} PRIVATE benchmark::benchmark ${A_LIBS})
endfunction()
