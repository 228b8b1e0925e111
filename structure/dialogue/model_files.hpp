// Reading the bending model files of the sequence models (below the data
// root's "/BendModel/"): three lines of free text, then entries of a word
// and numbers separated by any whitespace.
#pragma once

#include <cstdio>
#include <string>

#include "structure/io/files.hpp"

namespace structure {

/// The path of a model file: the data root, "/BendModel/" and the name.
std::string model_path(const std::string& name);

/// Asks "Name of your model data file: " and returns model_path of the answer.
std::string user_model_path();

/// Opens a model file and skips its three free lines; a file that can't be
/// opened or ends before them stops through nrerror.
File open_model(const std::string& path);

/// The next word of a model file in upper case; the end of the file (at
/// entry `entry`, 1-based) stops through nrerror naming the file.
std::string model_word(std::FILE* fp, const std::string& path, int entry);

/// The next number of a model file; anything else stops through nrerror
/// naming the file and the entry.
double model_number(std::FILE* fp, const std::string& path, int entry);

}  // namespace structure
