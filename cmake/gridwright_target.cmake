# Settings every target of this repository shares, applied per target.
function(gridwright_configure_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers
    $<$<CONFIG:RelWithDebInfo>:${GRIDWRIGHT_DEBUG_INFO_OPTIONS}>
    ${GRIDWRIGHT_MACRO_PREFIX_MAP})
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_options(${target} PRIVATE ${GRIDWRIGHT_LINK_OPTIONS})
  gridwright_unity_build(${target})
  # moc reads only this target's headers and Qt's: it need not wait until the targets this one links
  # are built, so the moc runs of all targets can share the first minutes of a build.
  set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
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
