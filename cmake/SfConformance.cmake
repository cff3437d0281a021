# sf_add_conformance(PLUGIN <target> FIXTURES <files...> [CORPUS <globs...>] [FILEID <id>]
#                    [CHECKS <checks...>])
#
# Runs the conformance checks (pacing, returning to places, robustness,
# allocation failure, protocol) on a plug-in's fixtures (paths relative to
# the calling directory, or absolute) and on the documents of SF_CORPUS_DIR
# matching the globs (relative to it; skipped when the folder is absent).
# CHECKS limits the checks run (all of Pacing Places Robustness Allocation
# RecordAccess by default; RecordAccess skips documents without a database
# section).
#
# FileIds: a fixture or a corpus glob may end in @<FileId> to be opened as
# that type (tests/fixtures/doc.wri@1047, word-processor/*.wri@1047); the
# others are opened as FILEID, or, without FILEID, as the plug-in's first
# listed FileId. One ctest per check, conformance.<plugin>.<Check>, runs it
# on every document, each under its FileId (the test names inside end in it).
#
# With SF_FUZZ it builds, instead of the checks, one libFuzzer target per
# FileId driving the plug-in: fuzz_<plugin> for FILEID and
# fuzz_<plugin>_<FileId> for each other, seeded with that FileId's fixtures
# and corpus documents, and a ctest fuzz.<plugin> (fuzz.<plugin>_<FileId>)
# that runs it for SF_FUZZ_SECONDS (default 10) from a fixed seed.
set(SF_CONFORMANCE_CHECKS Pacing Places Robustness Allocation RecordAccess)
# Every document the checks read, "<plugin> <FileId or -> <path>" a line, for
# the golden traces' test to find those without a stored trace.
set(SF_CONFORMANCE_DOCUMENTS ${CMAKE_BINARY_DIR}/conformance-documents.txt)
file(WRITE ${SF_CONFORMANCE_DOCUMENTS} "")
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
  # The suite reads each document under its own FileId (path@N); the fuzz
  # build groups them by FileId: "default" (FILEID or the plug-in's first)
  # and one group per other FileId, each with its seeds and fixtures.
  set(groups default)
  set(seeds_default)
  set(fixtures_default)
  foreach(item ${C_FIXTURES})
    sf_split_fileid(${item} f id group)
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args --fixture=${f}${id})
    sf_note_conformance_document(${C_PLUGIN} "${C_FILEID}" "${id}" ${f})
    list(APPEND groups ${group})
    list(APPEND seeds_${group} ${f})
    list(APPEND fixtures_${group} ${f})
  endforeach()
  if(C_CORPUS AND IS_DIRECTORY ${SF_CORPUS_DIR})
    foreach(item ${C_CORPUS})
      sf_split_fileid(${item} g id group)
      file(GLOB found ${SF_CORPUS_DIR}/${g})
      list(SORT found)
      list(APPEND groups ${group})
      foreach(f ${found})
        list(APPEND args --corpus=${f}${id})
        sf_note_conformance_document(${C_PLUGIN} "${C_FILEID}" "${id}" ${f})
        list(APPEND seeds_${group} ${f})
      endforeach()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES groups)

  if(SF_FUZZ)
    foreach(group ${groups})
      if(NOT seeds_${group} AND NOT group STREQUAL "default")
        continue()
      endif()
      if(group STREQUAL "default")
        sf_add_plugin_fuzzer(${C_PLUGIN} "${C_FILEID}" "${seeds_default}" FIXTURES ${fixtures_default})
      else()
        sf_add_plugin_fuzzer(${C_PLUGIN} ${group} "${seeds_${group}}" NAME ${C_PLUGIN}_${group}
                             FIXTURES ${fixtures_${group}})
      endif()
    endforeach()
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

function(sf_note_conformance_document plugin fileid id path)
  if(id)
    string(SUBSTRING ${id} 1 -1 fileid)
  elseif(NOT fileid)
    set(fileid -)
  endif()
  file(APPEND ${SF_CONFORMANCE_DOCUMENTS} "${plugin} ${fileid} ${path}\n")
