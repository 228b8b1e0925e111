// chainsim: Metropolis Monte Carlo of a bare DNA chain in the
// sequence-dependent elastic model (tetranucleotide steps, dinucleotide
// ends); after every variation it writes the step parameters, rebuilds an
// all-atom model of the chain and appends the parameters to six tables.
//
//   chainsim [--moves <number of moves>]      (default 100000 moves)
//            [--temperature T] [--elastic-divisor D] [--force F]
//            [--sample-every <moves>]
//
// Everything is read from and written to the working directory:
//   inputs   my_seq_56mer.dat (sequence), output_reordered.tab (tetranucleotide
//            table), stif_qfm0_dimer.dat (dinucleotide table), conf.dat
//            (initial step parameters)
//   outputs  output_tables_helpar/table_all_{shif,...,twis}.dat,
//            output_dnaflex/output_coordinates_NNNNNN.dat and
//            output_velmora/structure_NNNNNN.pdb; the three directories must
//            exist. With --force or --sample-every also
//            output_tables_helpar/extension.tsv, the chain's end-to-end vector
//            every <moves> moves.
// The rebuild root is the working directory, so the structures land in its
// output_velmora; the standard bases are read below VELMORA (unset:
// structure/ of the data directory). The two tables come from the data
// directory when the working directory does not hold them. MC_SEED overrides the seed (the current
// time). The run itself is mc/analysis/chainsim_run.hpp, which the Python module calls too; the
// structure library's rebuild is handed to it here.
#include <string>
#include <vector>

#include "mc/analysis/chainsim_run.hpp"
#include "mc/base/program.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_local.hpp"

int main(int argc, char** argv) {
    const mc::ChainRebuild rebuild{
        &structure::structure_data_problem, static_cast<int>(structure::kMaxBasePairs),
        [](int n, const mc::CharTable& names, const mc::DoubleTable& parameters, int variation,
           mc::CharTable& lines, const std::string& root) {
            structure::clear_terminal();
            structure::VOLK_build(n, names, parameters, variation, lines, root);
        }};
    return mc::run_main(mc::kChainsimHelp.name, [&] {
        return mc::run_chainsim(std::vector<std::string>(argv, argv + argc), rebuild).status;
    });
}
