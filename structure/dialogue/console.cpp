#include "structure/dialogue/console.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/vecmat.hpp"

// Handed to the viewer so that it inherits this process's environment, DISPLAY included.
extern char** environ;

namespace structure {

// Columns start at 0 and run one past the last base, which leaves room for the terminating zero.
CMatrix strand_strings() {
    return CMatrix(1, 2, 0, kMaxBasePairs);
}

namespace {

const char* const kStdin = "standard input";

// Prints a prompt (no line end) so that it shows before the program waits.
void prompt(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The cast is needed because isspace is undefined for negative char values. A blank line gives an
// empty word.
std::string first_word(const std::string& line) {
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t b = 0;
    while (b < line.size() && is_space(line[b])) ++b;
    std::size_t e = b;
    while (e < line.size() && !is_space(line[e])) ++e;
    return line.substr(b, e - b);
}

}  // namespace

std::string read_stdin_str() {
    std::string line;
    if (!read_line(stdin, line, kStdin)) return {};
    return first_word(line);
}

std::string read_stdin_line() {
    std::string line;
    if (!read_line(stdin, line, kStdin)) nrerror("Unexpected end of input");
    return line;
}

// Fills values[1..count] and asks again until a line fits. The end of input can't make it loop,
// since read_stdin_line stops there.
void read_stdin_numbers(DRef values, long count, const char* retry_text) {
    for (;;) {
        // Exactly count numbers, each a finite decimal.
        const std::vector<std::string> words = split_words(read_stdin_line());
        // The count is tested first, so the loop below never indexes past the words; it also ends
        // at the first word that fails to parse.
        bool ok = static_cast<long>(words.size()) == count;
        for (long i = 1; ok && i <= count; ++i)
            ok = parse_decimal(words[static_cast<std::size_t>(i - 1)], values[i]);
        if (ok) return;
        std::puts(retry_text);
    }
}

// An empty first answer returns false with value untouched, so callers preset their default in it.
// The end of input takes the same way out and doesn't repeat the question.
bool ask_whole(const char* text, long& value) {
    for (;;) {
        prompt(text);
        const std::string answer = read_stdin_str();
        if (answer.empty()) return false;
        if (parse_whole(answer, value)) return true;
        std::puts("A whole number is needed. Try again!");
    }
}

bool ask_decimal(const char* text, double& value) {
    for (;;) {
        prompt(text);
        const std::string answer = read_stdin_str();
        if (answer.empty()) return false;
        if (parse_decimal(answer, value)) return true;
        std::puts("A decimal number is needed. Try again!");
    }
}

// Changes seq too, to upper case, and writes index len of both strings, so each needs len + 1
// characters. The two tables match by position: G is at index 3 of the first, which gives C. The
// result keeps the order of seq and is not reversed; U is rejected.
void comp_base(char* comp, char* seq, long len) {
    static const char kBases[] = "ATCG";
    static const char kComplements[] = "TAGC";
    upper(seq, len);
    for (long i = 0; i < len; ++i) {
        const char* hit = std::strchr(kBases, seq[i]);
        if (seq[i] == '\0' || hit == nullptr) nrerror("Illegal base exists!");
        comp[i] = kComplements[hit - kBases];
    }
    seq[len] = '\0';
    comp[len] = '\0';
}

namespace {

// The number of bases strand row 1 can hold, within the data model's limit.
long strand_capacity(const CMatrix& strands) {
    // Both strands are written from column 0 of rows 1 and 2. One column is kept back below for
    // the terminating zero.
    if (strands.row_lo() > 1 || strands.row_hi() < 2 || strands.col_lo() != 0)
        nrerror("Strand strings of the wrong shape given to get_sequence");
    return std::min(strands.cols() - 1, kMaxBasePairs);
}

[[noreturn]] void too_long(long capacity) {
    nrerror("The sequence is longer than " + std::to_string(capacity) + " bases");
}

// Strand I from a sequence file: all its words, line breaks and blanks dropped.
long sequence_from_file(char* seq, long capacity) {
    prompt("Name of the base sequence file: ");
    const std::string path = read_stdin_str();
    File fp = open_file(path, "r");
    long num = 0;
    char word[kMaxLine + 2];
    // The width is one more than the 511 characters allowed, so an overlong word is caught by its
    // length and not silently read as two. The capacity is tested before each copy.
    while (std::fscanf(fp.get(), "%512s", word) == 1) {
        const long len = static_cast<long>(std::strlen(word));
        if (len > kMaxLine) nrerror("A word longer than 511 characters in " + path);
        if (num + len > capacity) too_long(capacity);
        std::memcpy(seq + num, word, static_cast<std::size_t>(len));
        num += len;
    }
    return num;
}

// Strand I as a repeat unit typed on the keyboard.
long sequence_from_keyboard(char* seq, long capacity) {
    prompt("\nRepeat unit (Dft polyA): ");
    std::string unit = read_stdin_str();
    if (unit.empty()) unit = "A";
    // 0 stands for no answer, so typing 0 also gives the 10 repeats.
    long count = 0;
    ask_whole("Number of repeats (Dft 10): ", count);
    if (count < 0)
        nrerror("The number of repeats must not be negative (" + std::to_string(count) + ")");
    if (count == 0) count = 10;

    const long len = static_cast<long>(unit.size());
    // Dividing avoids the overflow that count * len could cause, and len is at least 1 because an
    // empty unit became "A". For a unit of 3 and a capacity of 10 the limit is 3 repeats.
    if (count > capacity / len) too_long(capacity);
    for (long r = 0; r < count; ++r)
        std::memcpy(seq + r * len, unit.data(), static_cast<std::size_t>(len));
    return len * count;
}

}  // namespace

// Any choice but 1 leads to the keyboard. On return num counts the bases without the terminating
// zero, and row 2 holds the complement in the order of row 1.
void get_sequence(CMatrix& strands, long& num) {
    const long capacity = strand_capacity(strands);
    std::puts("\nInput the base sequence:");
    std::puts("1. From a data file (complete sequence)");
    std::puts("2. From the keyboard (enter only the repeating sequence)");
    long choice = 2;
    ask_whole("Your choice (1 or 2, Dft 2): ", choice);

    char* seq = strands[1].data();
    num = (choice == 1) ? sequence_from_file(seq, capacity) : sequence_from_keyboard(seq, capacity);
    comp_base(strands[2].data(), seq, num);
}

bool display_available() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// Without a display it returns before the question, so no answer is taken from the input. Only an
// answer starting with N or n declines.
void str_display(long representation, const std::string& path) {
    if (!display_available()) {
        std::printf("\nNo display found (DISPLAY is not set): the structure is not shown.\n");
        return;
    }
    std::printf("\nDisplay of the generated structure [Y(Dft--RasMol)/N]: \n");
    std::fflush(stdout);
    const std::string answer = read_stdin_str();
    if (!answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'N') return;

    // The viewer's arguments, each one word, whatever the paths hold.
    const std::string root = velmora_root();
    std::vector<std::string> args{"rasmol"};
    if (representation == 1) {
        args.insert(args.end(), {path, "-script", root + "/Utilities/ATMrasmol.scr"});
    } else {
        args.insert(args.end(), {"-alchemy", path, "-script", root + "/Utilities/BLKrasmol.scr"});
    }
    // argv points into the strings of args, so args must be complete by now and must outlive the
    // spawn call. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Start it as a child and wait until it ends; its status is not examined.
    std::fflush(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself and doesn't report through errno, hence
    // strerror(rc).
    const int rc = posix_spawnp(&pid, "rasmol", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        std::fprintf(stderr, "Cannot start the viewer rasmol: %s\n", std::strerror(rc));
        return;
    }
    int status = 0;
    // A signal can interrupt the wait while the viewer still runs, so only EINTR repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace structure
