// A fibre run's output tree read back: the nucleosome positions of the run,
// the numbered snapshots, their XYZ files and the energy table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mc/analysis/vec3.hpp"
#include "mc/fibre/model_settings.hpp"

namespace mc {

/// The nucleosome positions of the run under `root`: from the positions
/// file named in the run record "<root>/run.json" when the file is still
/// there with the content the record's SHA-256 names, else from the
/// "Nucleosome positions" line of the parameter file
/// "<root>/output_velmora/pars_*.dat". Throws mc::Error naming the output
/// directory when neither gives them.
std::vector<int> run_positions(const std::string& root);

/// The conditions of the run under `root` as its record "<root>/run.json"
/// keeps them (the defaults without a record or without a "model" section:
/// every run before the conditions were recorded had them). Throws mc::Error
/// naming the record for a bad section.
ModelSettings run_conditions(const std::string& root);

/// One line of the conditions: "salt 0.05 mol/L, temperature 298 K, ...",
/// the salt "none (inverse Debye length 0.103 per angstrom)" when not given.
std::string conditions_text(const ModelSettings& settings);

/// The numbers of the snapshots under `root` (the files
/// "output_nucl/nucl_000000_NNNNNN.xyz"), ascending.
std::vector<int> snapshot_numbers(const std::string& root);

/// Path of a snapshot's base-pair file "output_cart/cart_000000_NNNNNN.xyz"
/// and centre file "output_nucl/nucl_000000_NNNNNN.xyz"; snapshot -1 names
/// the final state (the files without a snapshot number).
std::string cart_path(const std::string& root, int snapshot);
std::string nucl_path(const std::string& root, int snapshot);

/// The points of an XYZ file (count line, comment line, one "name x y z"
/// line per point). Throws InputError naming the file and line when it
/// does not hold the count of points it announces.
std::vector<Vec3> read_xyz(const std::string& path);

/// One row of the energy table: move index, accepted count, bead
/// Lennard-Jones, bead Debye-Hueckel, nucleosome Lennard-Jones, nucleosome
/// Debye-Hueckel, elastic energy / 7, total energy (eV).
using EnergyRow = std::array<double, 8>;

/// The rows of "<root>/output_velmora/energies_000000.dat", or nothing when
/// the run has not written it yet. Throws InputError on a malformed row.
std::optional<std::vector<EnergyRow>> read_energy_table(const std::string& root);

}  // namespace mc
