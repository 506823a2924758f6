# Link with mold when present: the test tree links hundreds of sanitizer programs, and
# mold does each in a fraction of the time the default linker takes.
find_program(LUMARO_MOLD mold)
if(LUMARO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
