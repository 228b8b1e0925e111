// Stiffness and equilibrium tables: the step-type tables read from the model
// files, and the assignment of per-step values to the steps of a sequence.
#pragma once

#include <string>

#include "mc/model/model_variant.hpp"
#include "mc/model/sequence.hpp"
#include "mc/base/tables.hpp"

namespace mc {

inline constexpr int kTetraEntries = 256;
inline constexpr int kDiEntries = 16;

/// A step-type table: per entry a name, a 6 x 6 stiffness matrix (kcal/mol
/// per unit of the two parameters it couples) and six equilibrium values
/// (angstrom, degrees). Entry i of all three comes from entry i of the file.
struct StepTypeTable {
    explicit StepTypeTable(int entries = 0);

    int entries() const { return names.rows(); }

    std::string source;  ///< the file the table was read from
    CharTable names;     ///< entries x kNameSlot
    DoubleTable3 stif;   ///< [entry][row][column]
    DoubleTable eq;      ///< [entry][parameter]
};

/// Reads a step-type table file of exactly `table.entries()` entries: a name
/// of at most nine characters, 36 stiffness values row by row, six
/// equilibrium values. Throws InputError naming the file and line for a
/// missing or extra value, a number that does not parse, a name too long, a
/// stiffness matrix with a zero or negative diagonal element, that is not
/// symmetric (to a relative 1e-9) or not positive definite, or an
/// equilibrium value outside the range of its parameter (kStepRanges). In a
/// table of 4^k entries (16 dinucleotides, 256 tetranucleotides) every name
/// is a step of k letters A, C, G, T and appears exactly once.
void read_step_type_table(StepTypeTable& table, const std::string& path);

/// The 256-entry tetranucleotide table of the variant (the order table is
/// not applied to type tables).
void readss_tetra(StepTypeTable& tetra, const ParameterOrder& order,
                  const ModelVariant& variant = fibre_model);
/// The 16-entry dinucleotide table of the variant.
void readss_di(StepTypeTable& di, const ParameterOrder& order,
               const ModelVariant& variant = fibre_model);
/// readss_tetra, then readss_di.
void readss_tetra_di(StepTypeTable& tetra, StepTypeTable& di, const ParameterOrder& order,
                     const ModelVariant& variant = fibre_model);

// Assignments: per-step matrices [step][row][column] and equilibrium values
// in helpars layout [parameter][step]. Every scan runs through the whole
// table and copies on every match, so the last matching entry wins. A step
// that matches no entry throws InputError naming the table file and the step.

/// Model 3: the two end steps by the dinucleotide of their middle letters,
/// the interior steps by their tetranucleotide.
void assign_tetra_di(int count, const CharTable& names, const StepTypeTable& tetra,
                     const StepTypeTable& di, DoubleTable3& stif_out, DoubleTable& eq_out,
                     const ModelVariant& variant = fibre_model);

}  // namespace mc
