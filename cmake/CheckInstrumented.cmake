# cmake -DLIB=<archive or shared library> -DNM=<nm> -P CheckInstrumented.cmake
#
# Fails unless LIB's code calls libFuzzer's coverage hooks, that is, was
# compiled with -fsanitize=fuzzer-no-link.
execute_process(COMMAND ${NM} -u ${LIB} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIB}")
endif()
if(NOT undefined MATCHES "__sanitizer_cov_")
  message(FATAL_ERROR "${LIB} is not built with the fuzz instrumentation")
endif()
message(STATUS "${LIB} calls the coverage hooks")
