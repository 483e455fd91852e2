# orlaquin_find_data_dir(<out> <source dir>): the folder of the real street models (sf.3dm,
# peninsula.3dm, piedmont.3dm) that tests and benchmarks read: shared/data beside the source tree,
# or beside the nearest folder above it that has one. It depends on the source tree alone, never on
# where the build folder is. Without one, <out> is ../shared/data beside the source tree, which does
# not exist: the tests that need the models skip.
function(orlaquin_find_data_dir out source)
  get_filename_component(_dir "${source}" ABSOLUTE)
  get_filename_component(_dir "${_dir}" DIRECTORY)
  set(_found "${_dir}/shared/data")
  while(NOT EXISTS "${_dir}/shared/data/sf.3dm")
    get_filename_component(_up "${_dir}" DIRECTORY)
    if(_up STREQUAL _dir)
      set(${out} "${_found}" PARENT_SCOPE)
      return()
    endif()
    set(_dir "${_up}")
  endwhile()
  set(${out} "${_dir}/shared/data" PARENT_SCOPE)
endfunction()
