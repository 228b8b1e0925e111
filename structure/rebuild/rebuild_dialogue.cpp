/*
 * Console helpers that the rebuild dialogues share, each turning one answer from standard input
 * into a usable value with a default. Numeric menus go through ask_choice, file names through
 * ask_name. After a block model has been written, connect_block_model derives a second file name
 * and has the connected model written there, leaving the caller to continue with the returned
 * name.
 */
#include "structure/rebuild/rebuild_dialogue.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "structure/dialogue/console.hpp"
#include "structure/io/files.hpp"

extern char** environ;

namespace structure {

void clear_terminal() {
    if (isatty(STDOUT_FILENO) == 0) return;
    // Buffered output is flushed before the child writes to the same terminal, so earlier text
    // can't appear after the screen was cleared.
    std::fflush(nullptr);
    char name[] = "clear";
    char* argv[] = {name, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "clear", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    // A signal can interrupt the wait, so only EINTR repeats it; any other error ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

namespace {

void prompt(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

long ask_choice(const char* text, long lo, long hi, long dft) {
    long value = dft;
    if (!ask_whole(text, value)) return dft;
    return (value >= lo && value <= hi) ? value : dft;
}

std::string ask_name(const char* text, const char* dft) {
    prompt(text);
    std::string name = read_stdin_str();
    return name.empty() ? std::string(dft) : name;
}

long choose_representation() {
    std::puts("\nChoose from one of the following representations:");
    std::puts("1. Real atomic model (in PDB format)");
    std::puts("2. Rectangular block model (in ALCHEMY format)");
    // Both bounds are kBlockModel, so 2 is the one answer that passes the range test and
    // everything else, 1 included, falls to the default kAtomicModel.
    return ask_choice("Your choice (1 or 2, Dft 1): ", kBlockModel, kBlockModel, kAtomicModel);
}

std::string connection_file_name(const std::string& model) {
    const std::size_t slash = model.rfind('/');
    const std::size_t base = (slash == std::string::npos) ? 0 : slash + 1;
    const std::size_t dot = model.find('.', base);
    const std::string stem = (dot == std::string::npos) ? model + "." : model.substr(0, dot + 1);
    return stem + "cnt";
}

std::string connect_block_model(const std::string& model) {
    std::printf("\n\aFile %s has NO backbone connection information", model.c_str());
    const std::string connected = connection_file_name(model);
    std::fflush(stdout);
    alc_connect(model, connected);
    std::printf("\n\aFile %s HAS backbone connection information\n", connected.c_str());
    return connected;
}

}  // namespace structure
