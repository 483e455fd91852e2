# Checks orlaquin_find_data_dir on folder trees made for the test: the models beside the source
# tree, beside a folder above it, and nowhere. Run with cmake -DWORK=<scratch folder> -P.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/data_dir.cmake")

file(REMOVE_RECURSE "${WORK}")
function(expect_found source expected)
  orlaquin_find_data_dir(found "${source}")
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "source ${source}: found ${found}, expected ${expected}")
  endif()
endfunction()

# Beside the source tree, as for a worktree next to shared/.
file(WRITE "${WORK}/a/shared/data/sf.3dm" "")
file(MAKE_DIRECTORY "${WORK}/a/orlaquin")
expect_found("${WORK}/a/orlaquin" "${WORK}/a/shared/data")
# A clone two folders further down (in a build folder of that worktree, say): the nearest above.
file(MAKE_DIRECTORY "${WORK}/a/orlaquin/build-fresh/orlaquin")
expect_found("${WORK}/a/orlaquin/build-fresh/orlaquin" "${WORK}/a/shared/data")
# A shared/data folder without the models does not count.
file(MAKE_DIRECTORY "${WORK}/a/orlaquin/build-fresh/shared/data")
expect_found("${WORK}/a/orlaquin/build-fresh/orlaquin" "${WORK}/a/shared/data")
# None in the scratch folder: the models above it, if the scratch folder has any above it (as a build
# folder beside the real ones does), else ../shared/data beside the source tree, which does not exist.
file(MAKE_DIRECTORY "${WORK}/b/orlaquin")
orlaquin_find_data_dir(found "${WORK}/b/orlaquin")
orlaquin_find_data_dir(outside "${WORK}")
if(EXISTS "${outside}/sf.3dm")
  if(NOT found STREQUAL outside)
    message(FATAL_ERROR "without models in the scratch folder: found ${found}, expected ${outside}")
  endif()
elseif(NOT found STREQUAL "${WORK}/b/shared/data" OR EXISTS "${found}")
  message(FATAL_ERROR "without models: found ${found}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "data folder found from the source tree")
