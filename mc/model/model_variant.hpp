// The two variants of the elastic model that the programs use. The fibre
// programs read their tables under one set of names and keep quiet; the
// bare-chain program reads another set, traces its set-up on standard output
// and draws a random number on every Metropolis test. Routines that differ
// between the two take a variant; everything else is shared.
#pragma once

namespace mc {

/// When the Metropolis test draws its random number.
enum class MetropolisDraw {
    uphill_only,  ///< only for a move that raises the energy
    every_call,   ///< on every call, also when the move is accepted outright
};

struct ModelVariant {
    /// Tetranucleotide step-type table (256 entries), in the working directory.
    const char* tetra_table;
    /// Dinucleotide step-type table (16 entries).
    const char* di_table;
    /// Initial step parameters read by readini.
    const char* initial_parameters;
    /// Print the set-up trace lines of the bare-chain program.
    bool trace;
    MetropolisDraw metropolis_draw;
};

/// fibresim and fibresim_early.
inline constexpr ModelVariant fibre_model{
    "stif_qfm1_k_avg_miniorb.dat", "stif_qfm1_di_k_avg_miniorb.dat",
    "conf_fiber.dat", false, MetropolisDraw::uphill_only};

/// chainsim.
inline constexpr ModelVariant chain_model{
    "output_reordered.tab", "stif_qfm0_dimer.dat",
    "conf.dat", true, MetropolisDraw::every_call};

/// The sequence file of chainsim, in the working directory.
inline constexpr const char* chain_sequence_file = "my_seq_56mer.dat";

}  // namespace mc
