include(GoogleTest)
find_package(GTest REQUIRED)

# The tools the tests start: each has a test of its own that says which package brings it
# when it is missing, and the tests that start it run only after that one passed.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/support/tools.list pelmora_tool_lines REGEX "^[^#]")
foreach(line IN LISTS pelmora_tool_lines)
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(GET fields 0 tool)
    list(GET fields 1 package)
    string(MAKE_C_IDENTIFIER "${tool}" key)
    set(fixture tool${key})
    add_test(NAME ${fixture}
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/check-tool.sh ${tool} ${package})
    set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60 LABELS tools)
    set_property(GLOBAL PROPERTY PELMORA_TOOL_FIXTURE_${key} ${fixture})
endforeach()

# The fixtures of the tools named, as written in tests/support/tools.list.
function(pelmora_tool_fixtures out)
    set(fixtures)
    foreach(tool IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "${tool}" key)
        get_property(fixture GLOBAL PROPERTY PELMORA_TOOL_FIXTURE_${key})
        if(NOT fixture)
            message(FATAL_ERROR "${tool} is not in tests/support/tools.list")
        endif()
        list(APPEND fixtures ${fixture})
    endforeach()
    set(${out} "${fixtures}" PARENT_SCOPE)
endfunction()

# For tests made by add_test: they start the tools named.
function(pelmora_test_tools)
    cmake_parse_arguments(ARG "" "" "TESTS;TOOLS" ${ARGN})
    pelmora_tool_fixtures(fixtures ${ARG_TOOLS})
    set_tests_properties(${ARG_TESTS} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
endfunction()

# Test code is compiled for the speed of the build. The product's libraries keep the build
# type's optimisation (and a sanitizer build's); the tests themselves are built unoptimised,
# with line tables only: they spend their time waiting on a line or a peer, and the
# sanitizers check unoptimised code no less. That halves every build. The headers every test
# file includes are compiled once for all of them (tests/support/TestHeaders.h).
function(pelmora_test_build_speed target)
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        target_compile_options(${target} PRIVATE -O0 -g1)
    endif()
    # A precompiled header serves only code compiled alike: with QtCore's definitions and its
    # position-independent code, whether the suite uses Qt or not.
    target_link_libraries(${target} PRIVATE Qt6::Core)
    if(NOT target STREQUAL "pelmora_test_headers")
        target_precompile_headers(${target} REUSE_FROM pelmora_test_headers)
    endif()
endfunction()

# One test executable per suite; every test runs offscreen so no display is needed, and a
# hanging test ends at its time-out instead of holding the whole run.
# QT_MAIN runs the tests inside a QApplication; TOOLS names what they start from
# tests/support/tools.list.
function(pelmora_add_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS;LABELS;TOOLS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    pelmora_test_build_speed(${name})
    if(ARG_QT_MAIN)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelmora_qt_test_main GTest::gtest)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    # Every parameterised suite names its cases; the printed value is left out of the name, as
    # it holds whatever bytes a case's struct has (heap addresses too).
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    # gtest_discover_tests splits list-valued properties, so "link;tsan" would keep only the
    # first label, and takes TIMEOUT for its own discovery time-out: set both on the
    # discovered tests ourselves. A hung test then ends in a minute, not in CTest's 25.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    pelmora_tool_fixtures(fixtures ${ARG_TOOLS})
    file(WRITE "${labels_file}"
        "set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT 60 "
        "FIXTURES_REQUIRED \"${fixtures}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
