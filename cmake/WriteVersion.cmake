# Writes the version source from the project version and, in a git checkout, its description.
# Runs at every build, so a new commit shows without configuring again; configure_file leaves
# the output alone when its text is unchanged, so nothing rebuilds then.
#   cmake -DSOURCE_DIR=... -DGIT=... -DVERSION=... -DINPUT=... -DOUTPUT=... -P WriteVersion.cmake
set(LANEFALL_GIT_DESCRIBE "")
# Only the project's own checkout: a source tarball unpacked inside another repository must not
# take that repository's description.
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" describe --tags --always --dirty
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    set(LANEFALL_GIT_DESCRIBE "${described}")
  endif()
endif()
set(LANEFALL_VERSION "${VERSION}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
