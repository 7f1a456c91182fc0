# The fuzz targets need clang's libFuzzer; every library they reach is built with its coverage
# hooks and under ASan + UBSan, so that a fault stops the fuzzer where it happens.
option(PELMORA_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

if(PELMORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PELMORA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                        -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
