// Assembly of rebuilt double-helix models shared by the local-parameter
// (VOLK) and global-parameter (TIRN) builders: the frame of every base pair,
// the all-atom model placed from the standard base files, and the block
// model placed from a block geometry file.
//
// A frame is an origin o (angstrom) and a rotation R whose columns are the
// pair's x, y, z axes in the building frame; a point with local coordinates p
// lies at o + R p. Atom lists are transformed as rows: p' = p R' + o, each
// element summed in ascending order as mul_dmatrix sums it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "structure/geometry/geometry.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Origins and rotations of base pairs 1..num.
struct HelixFrames {
    long num = 0;
    DMatrix origins;                 ///< dmatrix(1, num, 1, 3), angstrom
    std::vector<DMatrix> rotations;  ///< rotations[k - 1] is the 3 x 3 frame of pair k
};

/// Frames by step chaining: R0 = identity, o0 = 0; for k = 1..num with
/// (T, Tm, d) = stepfunc(step_par[k]): o_k = o_(k-1) + R_(k-1) d (as the row
/// vector d times R_(k-1)'), R_k = R_(k-1) T. Step parameters: shift, slide,
/// rise (angstrom), tilt, roll, twist (degrees) in columns 1..6.
HelixFrames local_frames(long num, const DMatrix& step_par);

/// Frames about a straight helix axis (z) from global parameters X-disp,
/// Y-disp, rise (angstrom), inclination, tip, twist (degrees) in columns
/// 1..6: Z and W sum the rises and twists, o_k = Rz(W) (X-disp, Y-disp, Z),
/// R_k = B Rz(W) with B the rotation by sqrt(incl^2 + tip^2) about
/// incl x_W + tip y_W (x_W, y_W the first two columns of Rz(W)).
HelixFrames global_frames(long num, const DMatrix& glb_par);

/// The standard base files of one set (prefix + letter + ".pdb"), each read
/// at most once, when a pair first needs it.
class StandardBaseSet {
  public:
    explicit StandardBaseSet(std::string prefix) : prefix_(std::move(prefix)) {}
    /// The base of an upper-case letter A..Z; another character (which would
    /// change the file name) stops through nrerror naming the pair.
    const StandardBase& base(char letter, long pair);

  private:
    std::string prefix_;
    std::array<std::optional<StandardBase>, 26> bases_;
};

/// Writes the all-atom model of pairs 1..num to outpath (PDB): pair k is
/// set_bp of the strand letters (strands row 1 and 2, character k - 1) and
/// base-pair row k, placed in frame k. Strand I is chain A numbered 1..num,
/// strand II chain B listed from pair num down to pair 1 and numbered num +
/// 1..2 num. More than 5,000,000 atoms per strand stop through nrerror.
/// `convention` says what the base-pair parameters count from.
void write_atomic_model(long num, const CMatrix& strands, const DMatrix& bppar,
                        const HelixFrames& frames, long xdir, const std::string& prefix,
                        const std::string& outpath,
                        PairConvention convention = PairConvention::kIdealPair);

/// Asks for the block geometry file ("\nGeometry data file name for the
/// block (Dft BLOCK.alc): ", below the data root's "/BaseGeo/"), places one
/// block per pair in its frame and writes the ALCHEMY model to outpath; the
/// bonds of pair k are the file's bonds raised by (k - 1) x its atom count.
/// A block of more than 100 atoms, a bond to an atom outside it, and a model
/// of more than 5,000,000 atoms or bonds stop through nrerror.
void write_block_model(const HelixFrames& frames, const std::string& outpath);

}  // namespace structure
