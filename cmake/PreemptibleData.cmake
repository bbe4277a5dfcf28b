# Writes the dynamic list of a shared library: the data that the library defines and that must stay
# preemptible, which is all of it but the vtables and type information. Called before the link with
#   -DNM=<nm> -DOUTPUT=<list> -DINPUTS=<objects and archives, ;-separated>
#
# A program or module that defines the same variable (a function's static in an inline function, a
# template's member) or copies one into itself must share the library's; functions are bound inside
# the library anyway (-Bsymbolic-functions). Vtables and type information stay exported but are bound
# inside too: objects made on either side work with either copy, and type information compares by
# name, so this spares a symbol lookup at every load for each of them.
execute_process(COMMAND ${NM} -g --defined-only -P ${INPUTS}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed (${status}): ${errors}")
endif()
# Lines are "name type value size"; data are B, D, G, R, S, V (weak) and u (unique). The listing is
# matched as one text: archive members' headers hold brackets, which a CMake list would not split at.
string(REGEX MATCHALL "(^|\n)[^ \n]+ [BDGRSVu] " matches "${listing}")
set(names "")
foreach(match IN LISTS matches)
    string(REGEX REPLACE "^\n?([^ ]+) .*" "\\1" name "${match}")
    if(NOT name MATCHES "^_ZT[VIS]")
        list(APPEND names "${name}")
    endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
    message(FATAL_ERROR "no data symbols found in ${INPUTS}")
endif()
list(SORT names)
list(JOIN names ";\n  " body)
file(WRITE "${OUTPUT}" "{\n  ${body};\n};\n")
