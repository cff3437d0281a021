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
