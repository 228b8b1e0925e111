// The fixed layout of one fibre: where its nucleosome cores sit, its sizes,
// and the maps between its three numberings of steps (mc/fibre/fibre.hpp):
// the flexible steps that the moves change, the fibre steps that the chain
// is built from, and the rows that the coarse-grained bodies stand on.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mc/fibre/fibre_constants.hpp"
#include "mc/fibre/fibre_setup.hpp"

namespace mc {

/// Where the model data comes from: the sequence and positions files of the
/// command line; the type tables, the core and the initial parameters by
/// their fixed names in the working directory.
struct FibreInputs {
    std::string positions_path;
    std::string sequence_path;
    /// Print the positions as they are read, the derived sizes and the
    /// set-up energies (fibresim); fibresim_early keeps quiet.
    bool verbose = true;
};

/// Reads the nucleosome positions; when verbose echoes each ("%d %d") and
/// prints "no_nucl %d". Throws InputError for a bad positions file.
std::vector<int> read_positions(const FibreInputs& inputs);

class Topology;

/// Measures the linker sequence, checks the positions against it and
/// returns the fibre's topology with the bodies of `constants`; when
/// verbose prints its sizes ("len_seq", "no_nucl", "itot_mc", "len_all",
/// "red_bp_all", "red_ph"). Throws InputError.
Topology measure_fibre(const FibreInputs& inputs, std::vector<int> nucl_pos,
                       const FibreConstants& constants = {});

class Topology {
  public:
    /// The layout of `sizes.no_nucl` cores at `positions` (p_i, the linker
    /// base pairs before core i), which must be valid for the sizes
    /// (measure_fibre checks them). Throws mc::Error when the count differs.
    Topology(const FibreSizes& sizes, std::vector<int> positions);

    const FibreSizes& sizes() const { return sizes_; }
    /// p_i of every core, in order.
    std::span<const int> positions() const { return positions_; }
    int cores() const { return sizes_.no_nucl; }
    int flexible_steps() const { return sizes_.itot_mc; }
    int fibre_steps() const { return sizes_.len_all; }

    /// Fibre step of flexible step m (fibre_step_of_flexible).
    int fibre_step(int flexible) const { return fibre_step_[static_cast<std::size_t>(flexible)]; }
    /// Row of core i's first base pair in the chain tables, c_i = p_i + 147 i - 1.
    int core_start(int i) const { return core_start_[static_cast<std::size_t>(i)]; }
    /// The first core whose centre a rebuild of rows k onwards moves (the
    /// first with c_i >= k); cores() when none.
    int first_moved_core(int k) const;
    /// Run boundaries of flexible and core steps in fibre numbering
    /// (index_nucl_dna): 2 cores() + 2 entries.
    std::span<const int> run_bounds() const { return run_bounds_; }

  private:
    FibreSizes sizes_;
    std::vector<int> positions_;
    std::vector<int> fibre_step_;
    std::vector<int> core_start_;
    std::vector<int> run_bounds_;
};

}  // namespace mc
