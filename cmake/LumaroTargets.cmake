# Adds every subfolder of DIR that has a CMakeLists.txt. The build looks for them again
# each time it starts and configures anew when one came or went.
function(lumaro_add_folders dir)
  file(GLOB listFiles CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT listFiles)
  foreach(listFile IN LISTS listFiles)
    get_filename_component(child "${listFile}" DIRECTORY)
    add_subdirectory("${child}")
  endforeach()
endfunction()

# lumaro_add_library(NAME SOURCES ... [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# One library per folder; the folder's parent under source/ is the include root,
# so code includes "platform/com/Guid.h", "common/TraceLog.h" and so on. The libraries
# are shared in the sanitizer test tree, so the many test programs do not each carry a
# copy of them, and static everywhere else. A library compiles in unity batches of eight
# files, which parses the headers they share once: a name in a file's anonymous namespace
# must therefore be unique in its library (a helper two files need lives in a header).
function(lumaro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} ${LUMARO_LIBRARY_KIND} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# lumaro_separate_in_static_builds(files...)
# In a static build, the files named (relative to the calling folder) compile one object
# each, outside the unity batches, so that a program which calls none of their code links
# none of the libraries they need (a batch's object pulls in every file it holds).
function(lumaro_separate_in_static_builds)
  if(NOT LUMARO_SHARED_LIBS)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# lumaro_add_test(NAME SOURCES ... [DEPENDS targets...] [TIMEOUT seconds] [NETWORK_NAMESPACE] [SOAK] [SERIAL]
