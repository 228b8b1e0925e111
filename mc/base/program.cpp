/*
 * Builds the identity strings and answers the standard options on standard output.
 * answer_standard_option records the program's name before it looks at the arguments, so
 * producer_identity gives the full identity on ordinary runs too.
 */
#include "mc/base/program.hpp"


// The build defines both from the project's name and version.
#ifndef MC_PROJECT_NAME
#error "MC_PROJECT_NAME is defined by the build"
#endif
#ifndef MC_PROJECT_VERSION
#error "MC_PROJECT_VERSION is defined by the build"
#endif

namespace mc {

const char* project_name() { return MC_PROJECT_NAME; }

const char* project_version() { return MC_PROJECT_VERSION; }

std::string program_identity(const char* program) {
    return std::string(program) + " (" + project_name() + " " + project_version() + ")";
}

namespace {
// The program of this process, once it has named itself.
const char* running_program = nullptr;
}  // namespace

std::string producer_identity() {
    if (running_program != nullptr) return program_identity(running_program);
    return std::string(project_name()) + " " + project_version();
}

// Only the pointer is kept, so the string must outlive every later producer_identity call; null
// brings back the project-only identity.
void name_running_program(const char* program) { running_program = program; }

bool is_standard_option(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "--version";
}

int answer_standard(const std::string& option, const ProgramHelp& help,
                    const std::string& options_help) {
    if (option == "--version") {
        std::printf("%s\n", program_identity(help.name).c_str());
    } else {
        std::printf("%s\n", help.usage);
        if (help.description != nullptr && help.description[0] != '\0')
            std::printf("\n%s\n", help.description);
        if (!options_help.empty()) std::printf("\nOptions:\n%s", options_help.c_str());
    }
    // Output may still sit in the buffer, so a write failure can first show in this flush; ferror
    // also catches one from an earlier printf.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kExitError;
}

std::optional<int> answer_standard_option(int argc, char** argv, const ProgramHelp& help) {
    name_running_program(help.name);
    // The count is tested first because argv[1] may be null without arguments. A standard option
    // in a later position is not answered here.
    if (argc < 2 || !is_standard_option(argv[1])) return std::nullopt;
    return answer_standard(argv[1], help, "");
}

}  // namespace mc
