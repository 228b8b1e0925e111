// Run tables and summaries: the base-pair parameter table (also the input
// of the structure library's local-parameter rebuild), helical-coordinate
// rows, move, energy, independence and volume-overlap tables, the parameter
// file, and two observables of the nucleosome arrangement.
//
// File writers create or replace their file under the output root and close
// it before returning; they throw mc::Error "<path>: cannot create file:
// <reason>" when it cannot be created (for instance a missing output
// sub-directory). Paths have no length limit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "mc/base/tables.hpp"

namespace mc {

/// Whether a parameter-table formatter also writes its table to
/// "output_dnaflex/output_coordinates_%.6d.dat" in the working directory
/// (the bare-chain program does).
enum class CoordinatesFile { skip, write };

/// Text-entry length of the parameter and helical-coordinate tables.
inline constexpr int kEntryLength = 100;

/// Watson-Crick complement of a base letter (A-T, C-G); 'N' for any other.
char complement_base(char base);

/// Fills the base-pair parameter table of a chain of `count` steps (count +
/// 1 base pairs) from dinucleotide step names: entry 0 "%d base-pairs \n",
/// entry 1 the column header, entry 2 base pair 0 with six zeros, entries 3
/// .. count + 1 base pairs 1 .. count - 1 with the parameters of the step
/// before them, entry count + 2 empty, entry count + 3 the last base pair.
/// A base pair's line is "%c-%c %lf %lf %lf %lf %lf %lf \n" with its base
/// (character 0 of its step name; the last pair character 1 of the last
/// name) and the complement. `entries` needs count + 4 slots; `helpars` is 6
/// x count. Throws mc::Error when count < 1, the table is too small or a
/// line does not fit its slot, and (with CoordinatesFile::write) when the
/// file cannot be created.
void output_str_di(CharTable& entries, int count, const CharTable& names,
                   const DoubleTable& helpars, int variation,
                   CoordinatesFile file = CoordinatesFile::skip);

/// As output_str_di, from tetranucleotide step names: the base of a pair is
/// character 1 of its step name, the last pair's character 2 of the last name.
void output_str_tetra(CharTable& entries, int count, const CharTable& names,
                      const DoubleTable& helpars, int variation,
                      CoordinatesFile file = CoordinatesFile::skip);

/// Formats row `row` of `helpars` (count steps) into a helical-coordinate
/// row: entries 0 .. count - 2 "%lf ", entry count - 1 "%lf", entry count
/// two line feeds. Written in entry order it is one line of values and an
/// empty line. `entries` needs count + 1 slots. Throws mc::Error when the
/// table is too small or a value does not fit its slot.
void write_hel_coord_in_table(CharTable& entries, int count, const DoubleTable& helpars, int row);

/// Entries of a table handed to a writer in order, a run of them at a time,
/// so that a table of any length is written without being held in memory.
template <class T>
class EntrySource {
  public:
    virtual ~EntrySource() = default;
    /// Calls `chunk` with consecutive runs of the entries, all of them in
    /// order. Throws mc::Error naming the file the entries come from when
    /// they cannot be read.
    virtual void each_chunk(const std::function<void(std::span<const T>)>& chunk) const = 0;
};

/// One row of the energy table: psi, accepted count, the four interaction
/// energies, the reduced elastic energy / 7 and the total, in eV.
using EnergyRow = std::array<double, 8>;

/// Settings of a fibre run as recorded in the move-table names and the
/// parameter file; the defaults are those of fibresim (it_mc is its number
/// of iterations).
struct RunSettings {
    int selection = 3;         ///< step-type model
    int it_mcsteps = 1;        ///< moves per mover call
    int it_prog = 1;           ///< number of variations
    std::int64_t it_mc = 0;    ///< Monte Carlo iterations
    int metr_on = 2;           ///< the mover's own test mode
    int do_sim_ann = 2;        ///< annealing setting (2: none)
    double tmax = 5000.0;      ///< start value of the annealing term
    double factor = 0.95;      ///< annealing factor per move
    double lj_cut_up = 200.0;  ///< angstrom
    double dh_cut_up = 200.0;  ///< angstrom
    int rnd_start = 2;         ///< start setting (2: initial parameters)
    int acc = 7;               ///< base pairs per reduced bead
    int acc_ph = 14;           ///< phosphates per reduced phosphate bead
    double e_lj = 0.0;
    double e_dh = 0.0;
};

/// The three move tables.
enum class MoveTable { every_move, overlap_free, accepted };

/// Writes one move table: "<root>/output_acc/acc_dna_mc_mcsteps_..." (every
/// move), "acc_vol_mcsteps_..." (overlap-free moves) or
/// "acc_wholemc_mcsteps_..." (accepted moves), the names ending in
/// "%d_mc_%d_metr_%d_simann_%d_%d.dat" with it_mcsteps, it_mc, metr_on,
/// do_sim_ann and it_prog. Content: one line of the first `count` entries,
/// each as "%d ", then a line feed; a negative count gives an empty file.
/// Throws mc::Error when count exceeds the table.
void write_acc_mc_moves_in_table(MoveTable kind, std::span<const int> moves, int count,
                                 const RunSettings& settings, const std::string& root);

/// The same move table of every entry of `moves`, however many.
void write_move_table(MoveTable kind, const EntrySource<int>& moves, const RunSettings& settings,
                      const std::string& root);

/// Energy table "<root>/output_velmora/energies_%.6d.dat": a header and one
/// line of eight "%.3lf" values per row (move index, accepted count, bead
/// Lennard-Jones, bead Debye-Hueckel, nucleosome Lennard-Jones, nucleosome
/// Debye-Hueckel, elastic energy / 7, total energy; eV). Rows need 8
/// columns. No rows: the header alone; a negative count: an empty file.
void write_energy_in_table(int count, int variation, const DoubleTable& rows,
                           const std::string& root);

/// The same energy table of every row of `rows`, however many.
void write_energy_table(int variation, const EntrySource<EnergyRow>& rows,
                        const std::string& root);

/// Independence table "<root>/output_velmora/independence_%.6d.dat": a
/// header and one line "%.3lf %.3lf %.5lf %.5lf %.5lf" per row (move index,
/// row number, total energy, sedimentation coefficient, radius of
/// gyration). Rows need 5 columns. Empty file for a negative count.
void write_indep_in_table(int count, int variation, const DoubleTable& rows,
                          const std::string& root);

/// Volume-overlap table "<root>/output_velmora/vol_olap_%.6d.dat": one line
/// "%d" per iteration with its overlap flag.
void write_vol_olap_in_table(int count, int variation, std::span<const int> flags,
                             const std::string& root);

/// Counters of a run recorded in the parameter file.
struct RunResult {
    double tot_en = 0.0;                ///< trial total energy of the last overlap-free trial, eV
    std::int64_t rate_denominator = 0;  ///< number of iterations
    std::int64_t overlap_free = 0;      ///< overlap-free moves
    std::int64_t accepted = 0;          ///< accepted moves
};

/// count / denominator as a floating-point division, 0 when the
/// denominator is 0 (a run without iterations has no rate).
double acceptance_rate(std::int64_t count, std::int64_t denominator);

/// Parameter file "<root>/output_velmora/pars_mcsteps_%d_mc_%d_metr_%d_simann_%d_tot_en_%.4f.dat":
/// the sequence path, the nucleosome positions, the settings, the total
/// energy and the two acceptance rates, one "key value " line each.
void write_pars_in_file(const std::string& sequence_path, std::span<const int> nucl_pos,
                        const RunSettings& settings, const RunResult& result,
                        const std::string& root);

/// Sedimentation coefficient (Svedberg) of `count` nucleosomes by Kirkwood's
/// estimate for identical spheres: 11.1 x (1 + (109.2 / count) x sum over
/// i < j of 1 / r_ij), r_ij = d_nucl[i][j] in angstrom. Throws mc::Error
/// when count < 1.
double calc_sed_coeff(int count, const DoubleTable& d_nucl);

/// Radius of gyration of the first `count` points (x, y, z in the first three
/// columns): the root of the mean squared distance from their centroid.
/// Throws mc::Error when count < 1.
double calc_rg(int count, const DoubleTable& points);

}  // namespace mc
