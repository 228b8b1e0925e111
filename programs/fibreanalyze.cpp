// fibreanalyze: the observables, equilibration and errors of a fibre run.
//   fibreanalyze <output directory>
#include <cstdio>
#include <string>

#include "mc/analysis/run_analysis.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/program.hpp"

int main(int argc, char** argv) {
    return mc::run_main("fibreanalyze", [&] {
        if (argc != 2) throw mc::Error("usage: fibreanalyze <output directory>");
        const std::string root = argv[1];
        const mc::AnalysisResult r = mc::analyze_run(root);
        std::printf("analysed %d snapshots of %s; equilibration: the first %d discarded\n",
                    r.snapshots, root.c_str(), r.cut);
        std::printf("wrote %s/output_velmora/independence_000000.dat and %s/{observables,contacts,summary,frames}.tsv\n",
                    root.c_str(), r.directory.c_str());
        return 0;
    });
}
