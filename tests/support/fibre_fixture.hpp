// A small fibre system for tests: two nucleosomes at linker positions 10 and
// 180 on a linker of 201 bases, with the bundled model tables and core in a
// temporary working directory and the initial parameters at equilibrium.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mc/fibre/fibre_model.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

/// The model files a fibre run reads from its working directory.
extern const std::vector<std::string> kFibreDataFiles;

/// A 201-base linker sequence (fixed) and its positions file text.
std::string two_core_linker();
inline constexpr const char* kTwoCorePositions = "10 180\n";

/// Writes the data files, "pos.dat" and "seq.dat" into `dir`.
void prepare_fibre_dir(const TempDir& dir, const std::string& positions = kTwoCorePositions,
                       const std::string& sequence = two_core_linker());

/// The model of the fibre of "pos.dat" and "seq.dat" in the working
/// directory (the data files of kFibreDataFiles beside them), read quietly.
mc::FibreModel read_fixture_model(const mc::ModelSettings& settings = {});

/// `count` nucleosomes 20 linker base pairs apart (positions 10, 30, ...) on
/// a random linker of 20 count + 21 bases, written as "pos.dat" and
/// "seq.dat" into `dir`: the cores clash, so the start overlaps.
void write_crowded_fibre(const std::filesystem::path& dir, int count);

}  // namespace testsupport
