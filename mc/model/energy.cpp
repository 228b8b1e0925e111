/*
 * Loads and saves the step parameters of a chain, evaluates its elastic energy and decides whether
 * a move is accepted. Parameters come from a text file with one step after another, but are held
 * in tables indexed by parameter first. Both the whole-chain and the one-step energy subtract the
 * equilibrium values and pass the six deviations to the same quadratic form, so the two agree for
 * the same step.
 */
#include "mc/model/energy.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/random.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/step_ranges.hpp"

namespace mc {

void readini(int count, DoubleTable& helpars, const ModelVariant& variant) {
    readini_mc(count, helpars, variant.initial_parameters);
}

void readini_mc(int count, DoubleTable& helpars, const std::string& path) {
    // Returns before the file is opened, so a chain without steps needs no parameter file.
    if (count <= 0) return;
    // Checked before reading, since the loop writes every row up to column count - 1.
    if (helpars.rows() < kStepParams || helpars.cols() < count) {
        throw Error(path + ": the parameter table holds fewer than " + std::to_string(count) +
                    " steps");
    }
    // The long long factor keeps the product from overflowing int for a large count.
    const std::string expected = std::to_string(6LL * count) + " numbers (six for each of " +
                                 std::to_string(count) + " steps)";
    TokenReader in(path);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < kStepParams; ++j) {
            // The numbers read so far are six per finished step plus j. If a file for 2 steps ends
            // after 8 numbers, this fires at i = 1, j = 2 and reports 6 + 2 = 8.
            if (in.at_end()) {
                throw InputError(path, 0, expected,
                                 "only " + std::to_string(6LL * i + j) + " numbers");
            }
            helpars[j][i] = in.number(expected);
            // The value is already stored when its range is checked, so a throw leaves the table
            // partly filled.
            check_step_range(j, helpars[j][i], path, in.line(),
                             "of step " + std::to_string(i + 1));
        }
    }
    // Surplus values are an error too, so a file made for a longer chain is not silently cut
    // short.
    if (!in.at_end()) {
        throw InputError(path, 0, expected,
                         std::to_string(6LL * count + in.count_remaining()) + " values");
    }
}

void check_starting_energy(double total, const std::string& path) {
    // False for both infinities and for NaN, which an ordinary comparison with a limit could let
    // through.
    if (std::isfinite(total)) return;
    throw InputError(path, 0, "a finite starting elastic energy (check the stiffness tables)",
                     format_text("%f kcal/mol", total));
}

void write_initial_parameters(const std::string& path, int count, const DoubleTable& helpars) {
    OutputFile out(path);
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int j = 0; j < kStepParams; ++j) {
            char number[32];
            // Without a precision argument to_chars gives the shortest text that restores the
            // double. It writes no terminator, so the append below relies on the returned end; 32
            // characters are enough for any double.
            const auto end = std::to_chars(number, number + sizeof number, helpars[j][i]).ptr;
            line.append(number, end).push_back(j + 1 < kStepParams ? ' ' : '\n');
        }
        out.write(line.c_str());
    }
    out.close();
}

void diff(int count, const DoubleTable& parameters, const DoubleTable& equilibrium,
          DoubleTable& deviation) {
    for (int j = 0; j < kStepParams; ++j) {
        for (int i = 0; i < count; ++i) deviation[j][i] = parameters[j][i] - equilibrium[j][i];
    }
}

double step_energy(const double* const* k, const double* d) {
    // Diagonal term of row j, then the upper terms of row j, row after row.
    double sum = 0.0;
    // Off-diagonal terms carry no factor 0.5 because each stands for both K_jm and K_mj. With d =
    // (1, 2, 0, 0, 0, 0), K_00 = 2, K_01 = 3 and K_11 = 4 the sum is 1 + 6 + 8 = 15.
    for (int j = 0; j < kStepParams; ++j) {
        sum += k[j][j] * d[j] * d[j] * 0.5;
        for (int m = j + 1; m < kStepParams; ++m) sum += k[j][m] * d[j] * d[m];
    }
    return sum;
}

void energy(int count, const DoubleTable& parameters, const DoubleTable& equilibrium,
            DoubleTable& deviation, const DoubleTable3& stiffness,
            std::span<double> step_energies) {
    diff(count, parameters, equilibrium, deviation);
    for (int i = 0; i < count; ++i) {
        // Gathers one column of the table into a contiguous array, as step_energy expects.
        double d[kStepParams];
        for (int j = 0; j < kStepParams; ++j) d[j] = deviation[j][i];
        step_energies[i] = step_energy(stiffness[i], d);
    }
}

double energ(int k, const DoubleTable& parameters, const DoubleTable& equilibrium,
             const DoubleTable3& stiffness, std::span<double, 6> deviation) {
    for (int j = 0; j < kStepParams; ++j) deviation[j] = parameters[j][k] - equilibrium[j][k];
    return step_energy(stiffness[k], deviation.data());
}

Decision metropolis(double kb, double temperature, double old_energy, double new_energy,
                    MetropolisDraw draw) {
    const double de = new_energy - old_energy;
    if (de <= 0.0) {
        // Uses up one number so that this policy consumes the same count of draws whether the move
        // goes up or down.
        if (draw == MetropolisDraw::every_call) draw_discard();
        return Decision::accept;
    }
    const double r = draw_uniform();
    // At 298 K, kb x temperature is about 0.592 kcal/mol, so a rise of that size gives exp(-1),
    // about 0.37, and is accepted in roughly 37 of 100 tests.
    const double boltzmann = std::exp(-(1.0 / (kb * temperature)) * de);
    return r > boltzmann ? Decision::reject : Decision::accept;
}

}  // namespace mc
