/*
 * Hands out the snapshots of a run one at a time, whether they lie in numbered XYZ files or in one
 * XTC trajectory. The constructor reads the run record, picks the form and, for files, fixes the
 * list of numbers; next then fills a Snapshot per call until it returns false. A null trajectory_
 * marks the XYZ form throughout, and next_ is the position in either form. The remaining methods
 * word messages about places in the run and about snapshots that are short of the recorded count.
 */
#include "mc/analysis/snapshot_reader.hpp"

#include <filesystem>

#include "mc/analysis/run_output.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/run/run_record.hpp"

namespace mc {

namespace fs = std::filesystem;

// Without a record, or with one from another program, the default-constructed result is returned,
// and the reader then goes by the files it finds.
RecordedSnapshots recorded_snapshots(const std::string& root) {
    const std::string path = root + "/" + kRunRecordName;
    std::error_code ec;
    RecordedSnapshots recorded;
    if (!fs::exists(path, ec)) return recorded;
    const nlohmann::json record = read_run_record(path);
    if (record.value("program", "") != "fibresim") return recorded;
    recorded.outputs = outputs_from_record(record, path).outputs;
    const auto count = record.find("snapshots");
    if (count != record.end()) {
        // A negative or fractional count is refused here because the reader compares file numbers
        // and frames with it.
        if (!count->is_number_integer() || count->get<std::int64_t>() < 0)
            throw Error(path + ": snapshots: expected a count but found " + count->dump());
        recorded.count = count->get<std::int64_t>();
    }
    return recorded;
}

SnapshotReader::SnapshotReader(const std::string& root, std::size_t nucleosomes)
    : root_(root), nucleosomes_(nucleosomes) {
    const RecordedSnapshots recorded = recorded_snapshots(root);
    recorded_ = recorded.count;
    if (recorded.outputs == OutputSet::compact) {
        trajectory_ = std::make_unique<XtcReader>(xtc_path(root));
        return;
    }
    // The numbered files of the run: as many as its record counts.
    for (int number : snapshot_numbers(root)) {
        // Numbering starts at 0, so a count of 10 keeps files 0 to 9 and leaves out higher ones.
        // Without a count all are kept.
        if (!recorded.count || number < *recorded.count) numbers_.push_back(number);
    }
    // A run still going may have written the last snapshot's centres but not
    // yet its base pairs: that snapshot is left for the next analysis.
    std::error_code missing;
    // Only the highest number is tested; a base-pair file absent further back makes next fail when
    // it gets there.
    if (!numbers_.empty() && !fs::exists(cart_path(root, numbers_.back()), missing))
        numbers_.pop_back();
    if (numbers_.empty())
        throw Error(root + ": no snapshots (output_nucl/nucl_000000_NNNNNN.xyz) to analyse");
}

// After a false return the contents of s are whatever the previous call left.
bool SnapshotReader::next(Snapshot& s) {
    if (trajectory_ == nullptr) {
        if (next_ == numbers_.size()) return false;
        s.number = numbers_[next_++];
        s.origins = read_xyz(cart_path(root_, s.number));
        s.centres = read_xyz(nucl_path(root_, s.number));
        // Later code pairs centre i with position i of the run, so a different number of centres
        // cannot be used.
        if (s.centres.size() != nucleosomes_)
            throw InputError(nucl_path(root_, s.number), 1,
                             format_text("%zu nucleosome centres (one per position of the run)",
                                         nucleosomes_),
                             format_text("%zu", s.centres.size()));
        return true;
    }
    // The frames of the trajectory, as many as the record counts.
    if (recorded_ && static_cast<std::int64_t>(next_) == *recorded_) return false;
    const int number = static_cast<int>(next_);
    if (!trajectory_->next(atoms_)) {
        if (number == 0) throw Error(xtc_path(root_) + ": no snapshots (frames) to analyse");
        return false;
    }
    ++next_;
    split(atoms_, s, number);
    return true;
}

void SnapshotReader::split(const std::vector<std::array<double, 3>>& atoms, Snapshot& s,
                           int number) {
    // Base pair 0, the base pairs, then one atom per nucleosome centre; every
    // frame of the run has as many atoms as the first.
    if (number == 0 && atoms.size() > nucleosomes_) base_pairs_ = atoms.size() - nucleosomes_;
    if (atoms.size() != base_pairs_ + nucleosomes_ || base_pairs_ == 0) {
        throw Error(where(number) + ": expected base pairs and " +
                    std::to_string(nucleosomes_) + " nucleosome centres but found " +
                    std::to_string(atoms.size()) + " atoms");
    }
    s.number = number;
    s.origins.assign(atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(base_pairs_));
    s.centres.assign(atoms.begin() + static_cast<std::ptrdiff_t>(base_pairs_), atoms.end());
}

// For a trajectory the number read is next_, so the answer is meaningful only after next has
// returned false. For files it is known once the reader is constructed. An empty string means
// nothing is lacking or no count was recorded.
std::string SnapshotReader::shortfall() const {
    const auto read = static_cast<std::int64_t>(trajectory_ == nullptr ? numbers_.size() : next_);
    if (!recorded_ || read >= *recorded_) return "";
    return format_text("%s: the run record counts %lld snapshots, %lld of them are there",
                       trajectory_ == nullptr ? (root_ + "/output_nucl").c_str()
                                              : xtc_path(root_).c_str(),
                       static_cast<long long>(*recorded_), static_cast<long long>(read));
}

std::string SnapshotReader::where(int number) const {
    if (trajectory_ == nullptr) return nucl_path(root_, number);
    return xtc_path(root_) + format_text(", frame %d", number);
}

std::string SnapshotReader::centre_places(std::size_t i, std::size_t j) const {
    return trajectory_ == nullptr
               ? format_text("lines %zu and %zu", i + 3, j + 3)
               : format_text("atoms %zu and %zu", base_pairs_ + i + 1, base_pairs_ + j + 1);
}

std::string SnapshotReader::last_written(int last_number) const {
    return trajectory_ == nullptr ? nucl_path(root_, last_number) : xtc_path(root_);
}

}  // namespace mc
