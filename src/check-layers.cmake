# Checks that no source file reaches above its layer, and fails the build when
# one does. Run by the build (cmake -P) before the libraries are compiled, and
# again whenever a listed source changes.
#
#   core  may include core folders only, and no header of Qt Widgets, Qt
#         Charts or Qt UiTools (a core file must build without them);
#   ui    may include core and ui folders, never app/.
#
# Variables: SOURCE_DIR, STAMP, CORE_FOLDERS, UI_FOLDERS, WIDGET_INCLUDE_DIRS
# (";"-lists passed as "|"-lists), CORE_FILES, UI_FILES.
foreach(var CORE_FOLDERS UI_FOLDERS WIDGET_INCLUDE_DIRS CORE_FILES UI_FILES)
    string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()

set(faults "")
function(check_file layer file allowed)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/[^\"]*\"")
            set(folder "${CMAKE_MATCH_1}")
            list(FIND allowed "${folder}" found)
            if(found EQUAL -1)
                string(STRIP "${line}" line)
                list(APPEND faults "src/${file} (${layer}): ${line} reaches ${folder}/, above its layer")
            endif()
        elseif(layer STREQUAL "core" AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            set(header "${CMAKE_MATCH_1}")
            if(header MATCHES "^Qt(Widgets|Charts|UiTools)/")
                string(STRIP "${line}" line)
                list(APPEND faults "src/${file} (core): ${line} is a widget header")
            elseif(header MATCHES "^Q[A-Za-z]+$")
                foreach(dir IN LISTS WIDGET_INCLUDE_DIRS)
                    if(EXISTS "${dir}/${header}")
                        string(STRIP "${line}" line)
                        list(APPEND faults "src/${file} (core): ${line} is a widget header (${dir})")
                        break()
                    endif()
                endforeach()
            endif()
        endif()
    endforeach()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS CORE_FILES)
    check_file(core "${file}" "${CORE_FOLDERS}")
endforeach()
set(ui_allowed ${CORE_FOLDERS} ${UI_FOLDERS})
foreach(file IN LISTS UI_FILES)
    check_file(ui "${file}" "${ui_allowed}")
endforeach()

if(faults)
    string(REPLACE ";" "\n  " faults "${faults}")
    message(FATAL_ERROR "Layers crossed:\n  ${faults}\nA core file may include core folders only and no widget "
                        "header; a ui file may include core and ui folders. See src/CMakeLists.txt.")
endif()
if(STAMP)
    file(WRITE "${STAMP}" "")
endif()
