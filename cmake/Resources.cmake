# brantwell_add_resources: the resources of a Windows resource script, on
# both builds; the same function the installed package gives other programs
# (cmake/package/BrantwellResources.cmake, where it is described).
include(${CMAKE_CURRENT_LIST_DIR}/package/BrantwellResources.cmake)
