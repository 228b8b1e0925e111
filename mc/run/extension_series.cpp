/*
 * Writes each sample as one table row and keeps its z coordinate in memory, so rows and list share
 * one order.
 */
#include "mc/run/extension_series.hpp"

namespace mc {

ExtensionSeries::ExtensionSeries(const std::string& path) : file_(path) {
    file_.write("move\tend_x\tend_y\textension\n");
}

void ExtensionSeries::add(long long moves, const std::array<double, 3>& end) {
    file_.print("%lld\t%.10g\t%.10g\t%.10g\n", moves, end[0], end[1], end[2]);
    extensions_.push_back(end[2]);
}

void ExtensionSeries::close() { file_.close(); }

}  // namespace mc
