# sf_add_conformance(PLUGIN <target> FIXTURES <files...> [CORPUS <globs...>] [FILEID <id>]
#                    [CHECKS <checks...>])
#
# Runs the conformance checks (pacing, returning to places, robustness,
# allocation failure, protocol) on a plug-in's fixtures (paths relative to
# the calling directory, or absolute) and on the documents of SF_CORPUS_DIR
# matching the globs (relative to it; skipped when the folder is absent).
# One ctest per check: conformance.<plugin>.<Check>. Without FILEID the
# plug-in's first listed FileId is used; a fixture or a corpus glob may
# carry its own after '@' (tests/fixtures/a.wri@1047, word-processor/*.wri@1047).
# CHECKS limits the checks run (all of Pacing Places Robustness Allocation
# by default).
#
# With SF_FUZZ it also builds fuzz_<plugin>, a libFuzzer target driving the
# plug-in with the fixtures as seeds, and a ctest fuzz.<plugin> that runs it
# for SF_FUZZ_SECONDS (default 10) from a fixed seed.
set(SF_CONFORMANCE_CHECKS Pacing Places Robustness Allocation)
set(SF_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz ctest runs")

function(sf_add_conformance)
  cmake_parse_arguments(C "" "PLUGIN;FILEID" "FIXTURES;CORPUS;CHECKS" ${ARGN})
  if(NOT C_CHECKS)
    set(C_CHECKS ${SF_CONFORMANCE_CHECKS})
  endif()
  if(NOT C_PLUGIN)
    message(FATAL_ERROR "sf_add_conformance: PLUGIN is required")
  endif()
  set(args --plugin=$<TARGET_FILE:${C_PLUGIN}>)
  if(C_FILEID)
    list(APPEND args --fileid=${C_FILEID})
  endif()
  set(seeds)
  foreach(f ${C_FIXTURES})
    set(id)
    if(f MATCHES "^(.*)@([0-9]+)$")
      set(f ${CMAKE_MATCH_1})
      set(id @${CMAKE_MATCH_2})
    endif()
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args --fixture=${f}${id})
    list(APPEND seeds ${f})
  endforeach()
  if(C_CORPUS AND IS_DIRECTORY ${SF_CORPUS_DIR})
    foreach(g ${C_CORPUS})
      set(id)
      if(g MATCHES "^(.*)@([0-9]+)$")
        set(g ${CMAKE_MATCH_1})
        set(id @${CMAKE_MATCH_2})
      endif()
      file(GLOB found ${SF_CORPUS_DIR}/${g})
      list(SORT found)
      foreach(f ${found})
        list(APPEND args --corpus=${f}${id})
      endforeach()
    endforeach()
  endif()

  if(SF_FUZZ)
    sf_add_plugin_fuzzer(${C_PLUGIN} "${C_FILEID}" "${seeds}")
    return()
  endif()
  if(NOT TARGET sfconformance_tests)
    return()
  endif()
  add_dependencies(sfconformance_tests ${C_PLUGIN})
  foreach(check ${C_CHECKS})
    add_test(NAME conformance.${C_PLUGIN}.${check}
             COMMAND sfconformance_tests ${args} --gtest_filter=${check}.*)
    set_tests_properties(conformance.${C_PLUGIN}.${check} PROPERTIES
                         ENVIRONMENT "SF_CONFORMANCE_OUT=${CMAKE_CURRENT_BINARY_DIR}")
  endforeach()
endfunction()

# The fuzz target of one plug-in: the plug-in itself gets coverage
# instrumentation; the driver is fuzz/plugins/fuzz_plugin.cpp.
function(sf_add_plugin_fuzzer plugin fileid seeds)
  target_compile_options(${plugin} PRIVATE -fsanitize=fuzzer-no-link)
  # The sanitizer runtimes come with the fuzz program, not the plug-in.
  target_link_options(${plugin} PRIVATE -Wl,-z,undefs)
  set(name fuzz_${plugin})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/fuzz/plugins/fuzz_plugin.cpp)
  target_link_libraries(${name} PRIVATE sfconformance)
  if(NOT fileid)
    set(fileid 0)
  endif()
  # The fixtures, for the driver to find their companion files.
  set(fixture_list ${CMAKE_BINARY_DIR}/fuzz/${plugin}.fixtures)
  string(REPLACE ";" "\n" fixture_lines "${seeds}")
  file(WRITE ${fixture_list} "${fixture_lines}\n")
  target_compile_definitions(${name} PRIVATE SF_FUZZ_PLUGIN="$<TARGET_FILE:${plugin}>"
                             SF_FUZZ_FILEID=${fileid} SF_FUZZ_FIXTURE_LIST="${fixture_list}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(${name} ${plugin})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(seeddir ${CMAKE_BINARY_DIR}/fuzz/seeds/${plugin})
  file(MAKE_DIRECTORY ${seeddir} ${CMAKE_BINARY_DIR}/fuzz/corpus/${plugin})
  foreach(s ${seeds})
    file(COPY ${s} DESTINATION ${seeddir})
  endforeach()
  if(TARGET fuzzers)
    add_dependencies(fuzzers ${name})
  endif()
  add_test(NAME fuzz.${plugin}
           COMMAND ${name} -seed=1 -max_total_time=${SF_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
                   -max_len=65536 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${plugin}-
                   ${CMAKE_BINARY_DIR}/fuzz/corpus/${plugin} ${seeddir})
  # The sanitizer runtime is a shared library here (see fuzz/plugins/run.sh).
  set_tests_properties(fuzz.${plugin} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
endfunction()
