# Settings every target of the project shares: language level, warnings and the
# Qt definitions that keep string conversions and connections explicit.
add_library(sorvane_common INTERFACE)
target_compile_features(sorvane_common INTERFACE cxx_std_20)
target_compile_options(sorvane_common INTERFACE -Wall -Wextra)
if(SORVANE_WERROR)
    target_compile_options(sorvane_common INTERFACE -Werror)
endif()
target_compile_definitions(sorvane_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS)

# The core library must stay free of widgets, web pages and media: a file listed in it
# that includes one of those modules fails the build here, before the compiler runs.
# Call after every source has been added to the target.
function(sorvane_forbid_gui_includes target)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(f IN LISTS sources)
        if(NOT IS_ABSOLUTE "${f}")
            set(f "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
        endif()
        list(APPEND files "${f}")
    endforeach()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_check.stamp)
    list(JOIN files "|" joined)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DSOURCES=${joined}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckCoreIncludes.cmake
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckCoreIncludes.cmake
        VERBATIM)
    add_custom_target(${target}_include_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_include_check)
endfunction()
