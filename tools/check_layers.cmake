# Checks that every source of mc/ and structure/ lies in a layer folder and
# includes only headers of its own layer or of the layers below it.
#   cmake -DSOURCE_DIR=<project root> -P tools/check_layers.cmake
# Each list is one family of layers, bottom first; the structure library
# stands on the Monte Carlo side's base layer.
set(mc_layers mc/base mc/model mc/chain mc/fibre mc/engine mc/run mc/analysis)
set(structure_layers mc/base structure/numerics structure/io structure/geometry
    structure/dialogue structure/rebuild structure/analysis)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<project root>")
endif()

set(faults "")
foreach(family mc structure)
    file(GLOB loose RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${family}/*.cpp ${SOURCE_DIR}/${family}/*.hpp)
    foreach(f ${loose})
        list(APPEND faults "${f}: a source outside every layer folder")
    endforeach()
    set(layers ${${family}_layers})
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${family}/*.cpp ${SOURCE_DIR}/${family}/*.hpp)
    foreach(f ${sources})
        get_filename_component(folder ${f} DIRECTORY)
        list(FIND layers ${folder} rank)
        if(rank EQUAL -1)
            list(APPEND faults "${f}: ${folder} is not a layer of ${family}/")
            continue()
        endif()
        file(STRINGS ${SOURCE_DIR}/${f} includes REGEX "^#include \"(mc|structure)/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
            get_filename_component(target ${header} DIRECTORY)
            list(FIND layers ${target} target_rank)
            if(target_rank EQUAL -1 OR target_rank GREATER rank)
                list(APPEND faults "${f}: includes ${header}, above its layer ${folder}")
            elseif(NOT EXISTS ${SOURCE_DIR}/${header})
                list(APPEND faults "${f}: includes ${header}, which does not exist")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Layer check failed:\n${text}")
endif()
message(STATUS "Layers: every include points to its own layer or below")
