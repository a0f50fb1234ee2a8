# moc runs through cmake/cached_moc.sh, a cache beside the compiler cache that every checkout on this
# machine shares, whenever the compiler cache is in use. The launcher written here hands the script
# what it must know of this build. Entries nobody used for 30 days are dropped at configure time.
set(GRIDWRIGHT_MOC_LAUNCHER "")
if(GRIDWRIGHT_USE_CCACHE AND GRIDWRIGHT_CCACHE AND TARGET Qt6::moc)
  get_target_property(gridwright_moc Qt6::moc LOCATION)
  find_program(GRIDWRIGHT_BASH bash)
  if(gridwright_moc AND GRIDWRIGHT_BASH)
    file(SIZE ${gridwright_moc} gridwright_moc_size)
    file(TIMESTAMP ${gridwright_moc} gridwright_moc_time "%s" UTC)
    cmake_path(RELATIVE_PATH PROJECT_BINARY_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
               OUTPUT_VARIABLE gridwright_build_place)
    set(GRIDWRIGHT_MOC_LAUNCHER ${PROJECT_BINARY_DIR}/cached_moc)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CMakeFiles/cached_moc.in CONTENT [[#!@GRIDWRIGHT_BASH@
moc='@gridwright_moc@'
moc_identity='@gridwright_moc_size@ @gridwright_moc_time@'
source_root='@PROJECT_SOURCE_DIR@'
build_root='@PROJECT_BINARY_DIR@'
build_place='@gridwright_build_place@'
source '@PROJECT_SOURCE_DIR@/cmake/cached_moc.sh'
]] @ONLY)
    file(COPY_FILE ${PROJECT_BINARY_DIR}/CMakeFiles/cached_moc.in ${GRIDWRIGHT_MOC_LAUNCHER} ONLY_IF_DIFFERENT)
    file(CHMOD ${GRIDWRIGHT_MOC_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    if(DEFINED ENV{GRIDWRIGHT_MOC_CACHE_DIR})
      set(gridwright_moc_cache $ENV{GRIDWRIGHT_MOC_CACHE_DIR})
    elseif(DEFINED ENV{XDG_CACHE_HOME})
      set(gridwright_moc_cache $ENV{XDG_CACHE_HOME}/gridwright-moc)
    elseif(DEFINED ENV{HOME})
      set(gridwright_moc_cache $ENV{HOME}/.cache/gridwright-moc)
    endif()
    if(gridwright_moc_cache AND IS_DIRECTORY ${gridwright_moc_cache})
      # Entries unused for 30 days, and staging folders a killed run left behind.
      execute_process(COMMAND find ${gridwright_moc_cache} -mindepth 4 -maxdepth 4 -name used -mtime +30
                              -printf "%h\\0"
                      COMMAND xargs -0 -r rm -rf --
                      OUTPUT_QUIET ERROR_QUIET)
      execute_process(COMMAND find ${gridwright_moc_cache} -mindepth 3 -maxdepth 3 -name ".staging.*"
                              -mmin +60 -print0
                      COMMAND xargs -0 -r rm -rf --
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    message(STATUS "Running moc through its cache (cmake/cached_moc.sh)")
  endif()
endif()

# Settings every target of this repository shares, applied per target.
function(gridwright_configure_target target)
  # Every function and object in a section of its own, so that a link that drops what nothing
  # reaches (libApp.so, app/CMakeLists.txt) can drop it one function at a time, even from a unity
  # batch of which other parts are used. Clang (the checking build's compiler) has no -Wshadow=local
  # (its -Wshadow also takes in globals): the GCC build holds the code to it.
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers -ffunction-sections -fdata-sections
    $<$<CONFIG:RelWithDebInfo>:${GRIDWRIGHT_DEBUG_INFO_OPTIONS}>
    ${GRIDWRIGHT_MACRO_PREFIX_MAP}
    ${GRIDWRIGHT_SANITIZE_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_options(${target} PRIVATE ${GRIDWRIGHT_LINK_OPTIONS} ${GRIDWRIGHT_SANITIZE_LINK_OPTIONS})
  # The checks of cmake/gridwright_checks.cmake.
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${GRIDWRIGHT_WARNINGS_AS_ERRORS})
  get_target_property(type ${target} TYPE)
  if(GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE AND type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE})
    set_source_files_properties(${GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  gridwright_unity_build(${target})
  # moc reads only this target's headers and Qt's: it need not wait until the targets this one links
  # are built, so the moc runs of all targets can share the first minutes of a build.
  set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
  if(GRIDWRIGHT_MOC_LAUNCHER)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${GRIDWRIGHT_MOC_LAUNCHER})
  endif()
endfunction()

# Collects the sources of one folder tree. New files are picked up at the next build.
function(gridwright_collect_sources out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    # Normalised ("host/./main.cpp" is "host/main.cpp"), so that callers can take files out of the
    # list by their plain paths.
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${dir} OUTPUT_VARIABLE root)
    cmake_path(NORMAL_PATH root)
    string(REGEX REPLACE "/$" "" root "${root}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
