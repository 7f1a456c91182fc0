include(GoogleTest)
find_package(GTest REQUIRED)

# One test executable per suite; every test runs offscreen so no display is needed, and a
# hanging test ends at its time-out instead of holding the whole run.
# QT_MAIN runs the tests inside a QApplication.
function(pelmora_add_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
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
    file(WRITE "${labels_file}"
        "set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT 60)\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
