# What a build can check beyond compiling: warnings as errors, and AddressSanitizer with
# UndefinedBehaviorSanitizer. Both are off by default; CI (.ci/run) turns warnings into errors and
# then runs the platform's and the engine's tests a second time in the checking build,
# instrumented, the code unbatched (`bash scripts/check.sh platform_tests engine_tests`;
# without arguments it builds and runs everything), which builds in build-sanitize/ with
#   -DCMAKE_CXX_COMPILER=clang++-16 -DGRIDWRIGHT_SANITIZE=ON -DGRIDWRIGHT_UNITY_BUILD=OFF
#   -DGRIDWRIGHT_UNITY_BUILD_TESTS=ON
#   -DGRIDWRIGHT_PRECOMPILE_HEADERS=ON -DGRIDWRIGHT_BUILD_BENCHMARKS=OFF -DGRIDWRIGHT_WARNINGS_AS_ERRORS=ON
# Unbatched, a unit that uses a project header it does not include fails. Its cost decides whether
# CI fits its 90 minutes on two cores with a cold compiler cache: unbatched, -O0 and instrumented,
# GCC took 149 min of processor time for the whole build, beside the normal build's 35. Measured on
# the same 32 units, each compiled by every candidate back to back (so all saw the same load):
#   GCC -g1 344 s, GCC -g0 337 s, Clang 16 -g1 232 s, Clang 16 -g1 with the precompiled library
#   headers (GRIDWRIGHT_PRECOMPILE_HEADERS, cmake/gridwright_build.cmake) 102 s.
# At -O0 Clang spends about 90% of a unit in parsing (-fsyntax-only: 198 s of its 219 s), so its
# compact precompiled header takes away most of what is left; -g0 saves 3% and costs the line
# numbers of the sanitizers' reports, so the build keeps -g1. Clang 16, not Debian's default 14:
# libstdc++ 12's std::source_location needs a compiler built-in that Clang has from version 15.
# Measured on a fresh clone with empty compiler and moc caches, .ci/run held to two cores
# (taskset -c 0,1) on a machine busy with other work: 29 min in all, the packages already installed.
# The normal build 11.6 min wall (18.8 min of processor time), its suite 107 s; the fuzz targets
# 1 min; this build 10.9 min wall (21.4 min of processor time), its suite 211 s (306 s of processor
# time: its tests mostly wait).
# Both checks are applied per target by gridwright_configure_target (cmake/gridwright_target.cmake),
# never globally, so that nothing outside this repository (Qt's generated sources aside, which are
# compiled into our targets) is held to them.

# --- Warnings as errors ---------------------------------------------------------------------------
option(GRIDWRIGHT_WARNINGS_AS_ERRORS "Fail the compile of a unit that warns" OFF)

# --- Sanitizers -----------------------------------------------------------------------------------
# Every unit of every target is instrumented and every program, libApp.so and the media plug-ins
# link the sanitizers' run-time, so that the plug-ins a program loads and the programs the tests
# start (the Gridwright program, crash children) run under them as well. Undefined behaviour ends
# the process as a memory error does, so that a finding fails its test instead of scrolling by.
option(GRIDWRIGHT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(GRIDWRIGHT_SANITIZE_COMPILE_OPTIONS)
set(GRIDWRIGHT_SANITIZE_LINK_OPTIONS)
set(GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE)
if(GRIDWRIGHT_SANITIZE)
  # GCC's "may be used uninitialized" analysis runs on the instrumented code, and the dynamic-type
  # checks of calls through pointers to members (co_await (object.*member)(...)) give it temporaries
  # it takes for unset: false reports in units that are clean without the sanitizers. The normal
  # build keeps the warning for the code as it ships.
  # Unoptimised (-O0, after the build type's own level, so it wins): the instrumented units compile
  # in about half the time they take at -O2 (measured on six of the heaviest units: 108 s against
  # 60 s of processor time), which matters for a second, unbatched build on a two-core machine,
  # and the sanitizers find the same faults in unoptimised code.
  set(GRIDWRIGHT_SANITIZE_COMPILE_OPTIONS
    -O0 -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  set(GRIDWRIGHT_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang links its run-time statically into programs and leaves it out of shared libraries, which
    # then fail their -Wl,--no-undefined link (libApp.so, the media plug-ins). Its shared run-time,
    # as GCC's always is, serves the programs and every library they load; the programs find it in
    # the compiler's own folder.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    cmake_path(GET runtime PARENT_PATH runtime_dir)
    list(APPEND GRIDWRIGHT_SANITIZE_LINK_OPTIONS -shared-libasan -Wl,-rpath,${runtime_dir})
  endif()

  # The run-time's defaults, compiled into every program of the build, so that the tests, their
  # discovery by ctest, the processes they start and a program run by hand all get them without
  # an environment of their own (variables such as ASAN_OPTIONS still add to them).
  # - Undefined behaviour ends the process through halt_on_error rather than
  #   -fno-sanitize-recover: a check compiled not to recover ends the process even for a finding
  #   that cmake/ubsan_suppressions.txt suppresses (findings in Qt's headers, which are compiled
  #   into our units).
  # - No leak checking in a run of its own (detect_leaks=0): ctest's run, a process per test, is
  #   checked for memory errors and undefined behaviour. scripts/check_suites.sh runs the
  #   application's and the host's suites a process each with LeakSanitizer on (ASAN_OPTIONS adds
  #   detect_leaks=1 to these defaults): a block nothing points to any more, such as the frame of a
  #   coroutine that nobody will ever resume, fails the suite that left it.
  #   cmake/lsan_suppressions.txt holds the leaks of the libraries we use (Qt, GStreamer,
  #   PulseAudio, Qt PDF) that are theirs, each with its reason.
  # - Reports name functions, files and lines through llvm-symbolizer, the one of Clang 16 first
  #   (Debian's llvm-16), given by its path: the run-time looks only for an unversioned
  #   llvm-symbolizer on PATH, and without one a report is a list of bare addresses. UBSan's
  #   suppressions by function name need it as well.
  set(GRIDWRIGHT_UBSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/ubsan_suppressions.txt)
  set(GRIDWRIGHT_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.txt)
  find_program(GRIDWRIGHT_LLVM_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer
               DOC "The symbolizer of the sanitizers' reports")
  set(GRIDWRIGHT_SANITIZE_COMMON_OPTIONS "")
  if(GRIDWRIGHT_LLVM_SYMBOLIZER)
    set(GRIDWRIGHT_SANITIZE_COMMON_OPTIONS ":external_symbolizer_path=${GRIDWRIGHT_LLVM_SYMBOLIZER}")
  else()
    message(WARNING "No llvm-symbolizer: the sanitizers' reports will show addresses only (install llvm-16)")
  endif()
  set(GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE ${PROJECT_BINARY_DIR}/sanitizer_defaults.cpp)
  file(CONFIGURE OUTPUT ${GRIDWRIGHT_SANITIZE_DEFAULTS_SOURCE} @ONLY CONTENT [[
// The sanitizers' run-time defaults of this build, written by cmake/gridwright_checks.cmake.
extern "C" {
const char* __asan_default_options()
{
    return "check_initialization_order=1:detect_leaks=0@GRIDWRIGHT_SANITIZE_COMMON_OPTIONS@";
}
const char* __lsan_default_options()
{
    return "suppressions=@GRIDWRIGHT_LSAN_SUPPRESSIONS@:print_suppressions=0";
}
const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=@GRIDWRIGHT_UBSAN_SUPPRESSIONS@"
           "@GRIDWRIGHT_SANITIZE_COMMON_OPTIONS@";
}
}
]])
endif()
