/*
 * Turns the final state and counters of a fibre run into its closing tables, parameter file and
 * printed summary, and clears such results of earlier runs. Both close-outs read an accepted
 * conformation and the cycle's record without changing them, and write out and close the helical
 * files they are given. Removal and writing build their settings with the same function, so they
 * differ only in the iteration count.
 */
#include "mc/run/fibre_output.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "mc/run/snapshots.hpp"
#include "mc/base/timing.hpp"

namespace mc {

RunSettings fibresim_settings(std::int64_t iterations) {
    RunSettings settings;
    settings.it_mc = iterations;
    return settings;
}

namespace {

// Whether `name` is "<prefix>_mcsteps_<m>_mc_<any count>_metr_<t>_simann_<a>_...": a
// close-out file of fibresim's settings `s`, of any length of run.
bool close_out_of_any_length(const std::string& name, const std::string& prefix,
                             const RunSettings& s) {
    // The count of iterations lies between head and tail and is skipped unread. With it_mcsteps 1,
    // metr_on 1 and do_sim_ann 0, "pars_mcsteps_1_mc_5000_metr_1_simann_0_x" matches: the scan
    // passes over 5000 and stops at the underscore where the tail begins.
    const std::string head = prefix + format_text("_mcsteps_%d_mc_", s.it_mcsteps);
    const std::string tail = format_text("_metr_%d_simann_%d_", s.metr_on, s.do_sim_ann);
    if (name.rfind(head, 0) != 0) return false;
    std::size_t at = head.size();
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    // At least one digit is required, and whatever follows the tail is accepted. A name that ends
    // with its digits leaves an empty rest, which compares unequal without throwing, since the
    // position never exceeds the size.
    return at > digits && name.compare(at, tail.size(), tail) == 0;
}

}  // namespace

void remove_fibresim_results(const std::string& root) {
    // The 0 has no effect here, because the matching ignores the iteration count.
    const RunSettings s = fibresim_settings(0);
    namespace fs = std::filesystem;
    for (const auto& [dir, prefixes] :
         {std::pair<const char*, std::vector<std::string>>{
              "output_acc", {"acc_dna_mc", "acc_vol", "acc_wholemc"}},
          {"output_velmora", {"pars"}}}) {
        std::error_code ec;
        // Given an error code, the iterator of a directory that cannot be opened is the end
        // iterator, so a root without this directory is passed over.
        for (const auto& entry : fs::directory_iterator(root + "/" + dir, ec)) {
            const std::string name = entry.path().filename().string();
            for (const std::string& prefix : prefixes) {
                if (close_out_of_any_length(name, prefix, s)) fs::remove(entry.path(), ec);
            }
        }
    }
}

namespace {

// Final positions, frames and centres of a variation.
void write_final_state(const AcceptedConformation& c, const std::string& root) {
    const FibreSizes& s = c.model().topology.sizes();
    write_bp_pos_in_table(s.len_all, 0, c.bp_pos(), root, kNoSnapshot);
    write_bp_triad_in_table(s.len_all, 0, c.bp_orient(), root, kNoSnapshot);
    write_nucl_pos_in_table(s.no_nucl, 0, c.centres(), root, kNoSnapshot);
}

void print_time(const char* what, int ms) { std::fputs(time_line(what, ms).c_str(), stdout); }

}  // namespace

void fibresim_close_out(const AcceptedConformation& c, const CycleRecord& record,
                        HelicalFiles& helical, const RunInfo& info) {
    const std::string& root = info.root;
    const FibreModel& model = c.model();
    const FibreSizes& s = model.topology.sizes();
    const int n = s.itot_mc;
    // These settings hold the planned length even after an early stop: planned 10000 and stopped
    // at 4000, it_mc is 10000 while the rates divide by 4000.
    const RunSettings settings = fibresim_settings(record.num_red_mc);
    // The iterations made: all of them unless the run was stopped early.
    const std::int64_t iterations = std::min(record.cursor.psi, record.num_red_mc);

    // Final snapshots, without a snapshot number.
    write_final_state(c, root);
    write_helpars_in_table(n, 0, c.parameters(), root, kNoSnapshot);
    write_bp_nucl_pos_in_table_GRO(s.len_all, 0, c.bp_pos(), s.no_nucl, c.centres(), root,
                                   kNoSnapshot);

    // Move tables (unless the run only counts the moves) and the energy
    // table, read back from the record's tables.
    if (record.outputs.move_tables()) {
        write_move_table(MoveTable::every_move, record.every_move, settings, root);
        write_move_table(MoveTable::overlap_free, record.overlap_free, settings, root);
        write_move_table(MoveTable::accepted, record.accepted, settings, root);
    }
    std::printf("it_each_en %d\n", 0);
    write_energy_table(0, record.energy_rows, root);

    // Helical rows and the parameter file. Without any overlap-free trial
    // the file records the accepted total energy.
    helical.write_rows_and_close(c.parameters(), n, model.param_order);
    RunResult result;
    // The last trial that passed the overlap test counts here even if it was then rejected, so
    // this can differ from accepted_total.
    result.tot_en = record.any_trial ? record.trial_total : record.accepted_total;
    result.rate_denominator = iterations;
    // The cycle leaves move 0 out of both counts but not out of the denominator: 1000 iterations,
    // each accepted, give 999 of 1000.
    result.overlap_free = record.overlap_free_count();
    result.accepted = record.accepted_count();
    write_pars_in_file(info.sequence_path, model.topology.positions(), settings, result, root);

    // Summary: rates, timings and the mean energy over the one variation.
    float energy_sum = 0.0f;
    // With a single term the mean is the accepted total rounded to float.
    energy_sum += static_cast<float>(record.accepted_total);
    const float mean_energy = energy_sum / 1;
    std::printf("Acceptance rate for Volume overlap: %lf\n",
                acceptance_rate(result.overlap_free, iterations));
    std::printf("Acceptance rate for overall MC: %lf\n",
                acceptance_rate(result.accepted, iterations));
    // An overlapping iteration does not update this time, so it belongs to the last one that
    // reached the Metropolis test.
    print_time("Time taken for one MC step MC", record.last_iteration_ms);
    std::printf("Time taken for one of the %d variations with %d MC steps: %d seconds %d "
                "milliseconds\n",
                1, 1, 0, 0);
    print_time("Time taken for reconstruction", 0);
    std::printf("Mean energy after %lld stabilization steps and modifying %d times by %d MC steps: "
                "%f eV\n",
                static_cast<long long>(iterations), 1, 1, mean_energy);
    print_time("Time taken for whole algorithm", elapsed_ms(info.started));
}

void early_close_out(const AcceptedConformation& c, const CycleRecord& record,
                     HelicalFiles& helical, const std::string& root) {
    write_final_state(c, root);
    // The row count comes from the flags themselves, one per iteration made, so an early stop
    // shortens the table. The cycle must have run with overlap_flags set in its profile, or there
    // are no rows.
    const std::vector<int> flags = record.overlap_flags.entries();
    write_vol_olap_in_table(static_cast<int>(flags.size()), 0, flags, root);
    helical.write_rows_and_close(c.parameters(), c.model().topology.flexible_steps(),
                                 c.model().param_order);
}

}  // namespace mc
