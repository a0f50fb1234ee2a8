# How the build keeps its time down: the compiler cache, unity batches, the form of the debug
# information, the linker, and (off by default) precompiled headers. Included by the top-level
# CMakeLists.txt before any target exists. scripts/build.sh prints each build's wall time.

# --- Compiler cache -------------------------------------------------------------------------------
# Every compile goes through ccache when it is installed. The launcher hands ccache the settings that
# let another clone of the repository on the same machine (another directory, same layout: the build
# directory inside the checkout) reuse what an earlier build stored:
#   CCACHE_BASEDIR     paths under the checkout are hashed relative to the build directory;
#   CCACHE_NOHASHDIR   the working directory is left out of the hash of units with debug info (a hit
#                      from another clone names that clone's build directory as compilation dir);
#   CCACHE_SLOPPINESS  pch_defines,time_macros: without them ccache refuses units that use a
#                      precompiled header; include_file_mtime,include_file_ctime: the precompiled
#                      header is written during the build, moments before its users compile;
#                      locale: the language of the shell does not split the cache.
# Settings of the user's own ccache configuration (cache directory, size) stay in force; these
# environment variables override only the four settings above.
option(GRIDWRIGHT_USE_CCACHE "Compile through ccache when it is installed" ON)
if(GRIDWRIGHT_USE_CCACHE)
  find_program(GRIDWRIGHT_CCACHE ccache)
  find_program(GRIDWRIGHT_ENV env)
  if(GRIDWRIGHT_CCACHE AND GRIDWRIGHT_ENV)
    # The nearest folder holding both the checkout and the build directory (the checkout itself when
    # the build directory lies inside it); never "/", which would rewrite the system headers' paths.
    set(GRIDWRIGHT_CCACHE_BASEDIR ${PROJECT_SOURCE_DIR})
    cmake_path(IS_PREFIX GRIDWRIGHT_CCACHE_BASEDIR "${PROJECT_BINARY_DIR}" NORMALIZE holds_build)
    while(NOT holds_build)
      cmake_path(GET GRIDWRIGHT_CCACHE_BASEDIR PARENT_PATH parent)
      cmake_path(GET parent PARENT_PATH grandparent)
      if(parent STREQUAL grandparent)
        set(GRIDWRIGHT_CCACHE_BASEDIR ${PROJECT_SOURCE_DIR})
        break()
      endif()
      set(GRIDWRIGHT_CCACHE_BASEDIR ${parent})
      cmake_path(IS_PREFIX GRIDWRIGHT_CCACHE_BASEDIR "${PROJECT_BINARY_DIR}" NORMALIZE holds_build)
    endwhile()
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${GRIDWRIGHT_ENV}
      CCACHE_BASEDIR=${GRIDWRIGHT_CCACHE_BASEDIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,locale
      ${GRIDWRIGHT_CCACHE})
    message(STATUS "Compiling through ccache (${GRIDWRIGHT_CCACHE}), base directory ${GRIDWRIGHT_CCACHE_BASEDIR}")
  else()
    message(STATUS "ccache not found: compiling without a compiler cache")
  endif()
endif()

