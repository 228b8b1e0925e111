# Writes the source that tells the programs the commit they are built from; run at every build, it rewrites the file only
# when its content changes, so that an unchanged commit rebuilds nothing.
#   cmake -DSOURCE_DIR=<root> -DOUTPUT=<file.cpp> -P build_info.cmake
find_package(Git QUIET)
set(commit "unknown")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=40
                    OUTPUT_VARIABLE described RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND described MATCHES "^[0-9a-f]+(-dirty)?$")
        set(commit "${described}")
    endif()
endif()
set(text "// Written by tools/build_info.cmake at build time.
#include \"mc/base/build_info.hpp\"

namespace mc {

const char* build_commit() { return \"${commit}\"; }

}  // namespace mc
")
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()
