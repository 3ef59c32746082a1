# ostrel_library(NAME [link arguments])
# A shared library of this folder's src/, with the public headers in inc/.
function(ostrel_library name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS src/*.cpp)
    add_library(${name} SHARED ${sources})
    add_library(Ostrel::${name} ALIAS ${name})
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/inc>)
    target_link_libraries(${name} ${ARGN})
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
endfunction()

# ostrel_host_program(NAME sources...)
# A program that runs graphs. It holds and exports all the host's components, since they are found by their
# makers' symbols like those of a plug-in. It loads libOstrelImg, and so needs it built, but doesn't link it.
function(ostrel_host_program name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,OstrelHost>)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(${name} OstrelImg)
endfunction()

# ostrel_tests(NAME [libraries])
# A test program of this folder's test/test_*.cpp.
function(ostrel_tests name)
    if(NOT BUILD_TESTING)
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS test/test_*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE OstrelTesting GTest::gmock_main ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
