// Interaction costs on a 12-nucleosome fibre of 2104 steps built from the
// bundled core: one overlap test (base-pair refresh, nucleosome and bead
// distances, the test itself) and one energy evaluation (phosphate distances
// and the four Lennard-Jones and Debye-Hueckel sums), as a cycle of the
// fibre program runs them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/interactions.hpp"

namespace {

// The constants of the fibre model.
const mc::FibreConstants kModel{};

constexpr int kCores = 12;
constexpr int kLinkerSteps = 340;
constexpr int kLinkerSpacing = 27;  // linker base pairs between cores

// The fibre and every table the cycle uses, sized as the fibre program sizes them.
struct Fibre {
    // Each stage reads what the one before it filled: step parameters, then base-pair frames, then
    // nucleosome centres and phosphates. The distance tables are left to overlap_test() and
    // energy().
    Fibre() {
        // The core data files are read from the working directory.
        const auto previous = std::filesystem::current_path();
        // read_nucl takes no path, so the working directory of the whole process is switched for
        // the call and then put back for the code that follows.
        std::filesystem::current_path(MC_DATA_DIR);
        mc::read_nucl(helpars_nucl, names_nucl);
        std::filesystem::current_path(previous);

        // Linkers in ideal B form, cores at p_i = 20 + 27 i.
        for (int i = 0; i < kCores; ++i) nucl_pos.push_back(20 + kLinkerSpacing * i);
        const double b_dna[6] = {0.0, 0.0, 3.38, 0.0, 0.0, 34.3};
        for (int p = 0; p < 6; ++p) {
            for (int m = 0; m < itot_mc; ++m) helpars_mc[p][m] = b_dna[p];
        }
        // Merges the 352 columns of helpars_mc with 146 columns for each of the 12 cores into the
        // 2104 columns of helpars_all, which build_chain then turns into positions and frames.
        mc::cmb_link_nucl(helpars_mc, helpars_nucl, helpars_all, names_mc, names_nucl, names_all,
                          nucl_pos, L, 0);
        mc::build_chain(L, 3, helpars_all, bp_pos, bp_orient, rot_mid, rot_step);
        mc::nucl_positions(nucl_centre, bp_orient, bp_pos, kModel.nucl_offset, nucl_pos);

        // Phosphates and their charges on the refreshed origins.
        mc::refresh_bp_pos0(L + 1, bp_pos0, bp_pos);
        mc::ph_pos(L + 1, ph_mid, bp_pos0, bp_orient, kModel.phosphate_radius, ph_xyz);
        // Two bounds for each core and two more, 26 in all. They are doubled because every base
        // pair carries two phosphates: a bound at 20 along the DNA becomes 40 in the phosphate
        // table.
        std::vector<int> bounds(2 * kCores + 2);
        mc::index_nucl_dna(bounds, nucl_pos, L);
        for (int& b : bounds) b *= 2;
        mc::charges_ph(ph_charge, bounds, -1.0, -1.0);
    }

    // Returns true when bodies overlap. nucl_dist has to run first, since check_olap reads the
    // nucleosome distances it leaves in d_nucl and d_nucl_bead. The bead distances left in d_bead
    // serve energy() later.
    bool overlap_test() {
        mc::nucl_dist(L + 1, kCores, 0, 7, bp_pos0, 10.0, nucl_centre, nucl_pos, bp_pos, d_nucl,
                      d_nucl_bead, d_nucl_fl, fl_pos);
        return mc::check_olap(L + 1, 0, 7, bp_pos0, bp_pos, kModel.overlap, d_bead,
                              d_bp_fl, fl_pos, kCores, d_nucl, d_nucl_bead, d_nucl_fl, red_bp_all);
    }

