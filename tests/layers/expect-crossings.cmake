# Runs the layer check on files that cross their layers, and one that does
# not: the check must fail, name each crossing, and leave the sound file be.
#   cmake -DCHECK=<check-layers.cmake> -DFIXTURE=<folder> -DWIDGET_DIR=<QtWidgets folder> -P expect-crossings.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} "-DCORE_FOLDERS=protocol|session" "-DUI_FOLDERS=controls|dialogs"
            -DWIDGET_INCLUDE_DIRS=${WIDGET_DIR} "-DCORE_FILES=protocol/framing.cpp|session/watch.cpp"
            "-DUI_FILES=dialogs/about.cpp|controls/fine.cpp" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed files that cross their layers:\n${out}")
endif()
foreach(expected
        "src/protocol/framing.cpp (core): #include \"mainwindow/mainwindow.h\" reaches mainwindow/"
        "src/session/watch.cpp (core): #include <QWidget> is a widget header"
        "src/dialogs/about.cpp (ui): #include \"app/entry.h\" reaches app/")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Not reported: ${expected}\nThe check said:\n${out}")
    endif()
endforeach()
string(FIND "${out}" "controls/fine.cpp" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "A ui file that includes core and ui folders was reported:\n${out}")
endif()
