# One library per source folder: every .cpp below it is part of the library, so adding a
# module never needs a build-file change.
function(pelmar_library name dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC pelmar_options ${ARGN})
endfunction()
