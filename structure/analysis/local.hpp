// Local (VOLK) parameters of a double helix: the base-pair parameters of
// every pair and the step parameters of every step from the frames of
// get_frame, the phosphorus atoms in the mid-step frames, the parameter side
// file that exact_VOLK reads back, and every step's atoms in its own mid-step
// frame as a multi-model PDB file.
//
// Side files are named by appending to the output base name directly: base
// + "volk" (parameters) and base + "mst" (steps).
#pragma once

#include <cstdio>
#include <string>

#include "structure/analysis/breaks.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Computes and writes the local parameters. Outputs, for the N pairs and
/// N - 1 steps: mst_frames (dmatrix(1, N-1, 1, 9): x axis 1-3, y 4-6, z 7-9),
/// mst_orig (dmatrix(1, N-1, 1, 3)), bp_par (dmatrix(1, N, 1, 6): shear,
/// stretch, stagger, buckle, propeller, opening), phos (dmatrix(1, N-1, 1,
/// 6): the strand-I and strand-II phosphorus of each step in its mid-step
/// frame, the strand-II one with y and z negated), mean_twist (degrees: the
/// mean over the steps, the twist of step 1 when N < 3), and step_par
/// (dmatrix(1, N-1, 1, 6): shift, slide, rise, tilt, roll, twist). Inputs:
/// the frame tables of get_frame, p_list with p_count atoms per strand (N,
/// or N - 1 without the 5'-terminal P atoms), bseq and the coordinates.
/// Writes both tables with their means and deviations to out and the
/// parameter file base + "volk" (stops through open_file when it can't be
/// written). A step that `breaks` leaves out prints "--" and takes no part
/// in the means or the mean twist, and its phos row is NaN; step_par and the
/// parameter file keep it as measured.
void VOLK_par(DMatrix& mst_frames, DMatrix& mst_orig, DMatrix& bp_par, DMatrix& phos,
              double& mean_twist, const DMatrix& xa, const DMatrix& ya, const DMatrix& za,
              const DMatrix& org, const LVector& p_list, long p_count, long num_bp,
              const CMatrix& bseq, const DMatrix& xyz, const std::string& base, std::FILE* out,
              DMatrix* step_par = nullptr, const ChainBreaks& breaks = {});

/// Writes base + "mst": for every step k one PDB model of the atoms of
/// strand-I residues k and k + 1 and of their strand-II partners, relative
/// to the step's mid-step origin and in its mid-step frame. Atom tables of
/// get_data (n atoms), the tables of VOLK_par. Stops through nrerror with
/// "Something wrong with naming in you PDB file!" when the atoms do not fall
/// into 2N residues.
void wrt_mst(const CMatrix& names, const CVector& res_name, const CVector& chain,
             const LVector& res_num, const DMatrix& xyz, const CMatrix& bseq, long num, long num_bp,
             const DMatrix& mst_frames, const DMatrix& mst_orig, const std::string& base);

}  // namespace structure
