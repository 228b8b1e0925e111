/*
 * Keeps one output file per helical parameter open for the whole run: the constructor creates
 * them, each write_rows call adds one variation to every file, and close ends them.
 */
#include "mc/run/helical_files.hpp"

#include "mc/run/run_tables.hpp"

namespace mc {

HelicalFiles::HelicalFiles(const std::string& root) {
    for (const char* name : kParameterNames) {
        files_.push_back(std::make_unique<OutputFile>(root + "/output_tables_helpar/table_all_" +
                                                      name + ".dat"));
    }
}

void HelicalFiles::write_rows(const DoubleTable& helpars, int count, const ParameterOrder& order) {
    CharTable entries = char_aloc2d(count + 1, kEntryLength);
    // File i belongs to kParameterNames[i], so order[i] must give the helpars row of that same
    // parameter.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        write_hel_coord_in_table(entries, count, helpars, order[i]);
        // The bound is inclusive because the table has count + 1 entries.
        for (int e = 0; e <= count; ++e) files_[i]->write(entries[e]);
    }
}

void HelicalFiles::close() {
    for (auto& f : files_) f->close();
}

void HelicalFiles::write_rows_and_close(const DoubleTable& helpars, int count,
                                        const ParameterOrder& order) {
    write_rows(helpars, count, order);
    close();
}

}  // namespace mc
