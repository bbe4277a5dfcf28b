# Helpers shared by the subdirectories.

# Every .cpp below the given folders, re-globbed at build time so new files need no CMake edit.
function(orvex_glob_sources out)
    set(all)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
        list(APPEND all ${found})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()
