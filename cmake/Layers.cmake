# brantwell_layer(target path...): the target sees only the listed parts of
# the tree: folders (or single files) of its own and of the layers below it;
# a part may lie inside a folder (platform/system), and the target then sees
# that part of the folder alone. Each target gets a folder of its own under
# the build holding links to just those parts, which is its only include
# path into the tree.
function(brantwell_layer target)
  set(view "${CMAKE_BINARY_DIR}/layers/${target}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(part IN LISTS ARGN)
    get_filename_component(parent "${view}/${part}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${part}" "${view}/${part}" SYMBOLIC)
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${view}")
  else()
    target_include_directories(${target} PUBLIC "${view}")
  endif()
endfunction()
