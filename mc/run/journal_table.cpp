/*
 * Holds a growing table of fixed-size entries as a vector, as a binary journal file behind a
 * bounded buffer, or as a bare count. Choosing a mode closes the previous journal and starts the
 * table afresh, from the recorded entries or count where one is given. The table's size is stored_
 * plus the buffer, and write_out moves entries from the second to the first. Reading back follows
 * the same split: the file's part first, then the buffer.
 */
#include "mc/run/journal_table.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

namespace fs = std::filesystem;

// Bytes of the buffer of a journal and of a read back: one system call per
// 64 KiB.
constexpr std::size_t kBufferBytes = 64 * 1024;

template <class T>
constexpr std::size_t kBufferEntries = kBufferBytes / sizeof(T);

[[noreturn]] void fail(const std::string& path, const char* what, int error_number) {
    throw Error(path + ": " + what + ": " +
                (error_number != 0 ? std::strerror(error_number) : "unknown error"));
}

}  // namespace

template <class T>
JournalTable<T>::~JournalTable() {
    close();
}

// Unwritten entries stay in the buffer. Clearing the pointer lets the destructor or a later change
// of mode call this again without closing the file twice.
template <class T>
void JournalTable<T>::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

template <class T>
void JournalTable<T>::keep_in_memory(std::size_t room) {
    close();
    mode_ = Mode::memory;
    stored_ = 0;
    buffer_.clear();
    buffer_.reserve(room);
}

template <class T>
void JournalTable<T>::count_only(std::int64_t count) {
    close();
    mode_ = Mode::counted;
    stored_ = count;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<T>().swap(buffer_);
}

template <class T>
void JournalTable<T>::stream_to(const std::string& path, std::int64_t on_disk) {
    close();
    // The journal cut to the entries that count, or a new one.
    const auto bytes = static_cast<std::uintmax_t>(on_disk) * sizeof(T);
    std::error_code ec;
    if (on_disk > 0) {
        const auto size = fs::file_size(path, ec);
        if (ec || size < bytes) {
            throw Error(path + ": shorter than the checkpoint records (" +
                        std::to_string(on_disk) + " entries)");
        }
        // Entries written after the checkpoint are cut off, as the continued run makes them again.
        // With 4-byte entries and on_disk 1000, the file is cut to 4000 bytes and the last entry
        // is read from offset 3996.
        fs::resize_file(path, bytes, ec);
        if (ec) fail(path, "cannot shorten file", ec.value());
        // Its last entry, for back().
        errno = 0;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) fail(path, "cannot read file", errno);
        const bool read = std::fseek(in, static_cast<long>(bytes - sizeof(T)), SEEK_SET) == 0 &&
                          std::fread(&last_written_, sizeof(T), 1, in) == 1;
        std::fclose(in);
        if (!read) fail(path, "cannot read file", EIO);
    }
    errno = 0;
    // Append mode keeps the entries just counted, while "wb" empties a file left under the same
    // name.
    file_ = std::fopen(path.c_str(), on_disk > 0 ? "ab" : "wb");
    if (file_ == nullptr) fail(path, "cannot write file", errno);
    mode_ = Mode::journal;
    path_ = path;
    stored_ = on_disk;
    std::vector<T>().swap(buffer_);
    // push writes out when size reaches capacity, so this reservation sets the length of a write:
    // 16384 entries of 4 bytes. The swap before it drops a larger capacity left from memory mode.
    buffer_.reserve(kBufferEntries<T>);
}

template <class T>
void JournalTable<T>::write_out() {
    if (buffer_.empty()) return;
    errno = 0;
    // The flush matters beyond durability: each_chunk opens the file through a second handle,
    // which sees only what has left this one's buffer.
    if (std::fwrite(buffer_.data(), sizeof(T), buffer_.size(), file_) != buffer_.size() ||
        std::fflush(file_) != 0) {
        fail(path_, "cannot write file", errno);
    }
    stored_ += static_cast<std::int64_t>(buffer_.size());
    // Kept because back() must still answer once the buffer is empty.
    last_written_ = buffer_.back();
    buffer_.clear();
}

template <class T>
void JournalTable<T>::flush() {
    if (mode_ == Mode::journal) write_out();
}

template <class T>
void JournalTable<T>::each_chunk(const std::function<void(std::span<const T>)>& chunk) const {
    if (mode_ == Mode::counted) {
        throw Error("the entries of a counted table are not kept (" + std::to_string(stored_) +
                    " entries)");
    }
    if (mode_ == Mode::journal && stored_ > 0) {
        // The journal's entries, a buffer at a time.
        errno = 0;
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        if (file == nullptr) fail(path_, "cannot read file", errno);
        std::vector<T> read(kBufferEntries<T>);
        std::int64_t left = stored_;
        try {
            while (left > 0) {
                // The last chunk may be short: 40000 entries of 4 bytes arrive as 16384, 16384 and
                // 7232.
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::int64_t>(left, read.size()));
                if (std::fread(read.data(), sizeof(T), want, file) != want) {
                    fail(path_, "cannot read file", std::ferror(file) ? errno : EIO);
                }
                chunk(std::span<const T>(read.data(), want));
                left -= static_cast<std::int64_t>(want);
            }
        } catch (...) {
            std::fclose(file);
            throw;
        }
        std::fclose(file);
    }
    if (!buffer_.empty()) chunk(std::span<const T>(buffer_.data(), buffer_.size()));
}

template <class T>
std::vector<T> JournalTable<T>::entries() const {
    std::vector<T> all;
    each_chunk([&all](std::span<const T> part) { all.insert(all.end(), part.begin(), part.end()); });
    return all;
}

template class JournalTable<int>;
template class JournalTable<EnergyRow>;

}  // namespace mc
