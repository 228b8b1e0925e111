/*
 * Reads a model file front to back through one stream: open_model leaves it at the first entry,
 * and model_word and model_number each take the next field and move on, so callers must ask for
 * words and numbers in the order the file holds them.
 */
#include "structure/dialogue/model_files.hpp"

#include <cstring>

#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

std::string model_path(const std::string& name) {
    return velmora_path("/BendModel/" + name);
}

std::string user_model_path() {
    std::printf("Name of your model data file: ");
    // The prompt has no line end, so it is flushed before the read waits.
    std::fflush(stdout);
    return model_path(read_stdin_str());
}

File open_model(const std::string& path) {
    File fp = open_file(path, "r");
    std::string line;
    for (int i = 0; i < 3; ++i)
        if (!read_line(fp.get(), line, path))
            nrerror("Model file " + path + " ends before its entries");
    return fp;
}

std::string model_word(std::FILE* fp, const std::string& path, int entry) {
    char word[kMaxLine + 2];
    // The width is one above the 511 allowed, so that a longer word is caught by the length test
    // instead of being cut and its tail read as the next field.
    if (std::fscanf(fp, "%512s", word) != 1)
        nrerror("Model file " + path + " ends at entry " + std::to_string(entry));
    if (std::strlen(word) > static_cast<std::size_t>(kMaxLine))
        nrerror("Model file " + path + ": a word longer than 511 characters");
    upper(word, static_cast<long>(std::strlen(word)));
    return word;
}

double model_number(std::FILE* fp, const std::string& path, int entry) {
    double v = 0.0;
    std::string word;
    if (!read_word(fp, word, path))
        nrerror("Model file " + path + ": entry " + std::to_string(entry) + " lacks a number");
    if (!parse_decimal(word, v))
        nrerror("Model file " + path + ": entry " + std::to_string(entry) + ": '" + word +
                "' is not a finite decimal number");
    return v;
}

}  // namespace structure
