# Enters every subfolder that has a CMakeLists.txt.
function(ovin_add_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        if(NOT folder IN_LIST ARG_EXCEPT)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# ovin_folder(<name> SOURCES <files> [LINK <dependencies>])
# Compiles one folder of src/ once, for both the shared library and the archive that tests link.
function(ovin_folder name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_library(ovin_${name} OBJECT ${ARG_SOURCES})
    target_link_libraries(ovin_${name} PRIVATE ovin_headers ${ARG_LINK})
    foreach(library ovin ovin_internal)
        target_sources(${library} PRIVATE $<TARGET_OBJECTS:ovin_${name}>)
    endforeach()
    target_link_libraries(ovin PRIVATE ${ARG_LINK})
    target_link_libraries(ovin_internal PRIVATE ${ARG_LINK})
endfunction()

# ovin_test(<name> [THREADED] SOURCES <files> [LINK <libraries>])
# Builds the program <name>_test. THREADED tests also run under ThreadSanitizer.
function(ovin_test name)
    cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LINK" ${ARGN})
    if(OVIN_SANITIZERS MATCHES "thread" AND NOT ARG_THREADED)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    add_executable(${name}_test ${exclude} ${ARG_SOURCES})
    target_link_libraries(${name}_test PRIVATE ovin_test_support GTest::gmock_main ${ARG_LINK})
    target_compile_options(${name}_test PRIVATE -O1) # Test code compiles much faster and needs no more.
    if(NOT exclude)
        gtest_discover_tests(${name}_test TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
    endif()
endfunction()

# ovin_benchmark(<name> SOURCES <files> [LINK <libraries>])
# Builds the program <name>_bench.
function(ovin_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name}_bench ${ARG_SOURCES})
    target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(${name}_bench PRIVATE ovin_test_support benchmark::benchmark_main ${ARG_LINK})
endfunction()
