# Manual pages and changelogs are installed gzipped, as man and Debian expect, without a name
# or a time stamp inside, so that the same source always gives the same bytes.
function(pelmora_gzip source out_var)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${source}
        VERBATIM)
    set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()
