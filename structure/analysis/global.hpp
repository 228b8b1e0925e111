// Global (TIRN) helical parameters of a double helix measured against its
// helix axis (the z axis after set_str), the classification of the helix by
// handedness, groove sense and phosphorus positions, and the turned
// structure written as PDB files.
//
// Side files, named by appending to the output base name: base + "tirn"
// (global parameters, read back by exact_TIRN), base + "all" (all atoms),
// base + "bp" (base atoms).
#pragma once

#include <cstdio>
#include <string>

#include "structure/analysis/breaks.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Overall helical values of TIRN_par (angstrom and degrees); a value that
/// is undefined (no step to average, a mean twist of 0) is not finite.
struct HelixRepeat {
    double mean_rise = 0.0;
    double mean_twist = 0.0;
    double pairs_per_turn = 0.0;
    double repeat = 0.0;
};

/// Global parameters of every pair (X-disp, Y-disp, inclination, tip) and
/// step (rise, twist) from the pair frames (columns 7-9 of the frame tables
/// of get_frame), printed with their means, deviations and the overall
/// helical repeat; the side file base + "tirn" holds them with the
/// base-pair parameters bp_par of VOLK_par. The mean rise and twist are
/// taken over the N - 1 steps, or over N - 2 when the mean twist is
/// negative and N is even. Undefined overall values print "--". A step that
/// `breaks` leaves out prints "--" and takes no part in the means (the side
/// file keeps it as measured). Returns the overall values.
HelixRepeat TIRN_par(const DMatrix& xa, const DMatrix& ya, const DMatrix& za, const DMatrix& org,
                     long num_bp, const CMatrix& bseq, const DMatrix& bp_par,
                     const std::string& base, std::FILE* out, const ChainBreaks& breaks = {});

/// Prints the phosphorus positions of every step in its mid-step frame
/// (phos of VOLK_par), with an A/B form mark per step when the mean twist
/// (degrees, from VOLK_par) is positive, and classifies the helix: bases
/// flipped over (N != |s| + 1), the groove sense from the direction sum s
/// of get_frame, the handedness from the sign of the mean twist, and for a
/// right-handed helix with s > 0 the A or B form from the mean Zp. A step
/// that `breaks` leaves out has no form ("--") and takes no part in the means.
void classify(const DMatrix& phos, long num_bp, const CMatrix& bseq, long s, std::FILE* out,
              double mean_twist, const ChainBreaks& breaks = {});

/// Writes the n atoms to base + "all" and the base atoms (base_list with
/// num_base entries) to base + "bp", both in PDB format (wrtpdb).
void wrt_hel_dat(long num, const CMatrix& names, const CVector& res_name, const CVector& chain,
                 const LVector& res_num, const DMatrix& xyz, const LVector& base_list,
                 long num_base, const std::string& base);

}  // namespace structure