# Nothing compiled may hold the checkout's absolute path, or another clone misses the cache for it:
# __FILE__ (the test framework's assertions, soft assertions, and std::source_location with it) names
# files relative to the checkout ("app/models/play.cpp"); the tests find the build's programs and
# libraries at run time, beside themselves, instead of through a compiled-in path.
set(GRIDWRIGHT_MACRO_PREFIX_MAP -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# --- Precompiled headers --------------------------------------------------------------------------
# The larger targets can precompile the library headers most of their units include (Qt, QCoro, the
# standard library, GoogleTest); the project's own headers never go in, so editing one of them does
# not rebuild a precompiled header. The sets follow what the units include, counted from the build's
# dependency files, by the libraries a target links. Off by default: GCC's precompiled header for
# these sets is a 135-190 MB file that every unit maps in, which costs about as much as it saves or
# more (measured: unit by unit within +-10%; with unity batches 10% more CPU time in all; the
# platform library alone, header included, 163 s of processor time against 125 s without, most of
# the difference system time spent mapping the header in). Clang's precompiled header is another
# matter: 25-36 MB for these sets, and the checking build (cmake/gridwright_checks.cmake: Clang,
# -O0, no unity batches) compiles its units in less than half the processor time with it (102 s
# against 232 s on a sample of 32 units). There a unit that uses a library name (a Qt class, a
# standard header) without including its header still compiles, because the precompiled header
# declares it; a missing project include still fails, since no project header goes in.
option(GRIDWRIGHT_PRECOMPILE_HEADERS "Precompile the heavy library headers of the larger targets" OFF)

set(GRIDWRIGHT_PCH_STD <algorithm> <functional> <memory> <optional> <utility> <vector>)
set(GRIDWRIGHT_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QVariantMap>)
set(GRIDWRIGHT_PCH_QCORO <qcoro/qcorotask.h>)
set(GRIDWRIGHT_PCH_GUI <QColor> <QFont> <QImage> <QPainter> <QPainterPath> <QPixmap> <QPointF> <QRectF>)
set(GRIDWRIGHT_PCH_WIDGETS <QApplication> <QWidget>)
set(GRIDWRIGHT_PCH_GTEST <gtest/gtest.h>)

# gridwright_precompile_headers(target SET...): precompiles the named sets (STD, CORE, QCORO, GUI,
# WIDGETS, GTEST) for the target's own units.
function(gridwright_precompile_headers target)
  if(NOT GRIDWRIGHT_PRECOMPILE_HEADERS)
    return()
  endif()
  set(headers)
  foreach(name IN LISTS ARGN)
    if(NOT DEFINED GRIDWRIGHT_PCH_${name})
      message(FATAL_ERROR "gridwright_precompile_headers: no header set named ${name}")
    endif()
    list(APPEND headers ${GRIDWRIGHT_PCH_${name}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# --- Debug information ----------------------------------------------------------------------------
# The optimised build with debug information (RelWithDebInfo: what the scripts, the tests and the
# benchmarks use) writes it in one of three forms:
#   lines  -g1: line tables only: backtraces, profiles and breakpoints by file and line, no
#          variables. The default: with full debug information the whole build takes about 40%
#          more CPU time and its folder more than twice the space.
#   split  -g -gsplit-dwarf: full debug information, the bulk of it in .dwo files beside the
#          objects, which the debugger reads from there, so links handle a fraction of it.
#   full   -g into the objects: every link copies all of it.
set(GRIDWRIGHT_DEBUG_INFO "lines" CACHE STRING "Debug information of RelWithDebInfo builds: lines, split or full")
set_property(CACHE GRIDWRIGHT_DEBUG_INFO PROPERTY STRINGS lines split full)
if(GRIDWRIGHT_DEBUG_INFO STREQUAL "lines")
  set(GRIDWRIGHT_DEBUG_INFO_OPTIONS -g1)
elseif(GRIDWRIGHT_DEBUG_INFO STREQUAL "split")
  set(GRIDWRIGHT_DEBUG_INFO_OPTIONS -gsplit-dwarf)
elseif(GRIDWRIGHT_DEBUG_INFO STREQUAL "full")
  set(GRIDWRIGHT_DEBUG_INFO_OPTIONS)
else()
  message(FATAL_ERROR "GRIDWRIGHT_DEBUG_INFO must be lines, split or full, not ${GRIDWRIGHT_DEBUG_INFO}")
endif()

# --- Unity builds ---------------------------------------------------------------------------------
# Units are compiled in batches: one compiler run reads the library headers once for a batch of
# units instead of once for each (with GCC, Qt's and QCoro's headers alone cost several seconds a
# unit, precompiled or not). A batch is the target's units in source order, so a name that a .cpp
# file keeps to itself (anonymous namespace, file-level using-directives) meets the file-local names
# of its neighbours: such names must not clash within a target. A unit that cannot share a batch is
# marked SKIP_UNITY_BUILD_INCLUSION where its target is defined.
#
# The batches are written here rather than by CMake's UNITY_BUILD, which includes each unit by its
# absolute path: a batch naming one checkout's folder differs from the same batch in another clone,
# so the compiler cache could only answer it after running the preprocessor. These batches include
# their units by their paths in the checkout ("app/models/play.cpp", found through the checkout's
# include directory that every target has), so every clone's batch is the same file, the cache
# answers it from the batch and its includes alone, and __FILE__ names the unit as before. The units
# stay in the target as header-only sources: IDEs list them and automoc still reads them.
option(GRIDWRIGHT_UNITY_BUILD "Compile the units of each target in batches" ON)
# The checking build compiles the application's and the platform's units one by one (a unit that
# uses a header it does not include fails there) but may still batch the test programs, whose
# units are half of its compile time.
option(GRIDWRIGHT_UNITY_BUILD_TESTS "Compile the units of the test programs in batches" ${GRIDWRIGHT_UNITY_BUILD})
set(GRIDWRIGHT_UNITY_BATCH_SIZE 8 CACHE STRING "Units per batch of a unity build")

function(gridwright_unity_build target)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(batched ${GRIDWRIGHT_UNITY_BUILD})
  if(target_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
    set(batched ${GRIDWRIGHT_UNITY_BUILD_TESTS})
  endif()
  if(batched)
    # GCC takes the .cpp files of a batch for headers and warns about every coroutine frame or class
    # that holds a type of the file's anonymous namespace, a warning meant for real headers.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Written once the folder's CMakeLists.txt is done, when the target has all its sources and the
    # units that must stay alone are marked.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _gridwright_write_unity_batches [[${target}]])")
  endif()
endfunction()

# Writes one batch file; an unchanged batch is not touched, so it is not compiled again.
function(_gridwright_write_unity_batch file units)
  set(content "/* Unity batch written by CMake; edit the units, not this file. */\n")
  foreach(unit IN LISTS units)
    cmake_path(RELATIVE_PATH unit BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(APPEND content "#include \"${relative}\"\n")
  endforeach()
  set(old_content "")
  if(EXISTS ${file})
    file(READ ${file} old_content)
  endif()
  if(NOT old_content STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()

function(_gridwright_write_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(units)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(alone ${path} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${path} GENERATED)
    if(NOT alone AND NOT generated)
      list(APPEND units ${path})
    endif()
  endforeach()
  list(LENGTH units count)
  if(count LESS 2)
    return()
  endif()
  set(batch_files)
  set(index 0)
  set(first 0)
  while(first LESS count)
    list(SUBLIST units ${first} ${GRIDWRIGHT_UNITY_BATCH_SIZE} batch)
    set(file ${folder}/unity_${index}.cpp)
    _gridwright_write_unity_batch(${file} "${batch}")
    set_source_files_properties(${batch} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND batch_files ${file})
    math(EXPR index "${index} + 1")
    math(EXPR first "${first} + ${GRIDWRIGHT_UNITY_BATCH_SIZE}")
  endwhile()
  # Batches left from a time the target had more units.
  file(GLOB stale ${folder}/unity_*.cpp)
  list(REMOVE_ITEM stale ${batch_files})
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_sources(${target} PRIVATE ${batch_files})
endfunction()

# --- Linker ---------------------------------------------------------------------------------------
# LLVM's linker when installed: it links the test programs and libApp.so in a third of the time
# GNU ld takes.
option(GRIDWRIGHT_USE_LLD "Link with lld when it is installed" ON)
set(GRIDWRIGHT_LINK_OPTIONS)
if(GRIDWRIGHT_USE_LLD)
  find_program(GRIDWRIGHT_LLD ld.lld)
  if(GRIDWRIGHT_LLD)
    set(GRIDWRIGHT_LINK_OPTIONS -fuse-ld=lld)
  endif()
endif()
