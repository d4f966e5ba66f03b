# The page: build/web/index.html, lanefall.js, lanefall.wasm, lanefall.data (everything but the
# songs, preloaded behind the progress bar), lazy/ (the songs, fetched when first played) and
# the font.
set(LANEFALL_ASSETS "${PROJECT_SOURCE_DIR}/assets")
set(LANEFALL_PAGE "${PROJECT_SOURCE_DIR}/src/platform/web/page")
# Clips of this size and more are songs: fetched when first needed instead of preloaded.
set(LANEFALL_LAZY_FROM 1048576)

set(preload_args)
set(preloaded)
foreach(folder MenuUI data sprites templates)
  list(APPEND preload_args "SHELL:--preload-file ${LANEFALL_ASSETS}/${folder}@/assets/${folder}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${LANEFALL_ASSETS}/${folder}/*")
  list(APPEND preloaded ${files})
endforeach()
list(APPEND preload_args "SHELL:--preload-file ${LANEFALL_ASSETS}/scene.json@/assets/scene.json")
list(APPEND preloaded "${LANEFALL_ASSETS}/scene.json")

file(GLOB clips CONFIGURE_DEPENDS "${LANEFALL_ASSETS}/audio/clips/*.ogg")
set(lazy_entries)
set(lazy_copies)
foreach(clip ${clips})
  get_filename_component(name "${clip}" NAME)
  file(SIZE "${clip}" size)
  if(size LESS LANEFALL_LAZY_FROM)
    list(APPEND preload_args "SHELL:--preload-file ${clip}@/assets/audio/clips/${name}")
    list(APPEND preloaded "${clip}")
  else()
    string(APPEND lazy_entries "  { path: '/assets/audio/clips/${name}', url: 'lazy/audio/clips/${name}', size: ${size} },\n")
    list(APPEND lazy_copies "${CMAKE_BINARY_DIR}/lazy/audio/clips/${name}")
    add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/lazy/audio/clips/${name}"
                       COMMAND ${CMAKE_COMMAND} -E copy "${clip}" "${CMAKE_BINARY_DIR}/lazy/audio/clips/${name}"
                       DEPENDS "${clip}" VERBATIM)
  endif()
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lanefall-lazy.js"
     CONTENT "// Written by the build: files left out of lanefall.data, fetched on first read.\nModule.lanefallLazyFiles = [\n${lazy_entries}];\n")

set(font "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
if(NOT EXISTS "${font}")
  message(FATAL_ERROR "${font} is missing: run ./scripts/deps --web")
endif()
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/DejaVuSans.ttf"
                   COMMAND ${CMAKE_COMMAND} -E copy "${LANEFALL_PAGE}/index.html" "${CMAKE_BINARY_DIR}/index.html"
                   COMMAND ${CMAKE_COMMAND} -E copy "${font}" "${CMAKE_BINARY_DIR}/DejaVuSans.ttf"
                   DEPENDS "${LANEFALL_PAGE}/index.html" "${font}" VERBATIM)
add_custom_target(lanefall_page ALL DEPENDS "${CMAKE_BINARY_DIR}/index.html" ${lazy_copies})

add_executable(lanefall app/web/main.cpp)
target_link_libraries(lanefall PRIVATE lanefall_app lanefall_options)
set_target_properties(lanefall PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
                      LINK_DEPENDS "${LANEFALL_PAGE}/lanefall-page.js;${CMAKE_BINARY_DIR}/lanefall-lazy.js;${preloaded}")
add_dependencies(lanefall lanefall_page)
target_link_options(lanefall PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=2097152
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lopenal -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']"
  "SHELL:--pre-js ${LANEFALL_PAGE}/lanefall-page.js" "SHELL:--pre-js ${CMAKE_BINARY_DIR}/lanefall-lazy.js"
  ${preload_args})
