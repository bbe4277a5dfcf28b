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

# An executable that links the platform layer without the framework and loads PLATFORM_ONLY modules: it
# exports the platform's symbols (the namespace Orvex alone), which the modules' calls resolve to.
function(orvex_export_platform target)
    target_link_options(${target} PRIVATE LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/platform-symbols.list)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/platform-symbols.list)
endfunction()
