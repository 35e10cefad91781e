# Sanitizer builds. 'address' also turns on the undefined-behaviour checks,
# including float-cast-overflow, which g++ leaves out of -fsanitize=undefined.
if(VORN_SANITIZE STREQUAL "address")
  set(_vorn_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
elseif(VORN_SANITIZE STREQUAL "thread")
  set(_vorn_san -fsanitize=thread)
elseif(NOT VORN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VORN_SANITIZE must be empty, 'address' or 'thread', not '${VORN_SANITIZE}'")
endif()
# Test time-outs only turn a hang into a failure; a sanitizer build runs
# several times slower, so its time-outs are scaled (see vorn_add_gtest).
set(VORN_TEST_TIMEOUT_SCALE 1)
if(_vorn_san)
  set(VORN_TEST_TIMEOUT_SCALE 4)
endif()
if(_vorn_san)
  add_compile_options(${_vorn_san} -fno-omit-frame-pointer)
  add_link_options(${_vorn_san})
endif()
# In the fuzz build every library carries the coverage instrumentation, so that
# libFuzzer is guided by the code under test and not only by the target's file.
if(VORN_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