    // Needs an earlier overlap_test() on the same fibre: the Lennard-Jones sums read d_nucl,
    // d_nucl_bead and d_bead, which are not computed here. Only the phosphate distances are
    // renewed.
    double energy() {
        // Must precede both Debye-Hueckel sums, which take the distances and partner tables from
        // it. The stride of 14 phosphates spans the same 7 base pairs as a bead.
        mc::dist_ph_MIN(L + 1, 0, 14, ph_xyz, d_ph, 20.0, d_ph_fl, fl_pos, kCores, nucl_pos,
                        d_nucl_ph, nucl_centre, ph_partner, nucl_ph_partner, red_ph);
        const double e_nucl_lj =
            mc::calc_lj_nucl(red_bp_all, kCores, d_nucl, d_nucl_bead, d_nucl_fl, 0, e_nucl_lj_t,
                             e_nucl_bead, e_nucl_fl, kModel.nucl_lj(), nucl_counts);
        const double e_nucl_dh =
            mc::calc_dh_nucl_MIN(kCores, d_nucl, d_nucl_ph, nucl_ph_partner, red_ph, d_nucl_fl, 0,
                                 nucl_charge, ph_charge, fl_charge, e_nucl_dh_t, e_nucl_ph,
                                 e_nucl_fl, kModel.nucl_dh(), nucl_dh_counts);
        const double e_lj =
            mc::calc_lj(d_bead, e_bead, red_bp_all, d_bp_fl, e_bp_fl, 0, 7, kModel.bead_lj(), bead_counts);
        const double e_dh = mc::calc_dh_MIN(d_ph, ph_partner, red_ph, 14, ph_charge, d_ph_fl, 0,
                                            fl_charge, e_ph, e_ph_fl, kModel.phosphate_dh(), ph_counts);
        // Returning the sum of all four terms lets the caller's DoNotOptimize keep each of them
        // alive.
        return e_nucl_lj + e_nucl_dh + e_lj + e_dh;
    }

