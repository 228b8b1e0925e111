// Fibre assembly: a chromatin fibre as flexible linker DNA with rigid
// nucleosome cores of kCoreSteps steps (kCoreBasePairs base pairs) inserted at
// given positions.
//
// Three numberings of steps:
// - linker: the n_link steps of the linker sequence; step j joins linker
//   bases j and j + 1 (n_link + 1 bases);
// - flexible: itot_mc = n_link + no_nucl steps, the linker steps in order
//   with linker step p_i - 1 of every core i replaced by an entry junction
//   (flexible step p_i + i - 1, linker base p_i - 1 to the core's first base
//   pair) and an exit junction (flexible step p_i + i, the core's last base
//   pair to linker base p_i);
// - fibre: len_all = itot_mc + 146 no_nucl steps, the flexible steps with
//   the 146 core steps of core i at fibre steps p_i + 147 i .. p_i + 147 i +
//   145, between its entry junction (fibre step p_i + 147 i - 1) and its exit
//   junction (p_i + 147 i + 146). The core's first base pair is fibre base
//   pair p_i + 147 i.
//
// nucl_pos holds p_i, the number of linker base pairs before core i. Every
// routine here assumes valid positions, which the drivers check: at least
// one core, 2 <= p_0, p_(i-1) < p_i, p_last <= n_link - 1.
#pragma once

#include <span>
#include <vector>

#include "mc/base/tables.hpp"
#include "mc/chain/rebuild.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/model/stiffness.hpp"

namespace mc {

// kCoreSteps (146) and kCoreBasePairs (147, also the fibre-index offset per
// core in p_i + 147 i: 146 core steps and the extra junction step) come from
// mc/fibre/fibre_setup.hpp.
/// The two core data files, read from the working directory.
inline constexpr const char* kCoreConformationFile = "conf_nucl_merge_plex_curves.dat";
inline constexpr const char* kCoreSequenceFile = "seq_nucl_1kx5.dat";

// ---------------------------------------------------------------------------
// Index mappings (valid positions assumed).

/// Fibre step of flexible step m: m + 146 x the number of cores with
/// p_i + i <= m (the cores whose exit junction lies at or before m).
int fibre_step_of_flexible(std::span<const int> nucl_pos, int m);
/// First fibre step of core i, p_i + 147 i.
inline int core_first_step(std::span<const int> nucl_pos, int i) {
    return nucl_pos[i] + kCoreBasePairs * i;
}

// ---------------------------------------------------------------------------
// Copy primitives (nothing when start >= end; mc::Error when a range leaves
// a table).

/// dest columns start .. end - 1 take src columns first .. first + end - start - 1.
void transfer_hel_coord_gen(int start, int end, DoubleTable& dest, int first,
                            const DoubleTable& src);
/// dest matrices start .. end - 1 take the 6 x 6 src matrices from `first` on.
void transfer_stif_gen(int start, int end, DoubleTable3& dest, int first, const DoubleTable3& src);
/// dest names start .. end - 1 take the first two letters of the src names
/// from `first` on.
void transfer_seq_gen(int start, int end, CharTable& dest, int first, const CharTable& src);

// ---------------------------------------------------------------------------
// Assembly.

/// Reads the core from the working directory: kCoreConformationFile holds
/// exactly 146 x 6 numbers, shift .. twist step by step (line breaks carry no
/// meaning), value j of step k into helpars_nucl[j][k]; kCoreSequenceFile
/// holds one line of exactly 147 bases A, C, G, T (a carriage return before
/// the line end is dropped, empty lines after it are ignored), and
/// names_nucl[k] becomes the two bases k, k + 1 of core step k. Returns the
/// step count of the core sequence, 146. Throws InputError naming the file
/// and what is wrong (missing file, missing, extra or malformed number,
/// wrong base count, a letter other than A, C, G, T, more than one line).
/// Tables: helpars_nucl 6 x 146 or larger, names_nucl 147 slots of at least
/// three characters.
int read_nucl(DoubleTable& helpars_nucl, CharTable& names_nucl);

/// Builds the flexible-step tables once at set-up: every linker step's
/// equilibrium column and stiffness matrix are copied to its flexible step,
/// and its name becomes the two bases it joins; each core's two junction
/// steps take the values of the tetranucleotide that spans them.
///
/// The linker names are those of model 3: name j = linker bases j - 1 ..
/// j + 2, the two ends padded with C; a linker step's own bases are letters
/// 1 and 2 of its name. Core i replaces linker step p_i - 1, whose name
/// holds exactly the four linker bases p_i - 2, p_i - 1, p_i, p_i + 1 around
/// the core (p_i - 1 is never an end step for valid positions, so no letter
/// is padding). With core bases 0 .. 146 taken from names_nucl:
/// - entry junction p_i + i - 1 joins linker base p_i - 1 to core base 0:
///   key = letters 0, 1 of that name + core bases 0, 1; name = letter 1 of
///   that name + core base 0;
/// - exit junction p_i + i joins core base 146 to linker base p_i:
///   key = core bases 145, 146 + letters 2, 3 of that name; name = core base
///   146 + letter 2 of that name.
/// A key is matched against every entry of `tetra` by its whole name and the
/// last match wins. n_link = itot_mc - nucl_pos.size().
///
/// Throws InputError naming tetra.source and the key when no entry matches,
/// and mc::Error when a table is too small. Tables: eq 6 x steps, stif
/// steps x 6 x 6, name slots of at least three characters.
void prepare_mc(const DoubleTable& eq_link, DoubleTable& eq_mc, CharTable& names_mc,
                const CharTable& names_link, const CharTable& names_nucl,
                std::span<const int> nucl_pos, const StepTypeTable& tetra, int itot_mc,
                const DoubleTable3& stif_link, DoubleTable3& stif_mc);

/// Assembles the whole fibre (parameters and names) from the flexible steps
/// and the cores, and returns the fibre step of the changed flexible step
/// (fibre_step_of_flexible). Allocates nothing. Throws mc::Error when the
/// changed step lies outside 0 .. itot_mc - 1 or a table is too small.
int cmb_link_nucl(const DoubleTable& helpars_mc, const DoubleTable& helpars_nucl,
                  DoubleTable& helpars_all, const CharTable& names_mc, const CharTable& names_nucl,
                  CharTable& names_all, std::span<const int> nucl_pos, int len_all,
                  int changed_flexible);

/// Every core as a run of its 146 steps, in order: one whose steps in
/// helpars_all equal those of core 0 bit for bit (every core of an
/// assembled fibre) repeats core 0's steps, any other repeats its own. The
/// incremental rebuild then reads one core's rotations for all, and knows
/// where each core starts and ends. Replaces the contents of `runs`;
/// allocates nothing when its capacity holds no_nucl runs.
void repeated_cores(const DoubleTable& helpars_all, std::span<const int> nucl_pos,
                    std::vector<RepeatedSteps>& runs);

}  // namespace mc
