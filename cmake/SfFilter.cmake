# sf_add_filter(NAME <name> SOURCES <files...> FAMILY "<family>"
#               [EXTRA_EXPORTS <names...>] [LIBS <libs...>] [TEST_ONLY])
#
# TEST_ONLY plug-ins (built only for tests) go to testplugins/, where the
# host does not look unless told to.
#
# A plug-in: a shared library without the "lib" prefix in the plug-in
# directory, built with the frame, exporting exactly the entry points, WEP
# and its extra exports, with every internal reference bound inside the
# library so that plug-ins loaded side by side never call each other.
set(SF_ENTRY_POINTS
    SFGETRTNS SFSTREAMOPEN SFSTREAMSEEK SFSTREAMTELL SFSTREAMREAD SFALLOCPROC SFFREEPROC
    SFGETINFO SFGETDATA SFSETDATA SFLOCALUP SFLOCALDOWN SFSETSORTN SFSETUSER SFSTREAMSECTION
    SFSTREAMCLOSE SFGETSECTIONDATA SFSETSECTIONDATA SFSTREAMREADRECORD SFDOSPECIAL WEP)

function(sf_add_filter)
  cmake_parse_arguments(F "TEST_ONLY" "NAME;FAMILY" "SOURCES;EXTRA_EXPORTS;LIBS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES)
    message(FATAL_ERROR "sf_add_filter: NAME and SOURCES are required")
  endif()
  if(NOT F_FAMILY)
    set(F_FAMILY "Filter")
  endif()

  set(outdir ${SF_PLUGIN_DIR})
  if(F_TEST_ONLY)
    set(outdir ${SF_TEST_PLUGIN_DIR})
  endif()

  set(exports ${SF_ENTRY_POINTS} ${F_EXTRA_EXPORTS})
  list(SORT exports)
  set(script "{\n  global:\n")
  foreach(sym ${exports})
    string(APPEND script "    ${sym};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.map)
  file(WRITE ${map} "${script}")
  string(REPLACE ";" "\n" expected "${exports}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.exports "${expected}\n")

  add_library(${F_NAME} SHARED ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE sfframe ${F_LIBS})
  # The frame and the platform layer run inside every plug-in: the fuzzers
  # must see into them too.
  sf_fuzz_instrument(sfframe)
  sf_fuzz_instrument(sfplatform)
  target_compile_definitions(${F_NAME} PRIVATE SF_FILTER_FAMILY="${F_FAMILY}"
                             SF_FILTER_NAME="${F_NAME}")
  set_target_properties(${F_NAME} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    LINK_DEPENDS ${map})
  target_link_options(${F_NAME} PRIVATE ${SF_NO_UNDEFINED} -Wl,-Bsymbolic
                      -Wl,--version-script=${map})
  if(NOT F_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY SF_FILTERS ${F_NAME})
  endif()

  add_test(NAME ${F_NAME}.exports
           COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${F_NAME}>
                   -DEXPECTED=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.exports
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()

# sf_fuzz_instrument(<target>): in the fuzz build (SF_FUZZ), compiles the
# target's code with libFuzzer's coverage instrumentation, once; elsewhere
# it does nothing. Whatever a plug-in runs must be built so, or the fuzzer
# is blind in it.
function(sf_fuzz_instrument target)
  if(NOT SF_FUZZ)
    return()
  endif()
  get_target_property(done ${target} SF_FUZZ_INSTRUMENTED)
  if(NOT done)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES SF_FUZZ_INSTRUMENTED ON)
  endif()
endfunction()

# sf_add_family_library(NAME <name> SOURCES <files...> [INCLUDES <dirs...>]
#                       [LIBS <libs...>])
#
# Code shared by the plug-ins of one family (filters/<family>/<common>/): a
# static library built exactly as the plug-ins are (the project's warnings
# and sanitizers, position-independent, hidden symbols, the frame) and, in
# the fuzz build, with the fuzz instrumentation, so that the fuzzers see
# into it. INCLUDES (default: the calling directory) are given to every
# plug-in that links it: sf_add_filter(... LIBS <name>). In the fuzz build
# it is built by the fuzz step, and its build fails unless its objects call
# the coverage hooks (cmake/CheckInstrumented.cmake).
function(sf_add_family_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;INCLUDES;LIBS" ${ARGN})
  if(NOT L_NAME OR NOT L_SOURCES)
    message(FATAL_ERROR "sf_add_family_library: NAME and SOURCES are required")
  endif()
  if(NOT L_INCLUDES)
    set(L_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_include_directories(${L_NAME} PUBLIC ${L_INCLUDES})
  target_link_libraries(${L_NAME} PUBLIC sfframe ${L_LIBS})
  set_target_properties(${L_NAME} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  sf_fuzz_instrument(${L_NAME})
  if(SF_FUZZ)
    # The fuzz build fails if the library lost its instrumentation, and the
    # fuzz step always builds it.
    add_custom_command(TARGET ${L_NAME} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${L_NAME}> -DNM=${CMAKE_NM}
                               -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstrumented.cmake
                       VERBATIM)
    # (The fuzzers target may come later than the library: join it at the end.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL sf_join_fuzzers [[${L_NAME}]])")
  endif()
endfunction()

# Makes the fuzz step (the target fuzzers) build <target>.
function(sf_join_fuzzers target)
  if(TARGET fuzzers)
    add_dependencies(fuzzers ${target})
  endif()
endfunction()
