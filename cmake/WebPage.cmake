# The page: build/web/index.html, lanefall.js, lanefall.wasm, lanefall.data (everything but the
# songs and the menu music, preloaded behind the progress bar), lazy/ (those clips, fetched when
# first played), the font cut down to the characters the game draws, the app manifest and its
# icons, the service worker, and a Brotli and a gzip copy of each file that compresses.
set(LANEFALL_ASSETS "${PROJECT_SOURCE_DIR}/assets")
set(LANEFALL_PAGE "${PROJECT_SOURCE_DIR}/src/platform/web/page")
# Clips of this size and more (the songs and the menu music) are fetched when first needed
# instead of preloaded: only one menu track plays before Home, and no song.
set(LANEFALL_LAZY_FROM 131072)

set(preload_args)
set(preloaded)
foreach(folder MenuUI data sprites templates)
  list(APPEND preload_args "SHELL:--preload-file ${LANEFALL_ASSETS}/${folder}@/assets/${folder}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${LANEFALL_ASSETS}/${folder}/*")
  list(APPEND preloaded ${files})
endforeach()
list(APPEND preload_args "SHELL:--preload-file ${LANEFALL_ASSETS}/scene.json@/assets/scene.json")
list(APPEND preloaded "${LANEFALL_ASSETS}/scene.json")

# The menu music, asked for early: one of its tracks plays before Home.
file(READ "${LANEFALL_ASSETS}/scene.json" scene_text)
string(REGEX MATCH "\"MusicOnMenu\" *: *\\[[^]]*\\]" menu_music "${scene_text}")
string(REGEX MATCHALL "audio/clips/[^\"]+" menu_music "${menu_music}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LANEFALL_ASSETS}/scene.json")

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
    get_filename_component(stem "${clip}" NAME_WE)
    set(early false)
    if("audio/clips/${stem}" IN_LIST menu_music)
      set(early true)
    endif()
    string(APPEND lazy_entries "  { path: '/assets/audio/clips/${name}', url: 'lazy/audio/clips/${name}', size: ${size}, early: ${early} },\n")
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
find_program(LANEFALL_PYFTSUBSET pyftsubset)
find_program(LANEFALL_PYTHON python3)
if(NOT LANEFALL_PYFTSUBSET OR NOT LANEFALL_PYTHON)
  message(FATAL_ERROR "pyftsubset (fonttools) is missing: run ./scripts/deps --web")
endif()
set(web_tools "${PROJECT_SOURCE_DIR}/src/platform/web/tools")
file(GLOB_RECURSE drawn_texts CONFIGURE_DEPENDS "${LANEFALL_ASSETS}/*.json"
     "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.hpp")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/DejaVuSans.ttf"
                   COMMAND ${LANEFALL_PYTHON} "${web_tools}/font-text.py" "${CMAKE_BINARY_DIR}/font-text.txt"
                           "${LANEFALL_ASSETS}" "${PROJECT_SOURCE_DIR}/src"
                   COMMAND ${LANEFALL_PYFTSUBSET} "${font}" "--text-file=${CMAKE_BINARY_DIR}/font-text.txt"
                           "--output-file=${CMAKE_BINARY_DIR}/DejaVuSans.ttf" --no-hinting --desubroutinize --drop-tables+=FFTM
                   DEPENDS "${font}" "${web_tools}/font-text.py" ${drawn_texts}
                   COMMENT "The font, cut down to the characters the game draws" VERBATIM)

# The icon the desktop gets, drawn by the same program, built for node.
add_executable(lanefall_icon "${PROJECT_SOURCE_DIR}/tools/make_icon.cpp" "${web_tools}/StbImageWrite.cpp")
target_link_libraries(lanefall_icon PRIVATE lanefall_web_headers)
target_link_options(lanefall_icon PRIVATE -sNODERAWFS=1)
set(icons "${CMAKE_BINARY_DIR}/icons")
add_custom_command(OUTPUT "${icons}/128.png" "${icons}/256.png" "${icons}/512.png"
                   COMMAND node --no-experimental-fetch "$<TARGET_FILE:lanefall_icon>" "${icons}/drawn" icon
                   COMMAND ${CMAKE_COMMAND} -E copy "${icons}/drawn/128x128/apps/icon.png" "${icons}/128.png"
                   COMMAND ${CMAKE_COMMAND} -E copy "${icons}/drawn/256x256/apps/icon.png" "${icons}/256.png"
                   COMMAND ${CMAKE_COMMAND} -E copy "${icons}/drawn/512x512/apps/icon.png" "${icons}/512.png"
                   DEPENDS lanefall_icon COMMENT "Drawing the app icons" VERBATIM)

add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/manifest.webmanifest"
                   COMMAND ${CMAKE_COMMAND} -E copy "${LANEFALL_PAGE}/index.html" "${CMAKE_BINARY_DIR}/index.html"
                   COMMAND ${CMAKE_COMMAND} -E copy "${LANEFALL_PAGE}/manifest.webmanifest" "${CMAKE_BINARY_DIR}/manifest.webmanifest"
                   DEPENDS "${LANEFALL_PAGE}/index.html" "${LANEFALL_PAGE}/manifest.webmanifest" VERBATIM)
add_custom_target(lanefall_page ALL DEPENDS "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/DejaVuSans.ttf"
                  "${icons}/512.png" ${lazy_copies})

add_executable(lanefall app/web/main.cpp)
target_link_libraries(lanefall PRIVATE lanefall_app lanefall_options)
set_target_properties(lanefall PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
                      LINK_DEPENDS "${LANEFALL_PAGE}/lanefall-page.js;${CMAKE_BINARY_DIR}/lanefall-lazy.js;${preloaded}")
add_dependencies(lanefall lanefall_page)
target_link_options(lanefall PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=2097152
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lopenal -lidbfs.js
  # The data folder's lock is the page's (platform/web/WebDataLock.cpp).
  -Wl,--wrap=flock
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']"
  "SHELL:--pre-js ${LANEFALL_PAGE}/lanefall-page.js" "SHELL:--pre-js ${CMAKE_BINARY_DIR}/lanefall-lazy.js"
  ${preload_args})
# Once linked: the service worker, which names the versions of everything above, and the
# compressed copies.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/sw.js"
                   COMMAND node "${web_tools}/finish-page.mjs" "${CMAKE_BINARY_DIR}" "${LANEFALL_PAGE}/sw.js.in"
                           "${LANEFALL_ASSETS}/scene.json"
                   DEPENDS lanefall "${LANEFALL_PAGE}/sw.js.in" "${web_tools}/finish-page.mjs"
                           "${LANEFALL_ASSETS}/scene.json"
                           "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/DejaVuSans.ttf"
                           "${icons}/512.png" ${lazy_copies}
                   COMMENT "The service worker and the compressed copies" VERBATIM)
add_custom_target(lanefall_offline ALL DEPENDS "${CMAKE_BINARY_DIR}/sw.js")
