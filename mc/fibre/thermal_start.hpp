// A thermal start for a fibre: flexible step parameters drawn from the
// elastic model's own thermal distribution, grown into a conformation that
// passes the steric overlap test of the fibre programs.
//
// The fibre is grown one unit at a time from base pair 0. Unit i < no_nucl
// is the flexible segment before core i (flexible steps p_(i-1) + i - 1 ..
// p_i + i - 1, from the exit junction of the previous core, or from step 0,
// to the entry junction of core i) together with the 146 steps of core i;
// unit no_nucl is the tail (from the exit junction of the last core to the
// end). For each unit the parameters of its flexible steps are drawn anew
// (ThermalSteps, in step order), its base pairs are walked on from the last
// base pair already built, and its bodies are tested against every body
// built so far and against each other, with the rules of the overlap test:
// reduced beads (every 7th base pair) at least two beads apart closer than
// 20 angstrom, a nucleosome centre and a reduced bead outside the core's
// window closer than 37.5, two centres closer than 55. (The overlap test
// ignores distances of 0.1 angstrom or less as unset; the growth counts
// them, so it is a little stricter.) The core centre follows from the
// linker alone, so a draw whose centre overlaps is dropped before the core
// is walked. Before any of this a cheaper screening walk (screening_walk.hpp)
// finds the centre and the unit's beads and rejects the draws that it finds
// overlapping by more than a margin far above the two walks' difference:
// those are draws the exact tests reject, so the growth is the same with and
// without the screen, and most draws never take the exact walk. The bodies
// sit in cell lists, so each test looks only at the bodies near the new ones
// and the growth costs time linear in the length of the fibre.
//
// Each unit is thus a thermal draw restricted to conformations clear of the
// part built before it; the whole start is not a draw of the thermal
// distribution of all clear fibres (the Monte Carlo run samples that).
//
// A placement is kept only when it leaves the next core room: the next unit
// has `lookahead_samples` sample geometries, drawn once from the same
// thermal distribution when first needed and kept (its frames and beads in
// the frame of the base pair before it), and at least one of them must pass
// the same tests on the fibre with the new unit in place. Without it, at a
// repeat of about 170 bp two of every three clear placements leave the next
// core no clear draw at all (it lands on the core two or four back), and
// each such dead end costs the next unit all its draws before the growth
// steps back. The samples only decide; every unit kept is still a fresh
// draw conditioned on being clear of what was built.
//
// A unit that overlaps, or leaves the next core no room, is drawn again. A
// try of a unit ends after `draws_per_try` such draws in a row, or sooner
// after `dead_ends_per_try` clear placements that left the next core no room
// (each costs a scan of the samples, and a next core that finds no room on
// that many placements is unlikely to find it on more). Then the growth steps
// back one unit: the unit before is taken away and drawn again (unit 0 is
// simply drawn again). Every `deeper_every`-th time a unit sends the growth
// back, the unit before it counts as used up as well, so that the growth
// steps back from there too and reaches further back when a conformation
// built earlier leaves no room. Those steps reach only a few units back in
// a thousand tries; so every `far_every`-th time a unit sends the growth
// back, the `far_depth` units before the one it steps back to are taken away
// too (they do not count as used up) and grown anew. A unit that has used
// up its tries `tries_per_unit` times is given up, and the growth fails
// naming it, or naming the next unit when the last try ended on placements
// that left the next core no room (the next unit is the one that cannot be
// placed). So no unit makes more than draws_per_try x tries_per_unit
// rejected draws in tries that it uses up.
//
// All draws come from the process-wide generator, so the start is fixed by
// its seed. The walk uses the same step rotations and frame updates as the
// full chain build, so the base pairs it places are those that fibresim
// builds from the written parameters, bit for bit.
#pragma once

#include <span>
#include <string>

#include "mc/base/tables.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/model/thermal_steps.hpp"

namespace mc {

/// The effort a growth may spend.
struct ThermalStartLimits {
    int draws_per_try = 500;      ///< rejected draws of a unit in a row before a step back
    int tries_per_unit = 1000;    ///< times a unit may use up a try before it is given up
    int deeper_every = 20;        ///< every so many step backs from a unit reach one further
    int far_every = 100;          ///< every so many step backs from a unit reach far_depth further
    int far_depth = 10;           ///< units taken away by a far step back
    int lookahead_samples = 500;  ///< samples of the next unit a placement must leave room for
                                  ///< (0: no look-ahead)
    int dead_ends_per_try = 10;   ///< placements leaving the next core no room that end a try
    bool screen_draws = true;     ///< reject most overlapping draws by the cheaper screening
                                  ///< walk first (the growth is the same without it)
};

/// What a growth did.
struct ThermalStartOutcome {
    bool placed = false;    ///< every unit placed: helpars_mc holds a clear start
    int failed_unit = -1;   ///< the unit given up, when not placed
    long long draws = 0;    ///< unit draws made, placed or not
    long long step_backs = 0;
    long long screened = 0;  ///< draws the screening walk rejected (no exact walk)
};

/// "nucleosome 3 (linker position 101) with the linker before it" for unit
/// 3, "the linker after the last nucleosome" for the tail.
std::string describe_growth_unit(std::span<const int> nucl_pos, int unit);

/// Grows a thermal start with the bodies and contact distances of
/// `constants`. `steps` holds the factors of the itot_mc flexible
/// steps (stif_mc), eq_mc their equilibrium values, helpars_nucl the core;
/// nucl_pos must be valid positions on a linker of itot_mc - no_nucl steps.
/// helpars_mc (6 x itot_mc) receives the drawn parameters; on failure it
/// holds the last draws and is no start. Allocates tables linear in the
/// fibre's length (the look-ahead samples: 8 x (15 + 3 x 4) bytes per
/// sample and unit at a linker of about 23 bp). Throws mc::Error for tables of
/// the wrong size, limits below 1 or a negative look-ahead.
ThermalStartOutcome grow_thermal_start(const FibreConstants& constants, const ThermalSteps& steps,
                                       const DoubleTable& eq_mc,
                                       const DoubleTable& helpars_nucl,
                                       std::span<const int> nucl_pos, int itot_mc,
                                       DoubleTable& helpars_mc,
                                       const ThermalStartLimits& limits = {});

}  // namespace mc
