#include "mc/fibre/thermal_start.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/body_grid.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/fibre/fibre_system.hpp"

namespace mc {

namespace {

// One growth unit: its flexible steps [flex_begin, flex_end), which are the
// fibre steps from fibre_begin on, then (for a core unit) the core's 146
// steps up to fibre_end. It builds base pairs fibre_begin + 1 .. fibre_end;
// the last flexible step (the entry junction) builds the core's first.
struct Unit {
    int flex_begin, flex_end;
    int fibre_begin, fibre_end;
    int core;        // the core of the unit, -1 for the tail
    int first_bead;  // its reduced beads: first_bead .. end_bead - 1
    int end_bead;
};

class Growth {
public:
    Growth(const ThermalSteps& steps, const DoubleTable& eq_mc, const DoubleTable& helpars_nucl,
           std::span<const int> nucl_pos, int itot_mc, DoubleTable& helpars_mc)
        : steps_(steps), eq_(eq_mc), nucl_pos_(nucl_pos), helpars_(helpars_mc) {
        const int no_nucl = static_cast<int>(nucl_pos.size());
        const int len_all = itot_mc + kCoreSteps * no_nucl;
        const int red_bp_all = static_cast<int>(len_all / 7.0);
        for (int u = 0; u <= no_nucl; ++u) {
            Unit unit{};
            unit.flex_begin = u == 0 ? 0 : nucl_pos[u - 1] + u - 1;
            unit.flex_end = u < no_nucl ? nucl_pos[u] + u : itot_mc;
            unit.fibre_begin = fibre_step_of_flexible(nucl_pos, unit.flex_begin);
            unit.core = u < no_nucl ? u : -1;
            unit.fibre_end = u < no_nucl ? core_first_step(nucl_pos, u) + kCoreSteps : len_all;
            // Beads at base pairs fibre_begin + 1 .. fibre_end.
            unit.first_bead = unit.fibre_begin / kBeadStride + 1;
            unit.end_bead = std::min(unit.fibre_end / kBeadStride + 1, red_bp_all);
            units_.push_back(unit);
        }
        pos_.assign(3 * static_cast<std::size_t>(len_all), 0.0);
        orient_.assign(9 * static_cast<std::size_t>(len_all), 0.0);
        centre_.assign(3 * static_cast<std::size_t>(no_nucl), 0.0);

        // The core's steps never change.
        for (int k = 0; k < kCoreSteps; ++k) {
            step_rotations(step_angles(helpars_nucl[3][k], helpars_nucl[4][k], helpars_nucl[5][k]),
                           core_mid_[k], core_step_[k]);
            for (int j = 0; j < 3; ++j) core_shift_[k][j] = helpars_nucl[j][k];
        }

        // Base pair 0, at the origin, is bead 0.
        const double origin[3] = {0.0, 0.0, 0.0};
        if (red_bp_all > 0) beads_.insert(0, origin);
    }

    int units() const { return static_cast<int>(units_.size()); }

    // Draws unit u and keeps it when it is clear of everything built and of
    // itself. The core centre follows from the linker alone, so it is tested
    // before the core is walked.
    bool place(int u) {
        const Unit& unit = units_[u];
        for (int m = unit.flex_begin; m < unit.flex_end; ++m) steps_.draw(m, eq_, helpars_);
        walk_linker(unit);
        if (unit.core >= 0) {
            place_centre(unit.core);
            if (!place_core(unit.core)) return false;
            walk_core(unit);
        }
        for (int b = unit.first_bead; b < unit.end_bead; ++b) {
            if (!place_bead(b)) {
                for (int back = b - 1; back >= unit.first_bead; --back) remove_bead(back);
                if (unit.core >= 0) cores_.remove_last(unit.core, centre(unit.core));
                return false;
            }
        }
        return true;
    }

