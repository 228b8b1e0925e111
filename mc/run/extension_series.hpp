// The end-to-end vector of a bare chain sampled during its run, written as
// a table beside the run's other tables: one row per sample, "move",
// "end_x", "end_y", "extension" (the origin of the last base pair in
// angstrom, base pair 0 at the origin; the extension is its z coordinate,
// along the stretching force), tab-separated under a header line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mc/base/output_file.hpp"

namespace mc {

/// The file name of the series, in the directory of the helical tables.
inline constexpr const char* kExtensionSeriesName = "extension.tsv";

class ExtensionSeries {
  public:
    /// Creates the file (under a temporary name until close()); throws
    /// mc::Error naming the path when it cannot be created.
    explicit ExtensionSeries(const std::string& path);

    /// Appends the sample after `moves` moves with the chain's end `end`.
    void add(long long moves, const std::array<double, 3>& end);

    /// The extensions so far (angstrom), in order.
    const std::vector<double>& extensions() const { return extensions_; }

    /// Closes the file (renamed, or handed to the current OutputStage);
    /// throws mc::Error when it could not be written.
    void close();

  private:
    OutputFile file_;
    std::vector<double> extensions_;
};

}  // namespace mc
