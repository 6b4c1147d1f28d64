# Fails when a source file under src/ includes a header of a layer it may not use.
#
#   cmake -DSOURCE_ROOT=<the src folder> -P CheckLayerIncludes.cmake
#
# The compiler already refuses most upward includes, since a header is reachable only through
# the include directory of a target that is linked. This check also catches what the include
# directories cannot: a relative path ("../windows/CWnd.h") and a header that happens to be
# reachable through another link. Both "…" and <…> forms count when they name a layer's file. Every folder holding sources must be a layer below.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT)
    message(FATAL_ERROR "SOURCE_ROOT is not set")
endif()

# Each layer and the layers it may include, lowest first.
set(layers
    framework/core framework/imaging framework/resources framework/shell framework/windows
    qxvfile tiles view app dicom tools)
set(framework_all framework/core framework/imaging framework/resources framework/shell
                  framework/windows)
set(may_include_framework/core "")
set(may_include_framework/imaging framework/core)
set(may_include_framework/resources framework/core)
set(may_include_framework/shell framework/core framework/resources)
set(may_include_framework/windows framework/core framework/resources framework/shell)
set(may_include_qxvfile framework/core)
set(may_include_tiles ${framework_all} qxvfile)
set(may_include_view ${framework_all} qxvfile tiles)
set(may_include_app ${framework_all} qxvfile tiles view)
set(may_include_dicom ${framework_all} qxvfile tiles view app)
set(may_include_tools ${framework_all} qxvfile tiles view app dicom)

# The layer a path (absolute, normalized) lies in, or "" when it lies in none.
function(layer_of path out)
    set(found "")
    foreach(layer IN LISTS layers)
        string(FIND "${path}" "${SOURCE_ROOT}/${layer}/" at)
        if(at EQUAL 0)
            set(found ${layer})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" REALPATH)
set(violations "")
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_ROOT}"
     "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    layer_of("${SOURCE_ROOT}/${source}" from)
    if(from STREQUAL "")
        string(APPEND violations "${source}: lies in no layer\n")
        continue()
    endif()
    set(allowed ${from} ${may_include_${from}})
    get_filename_component(source_dir "${SOURCE_ROOT}/${source}" DIRECTORY)
    file(STRINGS "${SOURCE_ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header
                             "${line}")
        # Where the compiler could find it: next to the file first, then in any layer's folder.
        set(owners "")
        get_filename_component(beside "${source_dir}/${header}" ABSOLUTE)
        if(EXISTS "${beside}")
            get_filename_component(beside "${beside}" REALPATH)
            layer_of("${beside}" owner)
            list(APPEND owners "${owner}")
        else()
            foreach(layer IN LISTS layers)
                if(EXISTS "${SOURCE_ROOT}/${layer}/${header}")
                    list(APPEND owners ${layer})
                endif()
            endforeach()
        endif()
        foreach(owner IN LISTS owners)
            if(NOT owner IN_LIST allowed)
                if(owner STREQUAL "")
                    set(owner "outside the layers")
                endif()
                string(APPEND violations
                       "${source}: includes \"${header}\" of ${owner}, not allowed in ${from}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    # Printed as is (an error message would be re-wrapped), one fault a line.
    message(NOTICE "Upward or stray includes:\n${violations}")
    message(FATAL_ERROR "Some files include headers their layer may not use")
endif()
list(LENGTH sources checked)
message(STATUS "Layer includes: ${checked} files checked, none upward")
