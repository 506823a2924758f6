# Use ccache when present. The cache stays in ccache's own home folder and
# paths are made relative to the source tree, so a clone elsewhere still hits. In depend
# mode ccache takes the headers from the compiler's dependency file instead of running the
# preprocessor once more, which is what a miss (every file, on an empty cache) cost.
find_program(LUMARO_CCACHE ccache)
if(LUMARO_CCACHE)
  set(LUMARO_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_DEPEND=1
      ${LUMARO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${LUMARO_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LUMARO_LAUNCHER})
endif()
