// Elastic energy of a chain of base-pair steps, the initial parameters and
// the Metropolis test.
//
// Energies are in kcal/mol: E_i = sum_j 0.5 K_jj d_j^2 + sum_{j<k} K_jk d_j d_k
// with d the deviation of step i from its equilibrium values and K its
// stiffness; only the diagonal and the upper triangle of K are read.
#pragma once

#include <span>
#include <string>

#include "mc/model/model_variant.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// Boltzmann constant in kcal/(mol K).
inline constexpr double kBoltzmannKcal = 0.00198717;
/// Temperature of every run, in kelvin.
inline constexpr double kTemperature = 298.0;
/// kcal/mol per eV in the fibre model.
inline constexpr double kKcalPerEv = 23.0;

/// A Metropolis decision.
enum class Decision { accept, reject };

/// Reads `count` steps of initial parameters (six whitespace-separated
/// numbers per step, shift .. twist) from the variant's file into
/// helpars[j][i]. Count 0 reads nothing.
void readini(int count, DoubleTable& helpars, const ModelVariant& variant = fibre_model);
/// The same from the given file. Throws InputError unless the file holds
/// exactly 6 x count numbers, each inside the range of its parameter
/// (kStepRanges).
void readini_mc(int count, DoubleTable& helpars, const std::string& path);

/// Throws InputError "<path>: expected a finite starting elastic energy
/// but found <energy>" unless `total` (kcal/mol), the energy of the initial
/// parameters read from `path`, is finite.
void check_starting_energy(double total, const std::string& path);

/// Writes `count` steps of parameters in the layout readini reads: one line
/// per step, shift .. twist, each number in the shortest form that reads
/// back to the same double. Throws mc::Error naming the path on failure.
void write_initial_parameters(const std::string& path, int count, const DoubleTable& helpars);

/// deviation[j][i] = parameters[j][i] - equilibrium[j][i] for steps 0 .. count - 1.
void diff(int count, const DoubleTable& parameters, const DoubleTable& equilibrium,
          DoubleTable& deviation);

/// The quadratic form of one step: deviations d[0..5], stiffness rows K[0..5].
double step_energy(const double* const* stiffness, const double* d);

/// Per-step energies of steps 0 .. count - 1 (kcal/mol); fills the deviations.
void energy(int count, const DoubleTable& parameters, const DoubleTable& equilibrium,
            DoubleTable& deviation, const DoubleTable3& stiffness, std::span<double> step_energies);

/// Energy of step k alone (kcal/mol); writes its six deviations.
double energ(int k, const DoubleTable& parameters, const DoubleTable& equilibrium,
             const DoubleTable3& stiffness, std::span<double, 6> deviation);

/// Metropolis test of a move from old_energy to new_energy at `temperature`
/// with Boltzmann constant `kb` (energies in the unit of kb x temperature).
/// A downhill or level move is accepted; an
/// uphill one draws r in [0, 1] and is rejected when r > exp(-dE / (kb T)).
/// With MetropolisDraw::every_call the draw is also made for downhill moves.
Decision metropolis(double kb, double temperature, double old_energy, double new_energy,
                    MetropolisDraw draw = MetropolisDraw::uphill_only);

}  // namespace mc
