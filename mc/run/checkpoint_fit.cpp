/*
 * Decides whether a checkpoint that has been read can belong to the fibre and run at hand, and
 * throws an Error naming the file and the value when it cannot. The checks build on one another:
 * the counts are compared among themselves first, then the step energies are computed again from
 * the parameters, then the journals are read up to those counts, and last the trajectory's frames
 * are checked. The first failure ends the work. The journals are opened for reading, so a refusal
 * leaves them as they were.
 */
#include "mc/run/checkpoint_fit.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/random.hpp"
#include "mc/model/energy.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/xtc_frames.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

namespace {

// Also added by hand where an error does not go through misfit, so that these messages end alike.
constexpr const char* kNotFit = " (the checkpoint does not fit this run)";

[[noreturn]] void misfit(const std::string& file, const std::string& what) {
    throw Error(file + ": " + what + kNotFit);
}

std::string count_text(std::int64_t n) {
    return std::to_string(n);
}

// The counts and the cursor against the run and one another.
void check_counts(const Checkpoint& c, std::int64_t iterations, const std::string& file) {
    const std::int64_t psi = c.cursor.psi;
    // Throws at the first condition that fails, so a later one may rely on those above it. The
    // message is put together even when the condition holds.
    const auto require = [&file](bool holds, const std::string& what) {
        if (!holds) misfit(file, what);
    };
    // 0 and 3000 pass, 2500 does not.
    require(c.run.planned_iterations % 1000 == 0, "planned_iterations " +
                                                      count_text(c.run.planned_iterations) +
                                                      ": not whole thousands of iterations");
    // psi may equal the planned number, as in a finished run. It is held against both the
    // checkpoint's own plan and the iterations asked for now, which can differ.
    require(psi <= c.run.planned_iterations && psi <= iterations,
            "psi " + count_text(psi) + ": beyond the " + count_text(c.run.planned_iterations) +
                " iterations of the run");
    require(c.every_move == psi, "every_move " + count_text(c.every_move) +
                                     ": not one entry per move made (psi " + count_text(psi) + ")");
    // At psi 10 at most 9 moves can have been accepted, at psi 0 or 1 none. The max keeps the
    // bound from falling to -1 at psi 0.
    require(c.accepted <= std::max<std::int64_t>(psi - 1, 0),
            "accepted " + count_text(c.accepted) + ": more accepted moves than the " +
                count_text(psi) + " made");
    require(c.accepted <= c.overlap_free, "accepted " + count_text(c.accepted) +
                                              ": more than the overlap-free moves (" +
                                              count_text(c.overlap_free) + ")");
    // Repeated pre-start moves can add overlap-free entries without moving psi on, hence the
    // allowance above psi.
    require(c.overlap_free <= psi + kMaxPrestartRepeats,
            "overlap_free " + count_text(c.overlap_free) + ": more than the moves made (psi " +
                count_text(psi) + ")");
    require(c.energy_rows == c.snapshots, "energy_rows " + count_text(c.energy_rows) +
                                              ": not one row per snapshot (snapshots " +
                                              count_text(c.snapshots) + ")");
    // A snapshot at the start and one every snapshot_every accepted moves.
    const std::int64_t every = c.outputs.snapshot_every;
    // Integer division: 2500 accepted moves with a snapshot every 1000 give 2, plus the one at the
    // start, so 3 at most. The interval must not be zero here.
    require(c.snapshots <= c.accepted / every + 1,
            "snapshots " + count_text(c.snapshots) + ": more than the accepted moves allow (" +
                count_text(c.accepted) + ", a snapshot every " + count_text(every) + ")");
    require(c.run.trajectory_frames <= c.snapshots,
            "trajectory_frames " + count_text(c.run.trajectory_frames) +
                ": more frames than snapshots (" + count_text(c.snapshots) + ")");
    // Compact outputs keep the snapshots in the trajectory alone.
    require(c.outputs.snapshot_files() || c.run.trajectory_frames == c.snapshots,
            "trajectory_frames " + count_text(c.run.trajectory_frames) +
                ": not one frame per snapshot of compact outputs (snapshots " +
                count_text(c.snapshots) + ")");
    require(c.cursor.start_sim != StartSim::repeat || psi <= 1,
            "start_sim 2: a pre-start move repeated at psi " + count_text(psi));
    // After a snapshot the next move starts from the accepted state.
    require(psi == 0 || c.cursor.trial_elastic == c.accepted_elastic,
            "trial_elastic " + format_text("%.17g", c.cursor.trial_elastic) +
                ": not the elastic energy of the accepted state (" +
                format_text("%.17g", c.accepted_elastic) + ")");
    // read_checkpoint has settled the number of words; this looks at what they hold.
    require(is_saved_generator_state(c.generator),
            "generator: not a saved state of the random generator");
}

// The parameters and energies against the fibre's steps and tables.
void check_parameters(const Checkpoint& c, const FibreModel& model, const std::string& file) {
    const int n = model.topology.flexible_steps();
    // Must come before the copy below, which trusts the length. A fibre of 500 flexible steps
    // needs 3000 parameters and 500 energies; the recorded step count is compared too, as it is
    // stored on its own.
    if (c.flexible_steps != n || c.helpars_mc.size() != 6 * static_cast<std::size_t>(n) ||
        c.step_energy.size() != static_cast<std::size_t>(n)) {
        misfit(file, "itot_mc " + count_text(c.flexible_steps) + " with " +
                         count_text(static_cast<std::int64_t>(c.helpars_mc.size())) +
                         " step parameters and " +
                         count_text(static_cast<std::int64_t>(c.step_energy.size())) +
                         " step energies, but this fibre has " + count_text(n) + " flexible steps");
    }
    // The checkpoint's list runs parameter by parameter, as the table does: with 4 steps,
    // parameter 2 of step 3 (both from 0) is item 2 x 4 + 3 = 11.
    DoubleTable parameters = dbl_aloc2d(kStepParams, n);
    std::copy(c.helpars_mc.begin(), c.helpars_mc.end(), parameters.flat().begin());
    // Boltzmann's constant times the temperature turns the limit from units of k_B T into
    // kcal/mol, the unit of the step energies. It is the same for all steps, so it is worked out
    // once.
    const double ceiling = kMaxStepEnergyKt * model.settings.elastic_divisor *
                           model.boltzmann_kcal * model.settings.temperature;
    std::array<double, 6> deviation{};
    for (int k = 0; k < n; ++k) {
        // Computing the energy again from this fibre's equilibrium values and stiffnesses can
        // reveal a checkpoint of another fibre that happens to have the same number of steps.
        // Nothing here reads `deviation`.
        const double e = energ(k, parameters, model.eq_mc, model.stif_mc, deviation);
        const double recorded = c.step_energy[static_cast<std::size_t>(k)];
        const std::string step =
            format_text("step %d (%g %g %g %g %g %g)", k, parameters[0][k], parameters[1][k],
                        parameters[2][k], parameters[3][k], parameters[4][k], parameters[5][k]);
        // Written as a negated comparison so that a NaN is refused as well.
        if (!(e <= ceiling)) {
            misfit(file, step + ": an elastic energy of " + format_text("%g", e) +
                             " kcal/mol, above what any run reaches (" +
                             format_text("%g", kMaxStepEnergyKt) + " k_B T x the elastic divisor)");
        }
        // The tolerance is relative above 1 kcal/mol and absolute below: an energy of 20 may
        // differ by 2e-8, one of 0.01 by 1e-9. A NaN on either side fails.
        if (!(std::fabs(e - recorded) <= 1e-9 * std::max(1.0, std::fabs(e)))) {
            misfit(file, step + ": its parameters give the elastic energy " +
                             format_text("%.10g", e) + " kcal/mol, the checkpoint records " +
                             format_text("%.10g", recorded));
        }
    }
}

// Reads the first `count` items of a journal, a buffer at a time, for
// `check` to test each (with its index).
template <class T>
void each_journal_entry(const std::string& path, std::int64_t count,
                        const std::function<void(std::int64_t, const T&)>& check) {
    // No size limit is needed, since the file is read in pieces and no further than `count` items.
    // Entries beyond these are not looked at; they are the ones a continuation cuts off.
    const int fd = open_input_file(path, std::numeric_limits<long long>::max());
    // 16384 items for a four-byte int. The lower bound of one keeps the buffer usable for an item
    // larger than 64 KiB.
    std::vector<T> buffer(std::max<std::size_t>(1, 65536 / sizeof(T)));
    std::int64_t done = 0;
    // `check` may throw as well as the reading, and the descriptor has to be closed in either
    // case.
    try {
        while (done < count) {
            // The last piece is the remainder: 20000 ints are read as 16384 and then 3616.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(count - done, buffer.size()));
            std::size_t got = 0;
            auto* bytes = reinterpret_cast<char*>(buffer.data());
            // read may return fewer bytes than asked, even part of an item, so the piece is filled
            // completely before an item is tested. A call interrupted by a signal is simply
            // repeated.
            while (got < want * sizeof(T)) {
                const ssize_t n = ::read(fd, bytes + got, want * sizeof(T) - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    throw Error(path + ": shorter than the checkpoint records (" +
                                std::to_string(count) + " entries)" + kNotFit);
                }
                got += static_cast<std::size_t>(n);
            }
            // The index passed on counts from the start of the journal, not of the buffer, so that
            // messages name the right entry.
            for (std::size_t i = 0; i < want; ++i)
                check(done + static_cast<std::int64_t>(i), buffer[i]);
            done += static_cast<std::int64_t>(want);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// The journals' entries against the fibre and the cursor.
void check_journals(const Checkpoint& c, const FibreModel& model, const std::string& dir) {
    const int n = model.topology.flexible_steps();
    const std::pair<const char*, std::int64_t> moves[] = {{"every_move.journal", c.every_move},
                                                          {"overlap_free.journal", c.overlap_free},
                                                          {"accepted.journal", c.accepted}};
    // A run with compact outputs counts its moves and keeps no journal of them.
    for (const auto& [name, count] : moves) {
        if (!c.outputs.move_tables()) break;
        const std::string path = dir + "/" + name;
        each_journal_entry<int>(path, count, [&](std::int64_t i, const int& step) {
            if (step < 0 || step >= n) {
                misfit(path, "entry " + count_text(i) + " is the move of step " + count_text(step) +
                                 ", not a flexible step of this fibre (0 to " + count_text(n - 1) +
                                 ")");
            }
        });
    }
    // Energy rows: psi, accepted count, six energies, written at snapshots:
    // every snapshot_every accepted moves, from the start (0) or, when the
    // start was not accepted as it stood, from the first of them.
    const std::string path = dir + "/energy_rows.journal";
    // The rows hold their counts as doubles, so the interval is converted once to compare like
    // with like.
    const auto every = static_cast<double>(c.outputs.snapshot_every);
    // Starting at -1 lets the first row stand at move 0 while psi must still rise strictly. The
    // first row does not use previous_accepted.
    double previous_psi = -1.0, previous_accepted = 0.0;
    each_journal_entry<EnergyRow>(path, c.energy_rows, [&](std::int64_t i, const EnergyRow& row) {
        const double psi = row[0], accepted = row[1];
        const bool finite =
            std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
        // With a snapshot every 1000, the accepted counts 0, 1000, 2000 or 1000, 2000, 3000 pass,
        // but 0, 2000 does not. The move must be a whole number below the cursor, which stands one
        // past the last move made. The six energies need only be finite.
        if (!finite || psi != std::floor(psi) || !(psi > previous_psi) ||
            !(psi < static_cast<double>(c.cursor.psi)) ||
            !(i == 0 ? accepted == 0.0 || accepted == every
                     : accepted == previous_accepted + every) ||
            !(accepted <= static_cast<double>(c.accepted))) {
            misfit(path, "row " + count_text(i) + " (move " + format_text("%g", psi) +
                             ", accepted " + format_text("%g", accepted) +
                             "): not a row of this run's snapshots");
        }
        previous_psi = psi;
        previous_accepted = accepted;
    });
}

}  // namespace

void check_checkpoint_fits(const Checkpoint& c, const FibreModel& model, const std::string& root,
                           std::int64_t iterations) {
    const std::string dir = checkpoint_dir(root);
    const std::string file = dir + "/checkpoint.json";
    // Comes first because check_journals takes these counts as the number of entries to read.
    check_counts(c, iterations, file);
    check_parameters(c, model, file);
    check_journals(c, model, dir);
    // Both figures must be zero for the check to be left out: 0 bytes with 3 frames, or bytes
    // without a frame, still go on to it.
    if (!XtcTrajectory::available() ||
        (c.run.trajectory_bytes == 0 && c.run.trajectory_frames == 0))
        return;
    // The trajectory is cut to trajectory_bytes and appended to: a whole
    // number of frames of this fibre's atoms (base pair 0, the others, the
    // centres).
    const Topology& t = model.topology;
    try {
        // There is one more base pair than there are steps: 1000 steps and 5 cores make 1000 + 1 +
        // 5 = 1006 atoms in a frame. The last argument gives the messages the checkpoint's key to
        // name.
        check_xtc_frames(xtc_path(root), c.run.trajectory_bytes, c.run.trajectory_frames,
                         t.fibre_steps() + 1 + t.cores(), file + ": trajectory_bytes");
    } catch (const Error& e) {
        // Thrown anew to give the frame check's message the same ending as the other misfits.
        throw Error(e.what() + std::string(kNotFit));
    }
}

}  // namespace mc