    // Takes a placed unit's bodies away again.
    void retract(int u) {
        const Unit& unit = units_[u];
        for (int b = unit.end_bead - 1; b >= unit.first_bead; --b) remove_bead(b);
        if (unit.core >= 0) cores_.remove_last(unit.core, centre(unit.core));
    }

private:
    // The base pairs of the unit's flexible steps, walked on from base pair
    // fibre_begin as the full chain build walks; then those of its core.
    void walk_linker(const Unit& unit) {
        double r[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
        double o[3] = {0.0, 0.0, 0.0};
        if (unit.fibre_begin > 0) {
            std::copy_n(&orient_[9 * (unit.fibre_begin - 1)], 9, r);
            std::copy_n(&pos_[3 * (unit.fibre_begin - 1)], 3, o);
        }
        int k = unit.fibre_begin;
        for (int m = unit.flex_begin; m < unit.flex_end; ++m, ++k) {
            double mid[9], step[9];
            step_rotations(step_angles(helpars_[3][m], helpars_[4][m], helpars_[5][m]), mid, step);
            const double d[3] = {helpars_[0][m], helpars_[1][m], helpars_[2][m]};
            advance(k, r, o, mid, step, d);
        }
    }

    void walk_core(const Unit& unit) {
        int k = core_first_step(nucl_pos_, unit.core);
        double r[9], o[3];
        std::copy_n(&orient_[9 * (k - 1)], 9, r);
        std::copy_n(&pos_[3 * (k - 1)], 3, o);
        for (int c = 0; c < kCoreSteps; ++c, ++k) {
            advance(k, r, o, core_mid_[c], core_step_[c], core_shift_[c]);
        }
    }

    void advance(int k, double* r, double* o, const double* mid, const double* step,
                 const double* d) {
        advance_frame(r, o, mid, step, d);
        std::copy_n(o, 3, &pos_[3 * k]);
        std::copy_n(r, 9, &orient_[9 * k]);
    }

    // The centre from the frame of the core's first base pair, as
    // nucl_positions places it.
    void place_centre(int core) {
        const int row = core_first_step(nucl_pos_, core) - 1;
        double turned[3];
        mat_vec_mult_n(turned, ConstFlatMatrix3{&orient_[9 * row]}, kNuclOffset.data(), 3);
        for (int j = 0; j < 3; ++j) centre(core)[j] = pos_[3 * row + j] + turned[j];
    }

    double* centre(int core) { return &centre_[3 * core]; }
    const double* bead_position(int b) const { return &pos_[3 * (kBeadStride * b - 1)]; }

    bool outside_window(int bead, int core) const {
        return !in_bead_window(kBeadStride * bead, core_start(nucl_pos_, core), kNuclBeadMargin);
    }

    // Each adds the body when it is clear and says whether it was.
    bool place_core(int core) {
        const double* p = centre(core);
        if (cores_.find_within(p, limits_.nucl, [](int) { return false; }) >= 0) return false;
        if (beads_.find_within(p, limits_.nucl_bead,
                               [&](int b) { return !outside_window(b, core); }) >= 0) {
            return false;
        }
        cores_.insert(core, p);
        return true;
    }

    bool place_bead(int b) {
        const double* p = bead_position(b);
        if (beads_.find_within(p, limits_.bead,
                               [b](int other) { return std::abs(other - b) < 2; }) >= 0) {
            return false;
        }
        if (cores_.find_within(p, limits_.nucl_bead,
                               [&](int c) { return !outside_window(b, c); }) >= 0) {
            return false;
        }
        beads_.insert(b, p);
        return true;
    }

    void remove_bead(int b) { beads_.remove_last(b, bead_position(b)); }

    const ThermalSteps& steps_;
    const DoubleTable& eq_;
    std::span<const int> nucl_pos_;
    DoubleTable& helpars_;
    const OverlapThresholds limits_{};
    std::vector<Unit> units_;
    std::vector<double> pos_, orient_, centre_;
    double core_mid_[kCoreSteps][9]{};
    double core_step_[kCoreSteps][9]{};
    double core_shift_[kCoreSteps][3]{};
    // Cell edges: the largest contact distance each kind of body is tested at.
    BodyGrid beads_{std::max(limits_.bead, limits_.nucl_bead)};
    BodyGrid cores_{std::max(limits_.nucl, limits_.nucl_bead)};
};

}  // namespace

std::string describe_growth_unit(std::span<const int> nucl_pos, int unit) {
    if (unit >= static_cast<int>(nucl_pos.size())) return "the linker after the last nucleosome";
    return format_text("nucleosome %d (linker position %d) with the linker before it", unit,
                       nucl_pos[unit]);
}

ThermalStartOutcome grow_thermal_start(const ThermalSteps& steps, const DoubleTable& eq_mc,
                                       const DoubleTable& helpars_nucl,
                                       std::span<const int> nucl_pos, int itot_mc,
                                       DoubleTable& helpars_mc, const ThermalStartLimits& limits) {
    if (limits.draws_per_try < 1 || limits.tries_per_unit < 1 || limits.deeper_every < 1) {
        throw Error("grow_thermal_start: the effort limits must be at least 1");
    }
    if (steps.steps() < itot_mc || eq_mc.rows() < kStepParams || eq_mc.cols() < itot_mc ||
        helpars_mc.rows() < kStepParams || helpars_mc.cols() < itot_mc ||
        helpars_nucl.rows() < kStepParams || helpars_nucl.cols() < kCoreSteps) {
        throw Error("grow_thermal_start: a table holds fewer steps than the fibre");
    }

    Growth growth(steps, eq_mc, helpars_nucl, nucl_pos, itot_mc, helpars_mc);
    ThermalStartOutcome outcome;
    std::vector<int> tries(growth.units(), 0);
    int u = 0;
    int failed_in_a_row = 0;
    while (u < growth.units()) {
        ++outcome.draws;
        if (growth.place(u)) {
            ++u;
            failed_in_a_row = 0;
            continue;
        }
        if (++failed_in_a_row < limits.draws_per_try) continue;
        failed_in_a_row = 0;
        // Unit u has used up its draws: step back one unit. Every
        // deeper_every-th time, the unit stepped back to counts as used up
        // too, and the growth steps back from it as well.
        for (;;) {
            if (++tries[u] >= limits.tries_per_unit) {
                outcome.failed_unit = u;
                return outcome;
            }
            if (u == 0) break;
            growth.retract(--u);
            ++outcome.step_backs;
            if (tries[u + 1] % limits.deeper_every != 0) break;
        }
    }
    outcome.placed = true;
    return outcome;
}

}  // namespace mc
