include(CMakeFindDependencyMacro)

find_dependency(Boost 1.74 COMPONENTS iostreams)
find_dependency(Eigen3 3.4 NO_MODULE)
find_dependency(nanoflann)
find_dependency(spdlog)
# jsoncpp's package can't be found twice in one project.
if(NOT TARGET JsonCpp::JsonCpp)
    find_dependency(jsoncpp)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/OstrelTargets.cmake)
