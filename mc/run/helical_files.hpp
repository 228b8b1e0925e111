// The six helical-coordinate files of a run,
// "<root>/output_tables_helpar/table_all_shif.dat" ... "table_all_twis.dat":
// created (under temporary names) when the run starts, one row of values per
// variation, renamed when the run closes them at its end. A run that stops
// early leaves the files of an earlier run as they were.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mc/base/output_file.hpp"
#include "mc/model/sequence.hpp"
#include "mc/base/tables.hpp"

namespace mc {

class HelicalFiles {
public:
    /// Creates the six files; throws mc::Error naming the path that fails.
    explicit HelicalFiles(const std::string& root);

    /// Appends to file i the row `order[i]` of helpars over `count` steps:
    /// one line of values and an empty line.
    void write_rows(const DoubleTable& helpars, int count, const ParameterOrder& order);
    /// Closes the six files; throws mc::Error when one could not be written.
    void close();
    /// write_rows, then close.
    void write_rows_and_close(const DoubleTable& helpars, int count, const ParameterOrder& order);

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace mc
