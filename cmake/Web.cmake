# Dependencies of the web build. Emscripten ships its own C and C++ libraries, OpenAL over
# Web Audio and the browser's file systems; the header-only libraries come from Debian's
# packages, each linked into a folder of its own (all of /usr/include would shadow
# emscripten's system headers).
set(LANEFALL_WEB_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${LANEFALL_WEB_INCLUDE}")
foreach(folder nlohmann CLI stb)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} is missing: run ./scripts/deps --web")
  endif()
  file(CREATE_LINK "/usr/include/${folder}" "${LANEFALL_WEB_INCLUDE}/${folder}" SYMBOLIC)
endforeach()

add_library(lanefall_web_headers INTERFACE)
target_include_directories(lanefall_web_headers SYSTEM INTERFACE "${LANEFALL_WEB_INCLUDE}")
add_library(nlohmann_json::nlohmann_json ALIAS lanefall_web_headers)
add_library(CLI11::CLI11 ALIAS lanefall_web_headers)
add_library(Threads::Threads INTERFACE IMPORTED)

# Exceptions (the JSON and command-line parsers throw) and tail calls: the scheduler's
# coroutines hand over to each other by symmetric transfer, which needs them. ASYNCIFY cannot
# take tail calls, so frames are driven by the browser's frame callback instead.
add_compile_options(-fexceptions -mtail-call)
add_link_options(-fexceptions -mtail-call)
set(LANEFALL_TESTS OFF CACHE BOOL "" FORCE)
set(LANEFALL_BENCH OFF CACHE BOOL "" FORCE)
