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
#include "mc/fibre/screening_walk.hpp"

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
    int linker_beads;  // how many of them its flexible steps place
};

// Where a placement stands: the frame of one base pair (flat orientation r,
// origin o).
struct Frame {
    double r[9];
    double o[3];
};

// p = f.o + f.r x, the point x of a frame's own coordinates.
void place_point(const Frame& f, const double* x, double* p) {
    mat_vec_mult_n(p, ConstFlatMatrix3{f.r}, x, 3);
    for (int j = 0; j < 3; ++j) p[j] += f.o[j];
}

// The frame `rel`, given in the coordinates of frame `f`.
Frame compose(const Frame& f, const Frame& rel) {
    Frame out;
    mat_mult3(out.r, f.r, rel.r);
    place_point(f, rel.o, out.o);
    return out;
}

enum class Placement { placed, overlaps, screened_out, blocks_next };

class Growth {
public:
    Growth(const FibreConstants& constants, const ThermalSteps& steps, const DoubleTable& eq_mc,
           const DoubleTable& helpars_nucl, std::span<const int> nucl_pos, int itot_mc,
           DoubleTable& helpars_mc, int lookahead, bool screen)
        : c_(constants), stride_(constants.bead_stride), limits_(constants.overlap), steps_(steps),
          eq_(eq_mc), nucl_pos_(nucl_pos), helpars_(helpars_mc), lookahead_(lookahead),
          screen_(screen) {
        const int no_nucl = static_cast<int>(nucl_pos.size());
        const int len_all = itot_mc + kCoreSteps * no_nucl;
        const int red_bp_all = static_cast<int>(len_all / static_cast<double>(stride_));
        int linker_beads_max = 0;
        for (int u = 0; u <= no_nucl; ++u) {
            Unit unit{};
            unit.flex_begin = u == 0 ? 0 : nucl_pos[u - 1] + u - 1;
            unit.flex_end = u < no_nucl ? nucl_pos[u] + u : itot_mc;
            unit.fibre_begin = fibre_step_of_flexible(nucl_pos, unit.flex_begin);
            unit.core = u < no_nucl ? u : -1;
            unit.fibre_end = u < no_nucl ? core_first_step(nucl_pos, u) + kCoreSteps : len_all;
            // Beads at base pairs fibre_begin + 1 .. fibre_end.
            unit.first_bead = unit.fibre_begin / stride_ + 1;
            unit.end_bead = std::min(unit.fibre_end / stride_ + 1, red_bp_all);
            const int linker_end = unit.core >= 0 ? core_first_step(nucl_pos, u) : len_all;
            unit.linker_beads = 0;
            for (int b = unit.first_bead; b < unit.end_bead; ++b) {
                unit.linker_beads += stride_ * b - 1 < linker_end;
            }
            units_.push_back(unit);
            linker_beads_max = std::max(linker_beads_max, unit.linker_beads);
        }
        screened_beads_.assign(3 * static_cast<std::size_t>(linker_beads_max), 0.0);
        pos_.assign(3 * static_cast<std::size_t>(len_all), 0.0);
        orient_.assign(9 * static_cast<std::size_t>(len_all), 0.0);
        centre_.assign(3 * static_cast<std::size_t>(no_nucl), 0.0);

        // The core's steps never change, nor do its base pairs in the frame
        // of the base pair before it.
        Frame walk{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
        for (int k = 0; k < kCoreSteps; ++k) {
            step_rotations(step_angles(helpars_nucl[3][k], helpars_nucl[4][k], helpars_nucl[5][k]),
                           core_mid_[k], core_step_[k]);
            for (int j = 0; j < 3; ++j) core_shift_[k][j] = helpars_nucl[j][k];
            advance_frame(walk.r, walk.o, core_mid_[k], core_step_[k], core_shift_[k]);
            std::copy_n(walk.o, 3, core_bp_[k]);
        }
        samples_.resize(units_.size());

        // Base pair 0, at the origin, is bead 0.
        const double origin[3] = {0.0, 0.0, 0.0};
        if (red_bp_all > 0) beads_.insert(0, origin);
    }

    int units() const { return static_cast<int>(units_.size()); }

    // Draws unit u and keeps it when it is clear of everything built and of
    // itself and leaves room for the next core. The core centre follows from
    // the linker alone, so it is tested before the core is walked.
    Placement place(int u) {
        const Unit& unit = units_[u];
        steps_.draw(unit.flex_begin, unit.flex_end, eq_, helpars_);
        if (screen_ && surely_overlaps(unit)) return Placement::screened_out;
        walk_linker(unit);
        if (unit.core >= 0) {
            place_centre(unit.core);
            if (!place_core(unit.core)) return Placement::overlaps;
            walk_core(unit);
        }
        for (int b = unit.first_bead; b < unit.end_bead; ++b) {
            if (!place_bead(b)) {
                for (int back = b - 1; back >= unit.first_bead; --back) remove_bead(back);
                if (unit.core >= 0) cores_.remove_last(unit.core, centre(unit.core));
                return Placement::overlaps;
            }
        }
        if (u + 1 < units() && units_[u + 1].core >= 0 && lookahead_ > 0 &&
            !next_core_has_room(u + 1)) {
            retract(u);
            return Placement::blocks_next;
        }
        return Placement::placed;
    }

    // Takes a placed unit's bodies away again.
    void retract(int u) {
        const Unit& unit = units_[u];
        for (int b = unit.end_bead - 1; b >= unit.first_bead; --b) remove_bead(b);
        if (unit.core >= 0) cores_.remove_last(unit.core, centre(unit.core));
    }

private:
    // The screen. Most draws overlap, mostly at the new core's centre; the
    // screening walk finds the centre and the unit's beads for less than the
    // exact walk costs, and a body that it places more than kScreeningMargin
    // inside a contact distance of a body built is a contact of the exact
    // walk too (the two walks differ by far less). So a draw the screen
    // finds overlapping is one that the exact tests reject; every other draw
    // (the draws kept among them) is walked and tested exactly. The screen
    // decides nothing else and draws nothing, so the growth is the same with
    // and without it.
    bool surely_overlaps(const Unit& unit) {
        Frame f{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
        if (unit.fibre_begin > 0) {
            std::copy_n(&orient_[9 * (unit.fibre_begin - 1)], 9, f.r);
            std::copy_n(&pos_[3 * (unit.fibre_begin - 1)], 3, f.o);
        }
        if (!walk_flexible(unit, f, screened_beads_.data(), false)) return false;
        if (unit.core >= 0) {
            double p[3];
            place_point(f, c_.nucl_offset.data(), p);
            if (!core_clear(unit.core, p, kScreeningMargin)) return true;
        }
        for (int n = 0; n < unit.linker_beads; ++n) {
            if (!bead_clear(unit.first_bead + n, &screened_beads_[3 * n], kScreeningMargin)) {
                return true;
            }
        }
        if (unit.core < 0) return false;
        const int first_core_step = core_first_step(nucl_pos_, unit.core);
        for (int b = unit.first_bead + unit.linker_beads; b < unit.end_bead; ++b) {
            double p[3];
            place_point(f, core_bp_[stride_ * b - 1 - first_core_step], p);
            if (!bead_clear(b, p, kScreeningMargin)) return true;
        }
        return false;
    }

    // Walks the unit's flexible steps on from frame f by the screening walk
    // and writes the positions of its linker beads to beads (3 each). A step
    // that the screening walk declines ends the walk with false, or is walked
    // exactly when `exact_where_declined`.
    bool walk_flexible(const Unit& unit, Frame& f, double* beads, bool exact_where_declined) {
        ScreeningFrame s = screening_frame(f.r, f.o);
        int k = unit.fibre_begin;
        int bead = 0;
        for (int m = unit.flex_begin; m < unit.flex_end; ++m, ++k) {
            if (!screening_step(s, helpars_[0][m], helpars_[1][m], helpars_[2][m],
                                helpars_[3][m], helpars_[4][m], helpars_[5][m])) {
                if (!exact_where_declined) return false;
                double mid[9], step[9];
                step_rotations(step_angles(helpars_[3][m], helpars_[4][m], helpars_[5][m]), mid,
                               step);
                const double d[3] = {helpars_[0][m], helpars_[1][m], helpars_[2][m]};
                screening_rotation(s, f.r);
                advance_frame(f.r, s.o, mid, step, d);
                s = screening_frame(f.r, s.o);
            }
            // Base pair k + 1 is bead (k + 1) / 7 when 7 divides k + 1.
            if ((k + 1) % stride_ == 0 && bead < unit.linker_beads &&
                (k + 1) / stride_ >= unit.first_bead) {
                std::copy_n(s.o, 3, beads + 3 * bead++);
            }
        }
        screening_rotation(s, f.r);
        std::copy_n(s.o, 3, f.o);
        return true;
    }

    // The look-ahead. A placement that the next unit cannot follow is a dead
    // end that would cost the next unit all its draws. So the growth keeps a
    // placement only when some of `lookahead_` sample geometries of the next
    // unit, drawn once from the same thermal distribution, are clear on it:
    // each sample holds the frame of the base pair before its core, the
    // core's centre and the beads of its flexible steps, in the frame of the
    // base pair before the unit, placed by the screening walk (they only
    // decide, so its rounding does not matter). The centre is tested first,
    // and the sample's frame is composed only for the samples it passes. The
    // samples only decide; the next unit is drawn anew as always.
    bool next_core_has_room(int v) {
        const Unit& unit = units_[v];
        Frame start;
        std::copy_n(&orient_[9 * (unit.fibre_begin - 1)], 9, start.r);
        std::copy_n(&pos_[3 * (unit.fibre_begin - 1)], 3, start.o);
        const int first_core_step = core_first_step(nucl_pos_, unit.core);
        for (int s = 0; s < lookahead_; ++s) {
            const double* sample = sample_of(v, s);
            // The centre first, from its place in the frame before the unit.
            double p[3];
            place_point(start, sample + 12, p);
            if (!core_clear(unit.core, p)) continue;
            Frame rel;
            std::copy_n(sample, 9, rel.r);
            std::copy_n(sample + 9, 3, rel.o);
            const Frame entry = compose(start, rel);
            bool clear = true;
            for (int b = unit.first_bead; b < unit.end_bead && clear; ++b) {
                const int n = b - unit.first_bead;
                if (n < unit.linker_beads) {
                    place_point(start, sample + 15 + 3 * n, p);
                } else {
                    place_point(entry, core_bp_[stride_ * b - 1 - first_core_step], p);
                }
                clear = bead_clear(b, p);
            }
            if (clear) return true;
        }
        return false;
    }

    static std::size_t sample_width(const Unit& unit) {
        return 15 + 3 * static_cast<std::size_t>(unit.linker_beads);
    }

    // Sample s of unit v; samples are drawn in order the first time they are
    // needed (a clear fibre mostly needs only the first few).
    const double* sample_of(int v, int s) {
        std::vector<double>& samples = samples_[v];
        const Unit& unit = units_[v];
        const std::size_t width = sample_width(unit);
        while (samples.size() <= width * s) {
            samples.resize(samples.size() + width);
            double* sample = &samples[samples.size() - width];
            steps_.draw(unit.flex_begin, unit.flex_end, eq_, helpars_);
            Frame f{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
            walk_flexible(unit, f, sample + 15, true);
            std::copy_n(f.r, 9, sample);
            std::copy_n(f.o, 3, sample + 9);
            place_point(f, c_.nucl_offset.data(), sample + 12);
        }
        return &samples[width * s];
    }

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
        mat_vec_mult_n(turned, ConstFlatMatrix3{&orient_[9 * row]}, c_.nucl_offset.data(), 3);
        for (int j = 0; j < 3; ++j) centre(core)[j] = pos_[3 * row + j] + turned[j];
    }

    double* centre(int core) { return &centre_[3 * core]; }
    const double* bead_position(int b) const { return &pos_[3 * (stride_ * b - 1)]; }

    bool outside_window(int bead, int core) const {
        return !in_bead_window(stride_ * bead, core_start(nucl_pos_, core), c_.bead_window);
    }

    // Each adds the body when it is clear and says whether it was.
    bool place_core(int core) {
        const double* p = centre(core);
        if (!core_clear(core, p)) return false;
        cores_.insert(core, p);
        return true;
    }

    bool place_bead(int b) {
        const double* p = bead_position(b);
        if (!bead_clear(b, p)) return false;
        beads_.insert(b, p);
        return true;
    }

    // Whether the centre of `core` at p, or bead b at p, is clear of the
    // bodies placed, with contact distances shortened by `margin`.
    bool core_clear(int core, const double* p, double margin = 0.0) const {
        // Most centres that overlap lie on the core two back, then four,
        // five, three or seven back (one back hardly ever): a direct test
        // of these spares most overlapping centres the cell lookups.
        const double nucl = limits_.nucl - margin;
        for (const int back : {2, 4, 5, 3, 7}) {
            if (core < back) continue;
            const double* c = &centre_[3 * (core - back)];
            const double dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
            if (dx * dx + dy * dy + dz * dz < nucl * nucl) return false;
        }
        return beads_.find_within(p, limits_.nucl_bead - margin,
                                  [&](int b) { return !outside_window(b, core); }) < 0 &&
               cores_.find_within(p, nucl, [](int) { return false; }) < 0;
    }

    bool bead_clear(int b, const double* p, double margin = 0.0) const {
        return beads_.find_within(p, limits_.bead - margin,
                                  [b](int other) { return std::abs(other - b) < 2; }) < 0 &&
               cores_.find_within(p, limits_.nucl_bead - margin,
                                  [&](int c) { return !outside_window(b, c); }) < 0;
    }

    void remove_bead(int b) { beads_.remove_last(b, bead_position(b)); }

    const FibreConstants& c_;
    const int stride_;
    const OverlapThresholds limits_;
    const ThermalSteps& steps_;
    const DoubleTable& eq_;
    std::span<const int> nucl_pos_;
    DoubleTable& helpars_;
    std::vector<Unit> units_;
    std::vector<double> pos_, orient_, centre_;
    double core_mid_[kCoreSteps][9]{};
    double core_step_[kCoreSteps][9]{};
    double core_shift_[kCoreSteps][3]{};
    double core_bp_[kCoreSteps][3]{};  // the core's base pairs from the frame before it
    int lookahead_;
    bool screen_;
    std::vector<double> screened_beads_;  // the linker beads of the screening walk
    std::vector<std::vector<double>> samples_;  // per unit, drawn when first needed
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

ThermalStartOutcome grow_thermal_start(const FibreConstants& constants, const ThermalSteps& steps,
                                       const DoubleTable& eq_mc,
                                       const DoubleTable& helpars_nucl,
                                       std::span<const int> nucl_pos, int itot_mc,
                                       DoubleTable& helpars_mc, const ThermalStartLimits& limits) {
    if (limits.draws_per_try < 1 || limits.tries_per_unit < 1 || limits.deeper_every < 1 ||
        limits.lookahead_samples < 0 || limits.far_every < 1 || limits.far_depth < 0) {
        throw Error("grow_thermal_start: the effort limits must be at least 1 (the look-ahead "
                    "and the far step-back's depth at least 0)");
    }
    if (steps.steps() < itot_mc || eq_mc.rows() < kStepParams || eq_mc.cols() < itot_mc ||
        helpars_mc.rows() < kStepParams || helpars_mc.cols() < itot_mc ||
        helpars_nucl.rows() < kStepParams || helpars_nucl.cols() < kCoreSteps) {
        throw Error("grow_thermal_start: a table holds fewer steps than the fibre");
    }

    Growth growth(constants, steps, eq_mc, helpars_nucl, nucl_pos, itot_mc, helpars_mc,
                  limits.lookahead_samples, limits.screen_draws);
    ThermalStartOutcome outcome;
    std::vector<int> tries(growth.units(), 0);
    int u = 0;
    int failed_in_a_row = 0;
    // Placements of the current try of unit u that were clear but left the
    // next core no room.
    int dead_ends = 0;
    while (u < growth.units()) {
        ++outcome.draws;
        const Placement placement = growth.place(u);
        if (placement == Placement::placed) {
            ++u;
            failed_in_a_row = 0;
            dead_ends = 0;
            continue;
        }
        if (placement == Placement::blocks_next) ++dead_ends;
        if (placement == Placement::screened_out) ++outcome.screened;
        if (++failed_in_a_row < limits.draws_per_try && dead_ends < limits.dead_ends_per_try) {
            continue;
        }
        const bool blocked_next = dead_ends > 0;
        failed_in_a_row = 0;
        dead_ends = 0;
        // Unit u has used up its draws: step back one unit. Every
        // deeper_every-th time, the unit stepped back to counts as used up
        // too, and the growth steps back from it as well.
        const int stuck = u;
        for (bool first = true;; first = false) {
            if (++tries[u] >= limits.tries_per_unit) {
                // A unit that had room itself but none for the next core
                // leaves the next one as the unit that cannot be placed.
                outcome.failed_unit = first && blocked_next ? u + 1 : u;
                return outcome;
            }
            if (u == 0) break;
            growth.retract(--u);
            ++outcome.step_backs;
            if (tries[u + 1] % limits.deeper_every != 0) break;
        }
        // A unit that keeps sending the growth back is blocked by something
        // built further back than those steps reach: every far_every-th time,
        // the far_depth units before are taken away as well (without counting
        // as used up) and grown again.
        if (tries[stuck] % limits.far_every == 0) {
            for (int k = 0; k < limits.far_depth && u > 0; ++k) {
                growth.retract(--u);
                ++outcome.step_backs;
            }
        }
    }
    outcome.placed = true;
    return outcome;
}

}  // namespace mc
