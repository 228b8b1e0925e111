// Base-pair geometry of the structure rebuild: the data root, the placement
// of one base of a pair from six base-pair parameters (bpfunc), the frame of
// a base pair relative to the preceding one from six step parameters
// (stepfunc), one base pair assembled from the standard base files (set_bp),
// base-pair parameters for a sequence (set_bppar), and rotations about an
// arbitrary axis.
//
// Base-pair parameters: shear, stretch, stagger (angstrom), buckle,
// propeller, opening (degrees), indices 1..6. Step parameters: shift, slide,
// rise (angstrom), tilt, roll, twist (degrees). A rotation is a 3 x 3 matrix
// whose columns are the frame's axes in the parent frame; a point with local
// coordinates p lies at o + R p.
//
// Base-pair reference frame: origin at the midpoint of the reference atoms
// ("C8 " of a purine, "C6 " of a pyrimidine; a base is a purine when exactly
// one atom is named "N9 "), y from the strand-II to the strand-I reference
// atom, z the least-squares normal of the base atoms of both bases made
// orthogonal to y, x = y x z.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// The structure data root: the directory named by the environment variable
/// VELMORA when it is set (and not empty), otherwise default_velmora_root().
std::string velmora_root();

/// The structure folder of the model data directory (mc::data_directory():
/// --data, CHROMATIN_MC_DATA or the installed data).
std::string default_velmora_root();

/// The files below the root that every all-atom rebuild reads: the flat
/// base-pair parameters and the four standard bases.
inline constexpr const char* kStructureDataFiles[] = {
    "/BaseGeo/BPflat.dat",  "/BaseGeo/NDB96_A.pdb", "/BaseGeo/NDB96_C.pdb",
    "/BaseGeo/NDB96_G.pdb", "/BaseGeo/NDB96_T.pdb"};

/// Empty when velmora_root() holds the structure data; otherwise one line
/// saying which file is missing and what VELMORA should point at. Programs
/// call it before their first question or output.
std::string structure_data_problem();

/// velmora_root() followed directly by sub_path (e.g. "/BaseGeo/BPflat.dat").
std::string velmora_path(const std::string& sub_path);

/// Placement of the strand-I base relative to the strand-II base: rotation r
/// and origin o[1..3] from the base-pair parameters bp[1..6].
void bpfunc(DMatrix& r, DRef o, DCRef bp);

/// Frame of a base pair relative to the preceding one: rotation t, mid-step
/// rotation tm and displacement d[1..3] (in the preceding frame) from the
/// step parameters step[1..6].
void stepfunc(DMatrix& t, DMatrix& tm, DRef d, DCRef step);

/// True for the atoms that define a base plane: not a hydrogen (name starts
/// with H), not a sugar atom (third character '), not a phosphate atom (name
/// starts with P or third character is P).
bool is_base_atom(const char* name);

/// Reference frame of the base pair formed by two bases already placed
/// (strand I: num1 atoms, strand II: num2 atoms): origin[1..3] and the
/// rotation axes (columns x, y, z). `label` names the bases in messages; a
/// base without its reference atom stops through nrerror.
void bp_frame(DRef origin, DMatrix& axes, long num1, const CMatrix& names1, const DMatrix& xyz1,
              long num2, const CMatrix& names2, const DMatrix& xyz2, const std::string& label);

/// The atoms of one standard base file as set_bp reads them.
struct StandardBase {
    long num = 0;      ///< number of atoms (at most 100)
    CMatrix names;     ///< cmatrix(1, 100, 0, 3)
    DMatrix xyz;       ///< dmatrix(1, 100, 1, 3), angstrom
    std::string path;  ///< the file, for messages
};

/// Reads the standard base file at path (at most 100 atoms, else nrerror).
StandardBase read_standard_base(const std::string& path);

/// What the six base-pair parameters of a rebuild are counted from.
enum class PairConvention {
    /// Zero is the standard pair of the base files: the strand-I base is
    /// moved by bpfunc in the building frame of the standard pair (regular
    /// forms, sequence models and BPflat.dat).
    kIdealPair,
    /// The parameters are those the analysis measures: the ring frame of
    /// the strand-I base (base_frames.hpp) is placed by bpfunc relative to
    /// the ring frame of the strand-II base, so that analysing the model
    /// gives the parameters back (the exact files of an analysis).
    kRingFrames,
};

/// set_bp from two standard bases already read (strand I, strand II): the
/// same placement and frame fit, so that a builder can read each base file
/// once and use it for every pair; `convention` says what bppar counts from.
void set_bp(long& num1, long& num2, CMatrix& name1, CMatrix& name2, DMatrix& xyz1, DMatrix& xyz2,
            const StandardBase& base1, const StandardBase& base2, DCRef bppar, long xdir,
            PairConvention convention = PairConvention::kIdealPair);

/// Builds one base pair in its own reference frame from the standard base
/// files prefix + letter + ".pdb" (bp: the strand-I letter, then the
/// strand-II letter). Outputs: atom counts, names (cmatrix(1, 100, 0, 3) is
/// enough) and coordinates (dmatrix(1, 100, 1, 3)) of each base, in file
/// order; outputs with fewer than 100 rows are replaced by 100-row tables.
/// bppar[1..6] places strand I on strand II; xdir is the selector of
/// get_xdir (0). A base file with more than 100 atoms or without its
/// reference atom, and another selector, stop through nrerror.
void set_bp(long& num1, long& num2, CMatrix& name1, CMatrix& name2, DMatrix& xyz1, DMatrix& xyz2,
            const std::string& bp, DCRef bppar, long xdir, const std::string& prefix);

/// Fills rows 1..num_bp of bppar with the A-T, T-A, G-C or C-G parameters
/// of "/BaseGeo/BPflat.dat" below the data root, by the strand-I letter of
/// each pair (A, T, G; every other letter C-G). Stops through nrerror with
/// "The first bp should be A-T!" or "The second bp should be G-C!", or when
/// six numbers don't follow a pair name.
void set_bppar(DMatrix& bppar, long num_bp, const CMatrix& strands);

/// r = the right-handed rotation by angle degrees about axis[1..3]; the
/// identity for an axis shorter than 1e-7.
void arbrot(DMatrix& r, DCRef axis, double angle);

/// r = the rotation that carries the direction of v[1..3] onto +z; the
/// identity for a vector shorter than 1e-7.
void alignz(DMatrix& r, DCRef v);

/// Hands an assembled model to the writers: copies xyz_in[1..num] to xyz_out.
/// The base-pair origins and their count are not used.
void align_helix(DMatrix& xyz_out, const DMatrix& xyz_in, long num, const DMatrix& origins,
                 long num_bp);

/// The orientation selector for set_bp: 0 for every mean twist (degrees).
long get_xdir(double mean_twist);

}  // namespace structure
