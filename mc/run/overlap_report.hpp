// A readable account of the steric overlaps of a fibre conformation: the
// same rules as the overlap test, with every offending pair named.
#pragma once

#include <string>
#include <vector>

#include "mc/fibre/fibre_system.hpp"

namespace mc {

/// Exit status of the fibre programs when the starting fibre overlaps.
inline constexpr int kExitStartOverlaps = 2;

/// One pair of bodies closer than their contact distance.
struct Overlap {
    std::string first;
    std::string second;
    double distance;   ///< angstrom
    double threshold;  ///< contact distance, angstrom
};

/// Every overlap of the conformation in the working set (base-pair origins
/// in bp_pos0, nucleosome centres placed): reduced beads at least two beads
/// apart, a nucleosome and a reduced bead outside its own window, two
/// nucleosomes. The distances are those the distance tables would hold; no
/// table of pairs is needed. Empty exactly when check_olap finds none.
std::vector<Overlap> find_overlaps(const FibreSystem& s);

/// The overlaps of the starting fibre: the fibre of helpars_mc built in
/// full (build_working_set) and find_overlaps on it. No random number is
/// drawn, and the conformation is cleared again (reset_conformation), so
/// that a run started afterwards is the run it would have been without the
/// check.
std::vector<Overlap> start_overlaps(FibreSystem& s);

/// "nucleosome 3 (centre) and base pair 455: 31.2 angstrom (contact 37.5)".
std::string describe(const Overlap& overlap);

}  // namespace mc
