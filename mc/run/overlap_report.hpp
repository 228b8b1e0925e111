// A readable account of the steric overlaps of a fibre conformation: the
// same rules as the overlap test, with every offending pair named.
#pragma once

#include <string>
#include <vector>

#include "mc/base/tables.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"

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

/// Every overlap of an accepted conformation: reduced beads at least two
/// beads apart, a nucleosome and a reduced bead outside its own window, two
/// nucleosomes. The distances are those the distance tables would hold; no
/// table of pairs is needed. Empty exactly when check_olap finds none.
std::vector<Overlap> find_overlaps(const AcceptedConformation& c);

/// The overlaps of the fibre of `model` built from `parameters` (6 x
/// itot_mc) in a conformation of its own. No random number is drawn.
std::vector<Overlap> start_overlaps(const FibreModel& model, const DoubleTable& parameters);

/// "nucleosome 3 (centre) and base pair 455: 31.2 angstrom (contact 37.5)".
std::string describe(const Overlap& overlap);

}  // namespace mc
