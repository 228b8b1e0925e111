/*
 * Fatal exit that flushes pending standard output before writing the error line.
 */
#include "structure/nrutil.hpp"

#include <cstdio>
#include <cstdlib>

namespace structure {

void nrerror(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "ORTELIX run-time error: <%s>\n", text);
    std::exit(1);
}

}  // namespace structure