    const int itot_mc = kLinkerSteps + kCores;
    // 340 + 12 gives 352 flexible steps, and 146 steps for each of 12 cores add 1752: L = 2104.
    // These sizes are declared first because the table initialisers below use them.
    const int L = itot_mc + 146 * kCores;
    // Truncated to whole beads: 2104 / 7 = 300.57 gives 300, so the last 4 steps fill no bead of
    // their own.
    const int red_bp_all = static_cast<int>(L / 7.0);
    // 4208 / 14 = 300.57 also gives 300, one phosphate group for each bead.
    const int red_ph = static_cast<int>(2 * L / 14.0);
    std::vector<int> nucl_pos;
    mc::DoubleTable helpars_nucl = mc::dbl_aloc2d(6, 146);
    mc::CharTable names_nucl = mc::char_aloc2d(147, 10);
    mc::DoubleTable helpars_mc = mc::dbl_aloc2d(6, itot_mc);
    mc::CharTable names_mc = mc::char_aloc2d(itot_mc, 10);
    mc::DoubleTable helpars_all = mc::dbl_aloc2d(6, L);
    mc::CharTable names_all = mc::char_aloc2d(L, 10);
    mc::DoubleTable bp_pos = mc::dbl_aloc2d(L, 3);
    mc::DoubleTable3 bp_orient = mc::dbl_aloc3d(L, 3, 3);
    mc::DoubleTable3 rot_mid = mc::dbl_aloc3d(L, 3, 3);
    mc::DoubleTable3 rot_step = mc::dbl_aloc3d(L, 3, 3);
    mc::DoubleTable nucl_centre = mc::dbl_aloc2d(kCores, 3);
    // One row more than bp_pos, for the first base pair of the chain; L steps join L + 1 base
    // pairs.
    mc::DoubleTable bp_pos0 = mc::dbl_aloc2d(L + 1, 6);
    mc::DoubleTable ph_mid = mc::dbl_aloc2d(L + 1, 6);
    mc::DoubleTable ph_xyz = mc::dbl_aloc2d(2 * L + 2, 6);
    std::vector<double> ph_charge = std::vector<double>(2 * L);
    std::vector<double> nucl_charge = std::vector<double>(kCores, 6.0);
    std::vector<double> fl_charge;
    // No rows: this fibre has no such bodies. The tables sized by them below therefore have zero
    // columns, and the calls pass a count of 0.
    mc::DoubleTable fl_pos = mc::dbl_aloc2d(0, 6);
    // Distance and pair-energy tables.
    mc::DoubleTable d_bead = mc::dbl_aloc2d(red_bp_all, red_bp_all), e_bead = d_bead;
    mc::DoubleTable d_bp_fl = mc::dbl_aloc2d(L + 1, 0), e_bp_fl = d_bp_fl;
    // Each energy table is initialised from the distance table declared just before it and so
    // takes its shape; the distance table has to come first.
    mc::DoubleTable d_nucl = mc::dbl_aloc2d(kCores, kCores), e_nucl_lj_t = d_nucl,
                    e_nucl_dh_t = d_nucl;
    mc::DoubleTable d_nucl_bead = mc::dbl_aloc2d(kCores, red_bp_all), e_nucl_bead = d_nucl_bead;
    mc::DoubleTable d_nucl_fl = mc::dbl_aloc2d(kCores, 0), e_nucl_fl = d_nucl_fl;
    // 600 by 600 distances, two rows and two columns for each phosphate group, whereas ph_partner
    // holds a single entry for each pair of groups, 300 by 300.
    mc::DoubleTable d_ph = mc::dbl_aloc2d(2 * red_ph, 2 * red_ph), e_ph = d_ph;
    mc::DoubleTable d_ph_fl = mc::dbl_aloc2d(red_ph, 0), e_ph_fl = d_ph_fl;
    mc::DoubleTable d_nucl_ph = mc::dbl_aloc2d(kCores, 2 * red_ph), e_nucl_ph = d_nucl_ph;
    mc::IntTable ph_partner = mc::int_aloc2d(red_ph, red_ph);
    mc::IntTable nucl_ph_partner = mc::int_aloc2d(kCores, 2 * red_ph);
    mc::PairCounts bead_counts, ph_counts;
    mc::NuclPairCounts nucl_counts, nucl_dh_counts;
};

void BM_OverlapTest(benchmark::State& state) {
    Fibre f;
    // This call comes before the timed loop. After SkipWithError the loop body does not run, so no
    // return is needed.
    if (f.overlap_test()) state.SkipWithError("the benchmark fibre overlaps");
    // The test moves nothing, so every iteration measures the same conformation.
    for (auto _ : state) benchmark::DoNotOptimize(f.overlap_test());
    state.counters["beads"] = f.red_bp_all;
}
BENCHMARK(BM_OverlapTest);

void BM_EnergyEvaluation(benchmark::State& state) {
    Fibre f;
    // More than a check: it fills the distance tables that energy() reads, so it cannot be dropped
    // from here.
    if (f.overlap_test()) state.SkipWithError("the benchmark fibre overlaps");
    for (auto _ : state) benchmark::DoNotOptimize(f.energy());
    // The counts are read after the loop because the energy sums fill them; they are those of one
    // evaluation, the fibre being fixed.
    state.counters["bead_pairs"] = f.bead_counts.dna;
    state.counters["phosphate_pairs"] = f.ph_counts.dna;
    state.counters["nucl_dna_pairs"] = f.nucl_counts.dna + f.nucl_dh_counts.dna;
}
BENCHMARK(BM_EnergyEvaluation);

// The phosphate distances alone, the part of the evaluation before the sums.
void BM_PhosphateDistances(benchmark::State& state) {
    Fibre f;
    // No overlap_test() is needed first: the phosphate positions and nucleosome centres used here
    // are already set by the constructor.
    for (auto _ : state) {
        mc::dist_ph_MIN(f.L + 1, 0, 14, f.ph_xyz, f.d_ph, 20.0, f.d_ph_fl, f.fl_pos, kCores,
                        f.nucl_pos, f.d_nucl_ph, f.nucl_centre, f.ph_partner, f.nucl_ph_partner,
                        f.red_ph);
        benchmark::DoNotOptimize(f.d_ph.data());
    }
}
BENCHMARK(BM_PhosphateDistances);

}  // namespace

BENCHMARK_MAIN();
