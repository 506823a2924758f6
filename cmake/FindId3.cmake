# id3lib ships neither pkg-config data nor a CMake package: find its header and
# library and offer them as the imported target Id3::Id3.
find_path(Id3_INCLUDE_DIR NAMES id3/tag.h)
find_library(Id3_LIBRARY NAMES id3)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Id3 REQUIRED_VARS Id3_LIBRARY Id3_INCLUDE_DIR)

if(Id3_FOUND AND NOT TARGET Id3::Id3)
  add_library(Id3::Id3 UNKNOWN IMPORTED)
  set_target_properties(Id3::Id3 PROPERTIES
      IMPORTED_LOCATION "${Id3_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${Id3_INCLUDE_DIR}")
endif()
mark_as_advanced(Id3_INCLUDE_DIR Id3_LIBRARY)
