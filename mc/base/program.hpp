// The frame of every program's main: run the body, and turn an error into
// one line "<program>: <message>" on standard error and exit status 1.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

namespace mc {

/// Exit status of a program that stopped on an error.
inline constexpr int kExitError = 1;

template <class Body>
int run_main(const char* program, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return kExitError;
}

}  // namespace mc