endfunction()

# Splits "<path>@<FileId>" into the path, "@<FileId>" ("" when unmarked)
# and the fuzz group ("default" for FILEID's documents, else the FileId).
function(sf_split_fileid item path_var id_var group_var)
  set(group default)
  set(id "")
  set(path ${item})
  if(item MATCHES "^(.*)@([0-9]+)$")
    set(path ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_2 STREQUAL "${C_FILEID}")
      set(id @${CMAKE_MATCH_2})
      set(group ${CMAKE_MATCH_2})
    endif()
  elseif(item MATCHES "@")
    message(FATAL_ERROR "sf_add_conformance: ${item}: a FileId is a number (doc.wri@1047)")
  endif()
  set(${path_var} ${path} PARENT_SCOPE)
  set(${id_var} "${id}" PARENT_SCOPE)
  set(${group_var} ${group} PARENT_SCOPE)
endfunction()

# The fuzz target of one plug-in and FileId: the plug-in itself gets
# coverage instrumentation; the driver is fuzz/plugins/fuzz_plugin.cpp.
#   sf_add_plugin_fuzzer(<plugin> <fileid> <seeds> [NAME <name>] [FIXTURES <files...>])
# makes fuzz_<name> (NAME defaults to the plug-in) and the ctest fuzz.<name>,
# seeded with <seeds>; FIXTURES are the documents whose companion files the
# driver fuzzes too (default: the seeds).
function(sf_add_plugin_fuzzer plugin fileid seeds)
  cmake_parse_arguments(Z "" "NAME" "FIXTURES" ${ARGN})
  if(NOT Z_NAME)
    set(Z_NAME ${plugin})
  endif()
  sf_fuzz_instrument(${plugin})
  # The sanitizer runtimes come with the fuzz program, not the plug-in.
  get_target_property(undefs ${plugin} SF_FUZZ_UNDEFS)
  if(NOT undefs)
    target_link_options(${plugin} PRIVATE -Wl,-z,undefs)
    set_target_properties(${plugin} PROPERTIES SF_FUZZ_UNDEFS ON)
  endif()
  set(name fuzz_${Z_NAME})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/fuzz/plugins/fuzz_plugin.cpp)
  target_link_libraries(${name} PRIVATE sfconformance)
  if(NOT fileid)
    set(fileid 0)
  endif()
  # The fixtures, for the driver to find their companion files (all the
  # seeds when FIXTURES is not given).
  if(NOT Z_FIXTURES)
    set(Z_FIXTURES ${seeds})
  endif()
  set(fixture_list ${CMAKE_BINARY_DIR}/fuzz/${Z_NAME}.fixtures)
  string(REPLACE ";" "\n" fixture_lines "${Z_FIXTURES}")
  file(WRITE ${fixture_list} "${fixture_lines}\n")
  target_compile_definitions(${name} PRIVATE SF_FUZZ_PLUGIN="$<TARGET_FILE:${plugin}>"
                             SF_FUZZ_FILEID=${fileid} SF_FUZZ_FIXTURE_LIST="${fixture_list}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(${name} ${plugin})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(seeddir ${CMAKE_BINARY_DIR}/fuzz/seeds/${Z_NAME})
  file(MAKE_DIRECTORY ${seeddir} ${CMAKE_BINARY_DIR}/fuzz/corpus/${Z_NAME})
  foreach(s ${seeds})
    file(COPY ${s} DESTINATION ${seeddir})
  endforeach()
  if(TARGET fuzzers)
    add_dependencies(fuzzers ${name})
  endif()
  add_test(NAME fuzz.${Z_NAME}
           COMMAND ${name} -seed=1 -max_total_time=${SF_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
                   -max_len=65536 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${Z_NAME}-
                   ${CMAKE_BINARY_DIR}/fuzz/corpus/${Z_NAME} ${seeddir})
  # The sanitizer runtime is a shared library here (see fuzz/plugins/run.sh).
  set_tests_properties(fuzz.${Z_NAME} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
endfunction()
