#include "tests/support/engine_runs.hpp"

#include <cstdlib>

#include "mc/energy.hpp"
#include "mc/run_setup.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

bool RecordingEngine::overlap(mc::FibreSystem& s, int changed, bool full) {
    const bool o = engine_->overlap(s, changed, full);
    calls.push_back({false, o, {}});
    return o;
}

mc::InteractionEnergies RecordingEngine::energies(mc::FibreSystem& s, int changed, bool full) {
    const mc::InteractionEnergies e = engine_->energies(s, changed, full);
    calls.push_back({true, false, e});
    return e;
}

FibreCase two_core_case() {
    return {kTwoCorePositions, two_core_linker()};
}

FibreCase example12_case() {
    const std::filesystem::path example = std::filesystem::path(MC_SOURCE_DIR) / "examples/fibre12";
    return {read_file(example / "positions.dat"), read_file(example / "linker.dat")};
}

EngineRun run_engine(const std::filesystem::path& dir, const FibreCase& fibre, int iterations,
                     const mc::CycleProfile& profile, std::unique_ptr<mc::FibreEngine> engine,
                     unsigned seed) {
    // The run directory, as fibreprep leaves it.
    copy_data_files(dir, kFibreDataFiles);
    write_file(dir / "pos.dat", fibre.positions);
    write_file(dir / "seq.dat", fibre.sequence);
    for (const char* d : mc::kOutputDirs) std::filesystem::create_directories(dir / "out" / d);
    const ScopedCwd cwd(dir);
    const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
    std::vector<int> positions = mc::read_positions(inputs);

    EngineRun run;
    run.system = std::make_unique<mc::FibreSystem>(mc::measure_fibre(inputs, positions), positions);
    mc::FibreSystem& s = *run.system;
    mc::read_model_data(s, inputs, false);
    s.helpars_mc = s.eq_mc;
    mc::write_initial_parameters("conf_fiber.dat", s.sizes.itot_mc, s.helpars_mc);
    mc::set_up_model(s, inputs, iterations, false);

    // The cycle, recorded.
    run.engine = std::make_unique<RecordingEngine>(std::move(engine));
    run.record = std::make_unique<mc::CycleRecord>(iterations, iterations / 1000 + 2);
    std::srand(seed);
    mc::run_cycle(s, *run.engine, profile, "out", *run.record);
    run.calls = run.engine->calls;
    return run;
}

}  // namespace testsupport
