# One interface target carries the warning flags; only our own targets link it,
# so third-party headers (found as system includes) never break the build.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Werror)
# GCC's flow analysis sees through the sanitizers' instrumentation badly and reports
# values as maybe uninitialised that are always set (in the standard library's own
# optional and variant too); under sanitizers that one warning stays a warning.
if(QV_SANITIZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(qv_warnings INTERFACE -Wno-error=maybe-uninitialized)
endif()
