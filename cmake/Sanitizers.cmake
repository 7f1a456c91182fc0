# ASan + UBSan share one build; TSan needs a build of its own.
set(PELMORA_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address' (ASan + UBSan) or 'thread'")

if(PELMORA_SANITIZE STREQUAL "address")
    # gcc's "undefined" leaves out float-cast-overflow: a double too large for its integer
    # (a time in nanoseconds, say) would pass unseen.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    # -O1 and line tables are what the sanitizers' reports need (ThreadSanitizer's too); they
    # build in two thirds of the time of -O2 with full debug information. They come after the
    # build type's flags.
    add_compile_options(-O1 -g1)
    # The standard library's own bounds checks: an out-of-range index or front() of an
    # empty container stops the test where it happens.
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(PELMORA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=thread)
elseif(NOT PELMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PELMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()
