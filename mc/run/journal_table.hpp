// A table that a run appends to for as long as it goes: the move tables and
// the energy rows of a fibre run. It keeps its entries in one of three ways:
//
//   in memory   every entry (short runs, tests);
//   journal     a bounded buffer, written out to the end of a journal file
//               when full and at every flush, so that a run of any length
//               holds a few thousand entries at most and makes one write
//               per buffer, not one per entry;
//   counted     the number of entries only (a table the run does not write).
//
// Entries of a journal beyond the last flush are in memory only; a table
// read back (each_chunk) gives those after the journal's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "mc/run/run_tables.hpp"

namespace mc {

template <class T>
class JournalTable final : public EntrySource<T> {
  public:
    /// An empty table kept in memory.
    JournalTable() = default;
    /// Closes the journal; entries pushed since the last flush are not written.
    ~JournalTable() override;
    JournalTable(const JournalTable&) = delete;
    JournalTable& operator=(const JournalTable&) = delete;

    /// Keeps every entry in memory, with room for `room` of them reserved
    /// (more are kept too). Empties the table.
    void keep_in_memory(std::size_t room);
    /// Counts the entries only, starting from `count`.
    void count_only(std::int64_t count);
    /// Streams the entries to the journal `path`, which keeps its first
    /// `on_disk` entries (cut there); with `on_disk` 0 a new empty journal.
    /// Throws mc::Error naming the file when it cannot be made or is shorter
    /// than `on_disk` entries.
    void stream_to(const std::string& path, std::int64_t on_disk);

    /// Appends an entry; allocates nothing once the table streams or counts.
    void push(const T& entry) {
        if (mode_ == Mode::counted) {
            ++stored_;
            return;
        }
        if (mode_ == Mode::journal && buffer_.size() == buffer_.capacity()) write_out();
        buffer_.push_back(entry);
    }
    /// Takes back the entry pushed last, which must not have been flushed
    /// yet (a move that is made again). Throws std::logic_error otherwise.
    void drop_last() {
        if (mode_ == Mode::counted && stored_ > 0) {
            --stored_;
        } else if (mode_ != Mode::counted && !buffer_.empty()) {
            buffer_.pop_back();
        } else {
            throw std::logic_error("JournalTable::drop_last: the last entry is already written");
        }
    }

    /// Entries in the table.
    std::int64_t size() const { return stored_ + static_cast<std::int64_t>(buffer_.size()); }
    /// The entry pushed last. Throws std::logic_error for an empty or a
    /// counted table.
    const T& back() const {
        if (!buffer_.empty()) return buffer_.back();
        if (mode_ != Mode::journal || stored_ == 0)
            throw std::logic_error("JournalTable::back: no entry kept");
        return last_written_;
    }
    /// Whether the entries themselves are kept (in memory or in a journal).
    bool keeps_entries() const { return mode_ != Mode::counted; }

    /// Writes the buffer to the journal and hands it to the system (nothing
    /// to do in memory or counted): size() entries are then in the file.
    /// Throws mc::Error naming the file.
    void flush();

    /// Every entry in order: a journal's from the file, then those not yet
    /// written. Throws mc::Error for a counted table, and naming the journal
    /// when it cannot be read.
    void each_chunk(const std::function<void(std::span<const T>)>& chunk) const override;
    /// Every entry, read back into memory (for short tables and tests).
    std::vector<T> entries() const;

  private:
    enum class Mode { memory, journal, counted };
    void write_out();
    void close();

    Mode mode_ = Mode::memory;
    std::vector<T> buffer_;
    std::int64_t stored_ = 0;  ///< entries in the journal, or counted
    T last_written_{};         ///< the journal's last entry
    std::string path_;
    std::FILE* file_ = nullptr;
};

/// The tables of a fibre run.
using MoveEntries = JournalTable<int>;
using EnergyEntries = JournalTable<EnergyRow>;

extern template class JournalTable<int>;
extern template class JournalTable<EnergyRow>;

}  // namespace mc
