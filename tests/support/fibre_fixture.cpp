/*
 * Writes the input files of small test fibres and reads a model back from them. The sequences come
 * from generators with fixed seeds, so repeated calls give identical fibres. Reading uses relative
 * names, so the working directory must already be the prepared one.
 */
#include "tests/support/fibre_fixture.hpp"

#include <random>

namespace testsupport {

const std::vector<std::string> kFibreDataFiles{
    "stif_qfm1_k_avg_miniorb.dat", "stif_qfm1_di_k_avg_miniorb.dat",
    "conf_nucl_merge_plex_curves.dat", "seq_nucl_1kx5.dat"};

std::string two_core_linker() {
    std::mt19937 gen(201);
    std::string seq;
    for (int i = 0; i < 201; ++i) seq += "ACGT"[gen() % 4];
    return seq + "\n";
}

void prepare_fibre_dir(const TempDir& dir, const std::string& positions,
                       const std::string& sequence) {
    copy_data_files(dir.path(), kFibreDataFiles);
    write_file(dir.path() / "pos.dat", positions);
    write_file(dir.path() / "seq.dat", sequence);
}

mc::FibreModel read_fixture_model(const mc::ModelSettings& settings) {
    const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
    std::vector<int> positions = mc::read_positions(inputs);
    return mc::read_fibre_model(inputs, mc::measure_fibre(inputs, std::move(positions)), false,
                                settings);
}

void write_crowded_fibre(const std::filesystem::path& dir, int count) {
    // Seeding with the count ties each fibre size to one sequence. A count of 3 gives 81 bases and
    // positions "10 30 50".
    std::mt19937 gen(static_cast<unsigned>(count));
    std::string seq;
    for (int i = 0; i < 20 * count + 21; ++i) seq += "ACGT"[gen() % 4];
    write_file(dir / "seq.dat", seq + "\n");
    std::string positions;
    for (int i = 0; i < count; ++i) positions += (i ? " " : "") + std::to_string(10 + 20 * i);
    write_file(dir / "pos.dat", positions + "\n");
}

}  // namespace testsupport
