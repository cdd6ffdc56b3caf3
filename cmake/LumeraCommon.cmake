# Shared compiler settings and helpers for every target of the project.

add_compile_options(-Wall -Wextra)

if(LUMERA_SANITIZE AND LUMERA_TSAN)
    message(FATAL_ERROR "LUMERA_SANITIZE and LUMERA_TSAN cannot be combined")
endif()
if(LUMERA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(LUMERA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(log4cplus REQUIRED)
find_package(tinyxml2 REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)

# Test and benchmark binaries find the schema file beside themselves, as
# the service finds it beside its own library.
set(LUMERA_RUNTIME_DIR ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${LUMERA_RUNTIME_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${LUMERA_RUNTIME_DIR})

# lumera_add_test(name SOURCES ... LIBS ... [PROPERTIES ...]): one GoogleTest
# binary whose tests are discovered one by one, so each runs in its own
# process; PROPERTIES are further ctest properties of each test.
function(lumera_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumera_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${LUMERA_RUNTIME_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "LUMERA_MODULE_DIR=${LUMERA_RUNTIME_DIR}" ${ARG_PROPERTIES})
endfunction()

# One test program per file of a folder: lumera_add_tests_per_file(prefix
# STEMS FooTest BarTest ... LIBS ... [INCLUDES dir ...]) makes prefix_foo_test
# from FooTest.cpp, and so on, each with the folder and INCLUDES as include
# folders.
function(lumera_add_tests_per_file prefix)
    cmake_parse_arguments(ARG "" "" "STEMS;LIBS;INCLUDES" ${ARGN})
    foreach(stem IN LISTS ARG_STEMS)
        string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" snake ${stem})
        string(TOLOWER "${prefix}_${snake}" name)
        lumera_add_test(${name} SOURCES ${stem}.cpp LIBS ${ARG_LIBS})
        target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
    endforeach()
endfunction()