#                 [CASE_SUITES suites...])
# A GoogleTest program run by ctest, one test suite (the cases of one fixture) a process:
# starting a sanitizer program costs more than most cases, so the cases of a suite share one
# start, and each suite gets a time-out of its own so a hang fails. The suites named in
# CASE_SUITES run one case a process: their cases start what a process holds once (the
# application object and its store registrations, a program's well-known port). Its sources compile as one unity file, which parses the headers they share
# once: a name in a test file's anonymous namespace must be unique in its program (what
# two files share lives in the folder's helpers), and GCC's warning about anonymous types
# in the fixtures of included files does not apply. Every suite runs with an empty home folder (and, as root, a /dev/shm) of its
# own, made fresh under the build tree, and through the reaper of tests/support, which
# ends whatever processes the suite left running, so a suite that dies while its servers
# run fails at once instead of at its time-out. NETWORK_NAMESPACE runs each case through the
# launcher of tests/support too, in a private network namespace of its own. Suites that start
# threads, processes or sockets carry the label "soak" that `make soak` repeats: SOAK
# says so, and NETWORK_NAMESPACE implies it. SERIAL cases run with no other test beside
# them: those that time programs running at idle priority, which a machine that other
# suites fill leaves without processor time. At the end of the folder, every test of it gets
# the environment of lumaro_isolate_directory_tests.
function(lumaro_add_test name)
  cmake_parse_arguments(ARG "NETWORK_NAMESPACE;SOAK;SERIAL" "TIMEOUT" "SOURCES;DEPENDS;CASE_SUITES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} lumaro_test_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
      LUMARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LUMARO_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_dependencies(${name} lumaro_fresh_home lumaro_process_reaper)
  set(runner ${LUMARO_FRESH_HOME} ${CMAKE_BINARY_DIR}/test-homes ${LUMARO_PROCESS_REAPER})
  if(ARG_NETWORK_NAMESPACE)
    add_dependencies(${name} lumaro_namespace_launcher)
    list(APPEND runner ${LUMARO_NAMESPACE_LAUNCHER})
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${runner}")
  set(labels)
  if(ARG_NETWORK_NAMESPACE OR ARG_SOAK)
    set(labels LABELS soak)
  endif()
  lumaro_add_suite_tests(${name} ${ARG_TIMEOUT} "${ARG_SOURCES}" "${ARG_CASE_SUITES}" suites)
  if(labels)
    set_tests_properties(${suites} PROPERTIES ${labels})
  endif()
  if(ARG_SERIAL)
    set_tests_properties(${suites} PROPERTIES RUN_SERIAL TRUE)
  endif()
  cmake_language(DEFER GET_CALL lumaro_isolate_tests scheduled)
  if(NOT scheduled)
    cmake_language(DEFER ID lumaro_isolate_tests CALL lumaro_isolate_directory_tests)
  endif()
endfunction()

# lumaro_add_suite_tests(PROGRAM CASE_TIMEOUT SOURCES CASE_SUITES OUT_TESTS)
# Adds one ctest test per GoogleTest suite defined in SOURCES, named after the suite and
# running PROGRAM with a filter for the suite's cases (plain, typed and value-parameterised
# alike), and one test per case, named Suite.Case, for the suites named in CASE_SUITES. The
# cases are read from the sources rather than listed by running each program at build time,
# which under the sanitizers cost more than compiling most of them. Disabled cases add
# nothing. A suite's time-out is CASE_TIMEOUT for each case, up to four cases' worth.
function(lumaro_add_suite_tests program case_timeout sources case_suites out_tests)
  set(suites)
  set(tests)
  set(pattern "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*,[ \t\r\n]*([A-Za-z_][A-Za-z0-9_]*)")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    string(REGEX MATCHALL "${pattern}" definitions "${text}")
    foreach(definition IN LISTS definitions)
      string(REGEX MATCH "${pattern}" unused "${definition}")
      set(suite ${CMAKE_MATCH_3})
      set(case ${CMAKE_MATCH_4})
      if(case MATCHES "^DISABLED_")
        continue()
      endif()
      if(suite IN_LIST case_suites)
        add_test(NAME ${suite}.${case} COMMAND ${program} "--gtest_filter=${suite}.${case}:*/${suite}.${case}/*")
        set_tests_properties(${suite}.${case} PROPERTIES TIMEOUT ${case_timeout})
        list(APPEND tests ${suite}.${case})
        continue()
      endif()
      list(APPEND suites ${suite})
      if(NOT DEFINED cases_${suite})
        set(cases_${suite} 0)
      endif()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    add_test(NAME ${suite} COMMAND ${program} "--gtest_filter=${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*")
    set(count ${cases_${suite}})
    if(count GREATER 4)
      set(count 4)
    endif()
    math(EXPR timeout "${case_timeout} * ${count}")
    set_tests_properties(${suite} PROPERTIES TIMEOUT ${timeout})
    list(APPEND tests ${suite})
  endforeach()
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# lumaro_isolate_directory_tests()
# Gives every test of the calling folder, whether made by lumaro_add_test or by a plain
# add_test, the environment every test runs with: no display (no test draws on a
# developer's desktop, and CI needs none), the exit actions that would reach the system
# bus only logged (LUMARO_SYSTEM_ACTIONS=0), the cache of generated test media
# (tests/support/MediaCache.h), one shader cache of the software renderer for every test
# (the home folder of each is new, and each process compiled the same shaders again), a
# system bus address where no bus listens,
# so nothing a test starts ever reaches the machine's logind, and LeakSanitizer's
# suppressions for what the display and graphics libraries keep until exit (and
# ThreadSanitizer's, for a tree built with it). Tests that
# need a bus start their own and point their processes at it. lumaro_add_test has it run
# at the end of its folder; a folder with plain add_test tests only calls it after them.
function(lumaro_isolate_directory_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        "DISPLAY=unset:"
        "WAYLAND_DISPLAY=unset:"
        "LUMARO_SYSTEM_ACTIONS=set:0"
        "LUMARO_MEDIA_CACHE=set:${CMAKE_BINARY_DIR}/media-cache"
        "MESA_SHADER_CACHE_DIR=set:${CMAKE_BINARY_DIR}/mesa-shader-cache"
        "DBUS_SYSTEM_BUS_ADDRESS=set:unix:path=${CMAKE_BINARY_DIR}/no-system-bus"
        "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "TSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  endif()
endfunction()

# lumaro_add_bench(NAME SOURCES ... [DEPENDS targets...])
function(lumaro_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/source)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# lumaro_add_test_folder(PREFIX [DEPENDS targets...] [TIMEOUT seconds] [NETWORK_NAMESPACE] [SOAK]
#                        [CASE_SUITES suites...])
# Every *Test.cpp in the calling folder joins the one test program PREFIX_tests, so a new
# suite needs no edit here. The folder's *Helpers.cpp files compile once, as one unity file
# (a name in a helper file's anonymous namespace must be unique in its folder), into the
# library PREFIX_test_helpers, which the program links and other test folders may name in
# their DEPENDS.
function(lumaro_add_test_folder prefix)
  cmake_parse_arguments(ARG "NETWORK_NAMESPACE;SOAK" "TIMEOUT" "DEPENDS;CASE_SUITES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Helpers.cpp")
  set(helper_library)
  if(helpers)
    set(helper_library ${prefix}_test_helpers)
    add_library(${helper_library} STATIC ${helpers})
    set_target_properties(${helper_library} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${helper_library} PRIVATE -Wno-subobject-linkage)
    target_include_directories(${helper_library} PUBLIC ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${helper_library} PUBLIC ${ARG_DEPENDS} GTest::gmock GTest::gtest Threads::Threads)
  endif()
  if(NOT tests)
    return()
  endif()
  set(timeout_args)
  if(ARG_TIMEOUT)
    set(timeout_args TIMEOUT ${ARG_TIMEOUT})
  endif()
  set(kind_args)
  if(ARG_NETWORK_NAMESPACE)
    list(APPEND kind_args NETWORK_NAMESPACE)
  endif()
  if(ARG_SOAK)
    list(APPEND kind_args SOAK)
  endif()
  lumaro_add_test(${prefix}_tests SOURCES ${tests} DEPENDS ${helper_library} ${ARG_DEPENDS} ${timeout_args} ${kind_args}
                  CASE_SUITES ${ARG_CASE_SUITES})
endfunction()

# lumaro_add_folder_library(NAME [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# A library made of every .cpp file in the calling folder and its room subfolders
# (header-only while it has none).
function(lumaro_add_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(sources)
    lumaro_add_library(${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS} PRIVATE_DEPENDS ${ARG_PRIVATE_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
