#include "mc/chain/rebuild.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/chain/chain.hpp"
#include "mc/chain/rebuild_walk.hpp"
#include "mc/base/errors.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;

// The working or the store set of a chain of n steps.
struct ChainSet {
    explicit ChainSet(int n)
        : pos(mc::dbl_aloc2d(n, 3)),
          orient(mc::dbl_aloc3d(n, 3, 3)),
          mid(mc::dbl_aloc3d(n, 3, 3)),
          step(mc::dbl_aloc3d(n, 3, 3)),
          ph(mc::dbl_aloc2d(2 * n + 2, 6)) {}
    mc::DoubleTable pos;
    mc::DoubleTable3 orient, mid, step;
    mc::DoubleTable ph;
};

// Phosphate scratch of the driver: origins with base pair 0, mid-points.
struct PhosphateScratch {
    explicit PhosphateScratch(int n)
        : bp_pos0(mc::dbl_aloc2d(n + 1, 6)), mid(mc::dbl_aloc2d(n + 1, 6)) {}
    void refresh(const mc::DoubleTable& pos) {
        for (int k = 0; k < pos.rows(); ++k)
            for (int i = 0; i < 3; ++i) bp_pos0[k + 1][i] = pos[k][i];
    }
    mc::DoubleTable bp_pos0, mid;
};

::testing::AssertionResult same_bits(std::span<const double> expected,
                                     std::span<const double> actual, const char* what) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << what << ": sizes differ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(expected[i]) != std::bit_cast<std::uint64_t>(actual[i])) {
            return ::testing::AssertionFailure() << what << " element " << i << ": expected "
                                                 << expected[i] << ", found " << actual[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// A full build of `h` and its phosphates, to compare against.
ChainSet reference(const mc::DoubleTable& h) {
    const int n = h.cols();
    ChainSet ref(n);
    mc::build_chain(n, 3, h, ref.pos, ref.orient, ref.mid, ref.step);
    PhosphateScratch scratch(n);
    scratch.refresh(ref.pos);
    mc::ph_pos(n + 1, scratch.mid, scratch.bp_pos0, ref.orient, mc::FibreConstants{}.phosphate_radius, ref.ph);
    return ref;
}

::testing::AssertionResult same_chain(const ChainSet& expected, const ChainSet& actual) {
    for (auto r : {same_bits(expected.pos.flat(), actual.pos.flat(), "bp_pos"),
                   same_bits(expected.orient.flat(), actual.orient.flat(), "bp_orient"),
                   same_bits(expected.mid.flat(), actual.mid.flat(), "rot_mid"),
                   same_bits(expected.step.flat(), actual.step.flat(), "rot_step"),
                   same_bits(expected.ph.flat(), actual.ph.flat(), "ph_xyz")}) {
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

// Random parameters of B-DNA-like steps; some steps have tilt or roll (or
// both) exactly zero.
void randomise_step(mc::DoubleTable& h, int k, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double centre[6] = {0, 0, 3.35, 0, 2, 34};
    const double spread[6] = {1, 1, 0.3, 6, 8, 6};
    for (int p = 0; p < 6; ++p) h[p][k] = centre[p] + spread[p] * u(rng);
    switch (rng() % 6) {
        case 0:
            h[3][k] = 0;
            break;
        case 1:
            h[4][k] = 0;
            break;
        case 2:
            h[3][k] = h[4][k] = 0;
            break;
        default:
            break;
    }
}

// The cycle of the fibre driver on a bare chain: moves at random steps,
// incremental rebuilds, rejections by the overlap test (before the
// phosphates) or the Metropolis test (after), acceptances. After every move
// the working set and the store set equal a full build of the accepted
// parameters, and the incremental phosphates equal a full placement.
TEST(IncrementalRebuild, RandomMovesKeepWorkingAndStoreSetsEqualToAFullBuild) {
    const int n = 160;
    std::mt19937 rng(20240611);
    mc::DoubleTable accepted = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) randomise_step(accepted, k, rng);

    // Full build, phosphates, everything into the store.
    ChainSet work(n), store(n);
    PhosphateScratch scratch(n);
    mc::build_chain(n, 3, accepted, work.pos, work.orient, work.mid, work.step);
    scratch.refresh(work.pos);
    mc::ph_pos(n + 1, scratch.mid, scratch.bp_pos0, work.orient, mc::FibreConstants{}.phosphate_radius, work.ph);
    mc::copy_chain_rows(0, n, store.orient, store.pos, work.orient, work.pos);
    mc::copy_rotation_rows(0, n, store.mid, store.step, work.mid, work.step);
    mc::copy_phosphate_rows(0, 2 * n + 2, store.ph, work.ph);

    for (int move = 0; move < 300; ++move) {
        SCOPED_TRACE(::testing::Message() << "move " << move);
        const int k = move % 10 == 0 ? 0 : move % 10 == 1 ? n - 1 : static_cast<int>(rng() % n);
        mc::DoubleTable trial = accepted;
        randomise_step(trial, k, rng);
        mc::rebuild_from_step(n, k, 3, trial, work.pos, work.orient, work.mid, work.step);

        // The rebuilt chain is the full build of the trial.
        const ChainSet expected = reference(trial);
        ASSERT_TRUE(same_bits(expected.pos.flat(), work.pos.flat(), "trial bp_pos"));
        ASSERT_TRUE(same_bits(expected.orient.flat(), work.orient.flat(), "trial bp_orient"));
        ASSERT_TRUE(same_bits(expected.mid.flat(), work.mid.flat(), "trial rot_mid"));
        ASSERT_TRUE(same_bits(expected.step.flat(), work.step.flat(), "trial rot_step"));

        const int outcome = static_cast<int>(rng() % 3);  // 0 overlap, 1 reject, 2 accept
        if (outcome >= 1) {
            scratch.refresh(work.pos);
            mc::partial_ph_pos(n + 1, scratch.mid, scratch.bp_pos0, work.orient,
                               mc::FibreConstants{}.phosphate_radius, work.ph, k);
            ASSERT_TRUE(same_bits(expected.ph.flat(), work.ph.flat(), "trial ph_xyz"));
        }
        if (outcome <= 1) {
            // Restore from the store set.
            mc::copy_chain_rows(k, n, work.orient, work.pos, store.orient, store.pos);
            mc::copy_rotation_rows(k, k + 1, work.mid, work.step, store.mid, store.step);
            if (outcome == 1) mc::copy_phosphate_rows(2 * k, 2 * n + 2, work.ph, store.ph);
        } else {
            // Save into the store set.
            mc::copy_chain_rows(k, n, store.orient, store.pos, work.orient, work.pos);
            mc::copy_rotation_rows(k, k + 1, store.mid, store.step, work.mid, work.step);
            mc::copy_phosphate_rows(2 * k, 2 * n + 2, store.ph, work.ph);
            accepted = trial;
        }
        const ChainSet now = reference(accepted);
        ASSERT_TRUE(same_chain(now, work));
        ASSERT_TRUE(same_chain(now, store));
    }
}

// A chain of n random steps (into h), built in full.
ChainSet random_chain(int n, mc::DoubleTable& h, std::mt19937& rng) {
    h = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) randomise_step(h, k, rng);
    ChainSet chain(n);
    mc::build_chain(n, 3, h, chain.pos, chain.orient, chain.mid, chain.step);
    return chain;
}

TEST(IncrementalRebuild, LastStepMovesOnlyTheLastBasePairAndRepeatsAreIdentical) {
    const int n = 20;
    std::mt19937 rng(7);
    mc::DoubleTable h;
    ChainSet work = random_chain(n, h, rng);
    const ChainSet before = work;

    randomise_step(h, n - 1, rng);
    mc::rebuild_from_step(n, n - 1, 3, h, work.pos, work.orient, work.mid, work.step);
    EXPECT_TRUE(same_bits(before.pos.flat().first(3 * (n - 1)), work.pos.flat().first(3 * (n - 1)),
                          "rows before the last"));
    EXPECT_NE(before.pos[n - 1][0], work.pos[n - 1][0]);

    const ChainSet once = work;
    mc::rebuild_from_step(n, n - 1, 3, h, work.pos, work.orient, work.mid, work.step);
    EXPECT_TRUE(same_chain(once, work));

    EXPECT_THROW(mc::rebuild_from_step(n, n, 3, h, work.pos, work.orient, work.mid, work.step),
                 mc::Error);
    EXPECT_THROW(mc::rebuild_from_step(n, -1, 3, h, work.pos, work.orient, work.mid, work.step),
                 mc::Error);
}

// Runs of steps that repeat an earlier run (as the cores of a fibre repeat
// one core) are read from that run: the rebuild still equals a full build
// bit for bit, for moves before, between and after the runs, and for runs
// that touch the changed step, the chain's end or one another. With a frame
// stride the rebuild writes after the changed step only rows 4 m - 1 and
// 4 m, the row before each run and each run's last; complete_row walks to
// any other row from the last written before it, and complete_base_pairs
// fills in the rest to the full build again.
TEST(IncrementalRebuild, RepeatedRunsReadFromTheirSourceGiveTheFullBuild) {
    const int n = 90;
    struct Case {
        const char* name;
        std::vector<mc::RepeatedSteps> repeats;
    };
    const std::vector<Case> cases = {
        {"none", {}},
        {"two runs of one source", {{30, 12, 5}, {60, 12, 5}}},
        {"adjacent runs, the last at the chain's end", {{40, 10, 0}, {50, 10, 0}, {80, 10, 0}}},
        {"single steps", {{20, 1, 3}, {21, 1, 3}, {89, 1, 3}}},
    };
    for (const int stride : {0, 4})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", frame stride " << stride);
        std::mt19937 rng(31);
        mc::DoubleTable h = mc::dbl_aloc2d(6, n);
        for (int k = 0; k < n; ++k) randomise_step(h, k, rng);
        const auto copy_repeats = [&] {
            for (const mc::RepeatedSteps& r : c.repeats)
                for (int i = 0; i < r.count; ++i)
                    for (int p = 0; p < 6; ++p) h[p][r.first + i] = h[p][r.source + i];
        };
        copy_repeats();
        ChainSet work(n);
        mc::build_chain(n, 3, h, work.pos, work.orient, work.mid, work.step);
        const auto repeated = [&](int k) {
            for (const mc::RepeatedSteps& r : c.repeats) {
                if ((k >= r.first && k < r.first + r.count) ||
                    (k >= r.source && k < r.source + r.count))
                    return true;
            }
            return false;
        };
        for (int move = 0; move < 60; ++move) {
            const int k = static_cast<int>(rng() % n);
            if (repeated(k)) {
                EXPECT_THROW(mc::rebuild_from_step(n, k, 3, h, work.pos, work.orient, work.mid,
                                                      work.step, c.repeats),
                             mc::Error);
                continue;
            }
            randomise_step(h, k, rng);
            mc::rebuild_from_step(n, k, 3, h, work.pos, work.orient, work.mid, work.step,
                                     c.repeats, stride);
            SCOPED_TRACE(::testing::Message() << "move " << move << " at step " << k);
            ChainSet expected(n);
            mc::build_chain(n, 3, h, expected.pos, expected.orient, expected.mid, expected.step);
            if (stride > 0) {
                // The base pairs written: rows up to k, and after k rows 4 m - 1 and 4 m,
                // the row before each run and each run's last.
                const auto kept = [&](int row) {
                    bool written = row <= k || row % stride == 0 || row % stride == stride - 1;
                    for (const mc::RepeatedSteps& r : c.repeats) {
                        written = written || row == r.first - 1 || row == r.first + r.count - 1;
                    }
                    return written;
                };
                for (int row = 0; row < n; ++row) {
                    if (kept(row)) {
                        ASSERT_TRUE(same_bits({expected.orient[row][0], 9},
                                              {work.orient[row][0], 9}, "written frame"))
                            << "row " << row;
                        ASSERT_TRUE(same_bits({expected.pos[row], 3}, {work.pos[row], 3},
                                              "written origin"))
                            << "row " << row;
                    }
                }
                // A row the next rebuild may start from, and the rows walked to it.
                const int row = k + 1 + static_cast<int>(rng() % (n - k));
                if (row < n) {
                    mc::complete_row(n, row, k + 1, stride, h, work.pos, work.orient, work.mid,
                                     work.step);
                    for (int r = row; r > k && (r == row || !kept(r + 1)); --r) {
                        ASSERT_TRUE(same_bits({expected.orient[r][0], 9}, {work.orient[r][0], 9},
                                              "frame walked to"))
                            << "row " << r << " walked to " << row;
                        ASSERT_TRUE(same_bits({expected.pos[r], 3}, {work.pos[r], 3},
                                              "origin walked to"))
                            << "row " << r << " walked to " << row;
                    }
                }
                mc::complete_base_pairs(n, k + 1, h, work.pos, work.orient, work.mid, work.step,
                                        c.repeats);
            }
            ASSERT_TRUE(same_bits(expected.pos.flat(), work.pos.flat(), "bp_pos"));
            ASSERT_TRUE(same_bits(expected.orient.flat(), work.orient.flat(), "bp_orient"));
        }
    }
}

// Steps without bend or turn give frames with exact zeros, of either sign
// in the products; the rebuild from every step still equals the full build
// bit for bit, zeros with their signs.
TEST(IncrementalRebuild, ExactZerosKeepTheirSigns) {
    const double steps[][6] = {{0, 0, 3.4, 0, 0, 0},      {0, 0, 3.4, 0, 0, -90},
                               {0, 0, 3.4, -0.0, 0, 180}, {0.5, 0, 3.4, 0, -0.0, -36},
                               {0, 0, 3.4, 0, 0, 90},     {0, -0.5, 3.4, 90, 0, 0},
                               {0, 0, 3.4, 0, -90, 0},    {-0.0, 0, 3.4, 0, 0, 270}};
    const int kinds = static_cast<int>(std::size(steps));
    const int n = 3 * kinds;
    mc::DoubleTable h = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 6; ++p) h[p][k] = steps[(k * 5) % kinds][p];
    const ChainSet expected = reference(h);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(::testing::Message() << "rebuilt from step " << k);
        ChainSet work = expected;
        for (int row = k; row < n; ++row) {
            for (int i = 0; i < 3; ++i) work.pos[row][i] = 7;
            for (int i = 0; i < 9; ++i) work.orient[row][i / 3][i % 3] = 7;
        }
        mc::rebuild_from_step(n, k, 3, h, work.pos, work.orient, work.mid, work.step);
        ASSERT_TRUE(same_bits(expected.pos.flat(), work.pos.flat(), "bp_pos"));
        ASSERT_TRUE(same_bits(expected.orient.flat(), work.orient.flat(), "bp_orient"));
    }
}

// Every build of the walk this processor runs (the rebuilds take only the
// last) gives the full build's bits: a chain of random steps and of steps
// with exact zeros, walked in runs that start at any phase of the frame
// stride, writes exactly the base pairs the stride keeps, and leaves the
// last one as its state.
TEST(CachedWalk, EveryBuildGivesTheFullBuildsBits) {
    const double flat[][6] = {{0, 0, 3.4, 0, 0, 0}, {0, 0, 3.4, -0.0, 0, 180},
                              {0, -0.5, 3.4, 90, 0, 0}, {-0.0, 0, 3.4, 0, -90, 0}};
    const int n = 240;
    std::mt19937 rng(5);
    mc::DoubleTable h = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) {
        randomise_step(h, k, rng);
        if (k % 9 == 4)
            for (int p = 0; p < 6; ++p) h[p][k] = flat[(k / 9) % std::size(flat)][p];
    }
    const ChainSet expected = reference(h);
    const auto builds = mc::walk_builds();
    ASSERT_FALSE(builds.empty());
    EXPECT_STREQ(builds.front().name, "baseline");
    // Runs of 1, 2, ... steps from row 1 on, lengths cycling so that runs
    // start at every phase.
    const int lengths[] = {1, 2, 5, 7, 13, 30, 3, 61};
    for (const mc::WalkBuild& build : builds) {
        for (const int stride : {0, 4, 7}) {
            SCOPED_TRACE(::testing::Message() << build.name << ", frame stride " << stride);
            std::vector<double> pos(3 * n, 7.0);
            std::vector<double> frames(9 * n, 7.0);
            mc::WalkState state = mc::walk_state(mc::frame_data(expected.orient, 0),
                                                 expected.pos[0]);
            int first = 1;
            for (int r = 0; first < n; ++r) {
                const int count = std::min(n - first, lengths[r % std::size(lengths)]);
                const mc::WalkRun run{count,
                                      first,
                                      stride,
                                      h[0] + first,
                                      h[1] + first,
                                      h[2] + first,
                                      mc::frame_data(expected.mid, first),
                                      mc::frame_data(expected.step, first),
                                      pos.data() + 3 * first,
                                      3,
                                      frames.data() + 9 * first};
                build.walk(run, state);
                const int last = first + count - 1;
                const mc::WalkState at_last =
                    mc::walk_state(mc::frame_data(expected.orient, last), expected.pos[last]);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_TRUE(same_bits({at_last.column[c], 3}, {state.column[c], 3},
                                          "state column"))
                        << "column " << c << ", run ending at row " << last;
                }
                ASSERT_TRUE(same_bits({at_last.origin, 3}, {state.origin, 3}, "state origin"))
                    << "run ending at row " << last;
                for (int row = first; row <= last; ++row) {
                    const bool written = stride == 0 || row % stride == 0 ||
                                         row % stride == stride - 1 || row == last;
                    if (written) {
                        ASSERT_TRUE(same_bits({mc::frame_data(expected.orient, row), 9},
                                              {frames.data() + 9 * row, 9}, "frame"))
                            << "row " << row;
                        ASSERT_TRUE(same_bits({expected.pos[row], 3}, {pos.data() + 3 * row, 3},
                                              "origin"))
                            << "row " << row;
                    } else {
                        const bool untouched =
                            std::all_of(frames.begin() + 9 * row, frames.begin() + 9 * row + 9,
                                        [](double x) { return x == 7.0; }) &&
                            std::all_of(pos.begin() + 3 * row, pos.begin() + 3 * row + 3,
                                        [](double x) { return x == 7.0; });
                        ASSERT_TRUE(untouched) << "row " << row << " written";
                    }
                }
                first = last + 1;
            }
        }
    }
}

// A rebuild that reports its progress tells, in increasing order, row ends
// at most `rows` apart and finally n, and every row before a reported end
// already holds its final bits (origins; frames outside the repeated runs).
TEST(IncrementalRebuild, ProgressReportsRowsAlreadyWritten) {
    const int n = 70;
    std::mt19937 rng(11);
    mc::DoubleTable h;
    ChainSet work = random_chain(n, h, rng);
    const std::vector<mc::RepeatedSteps> repeats = {{30, 10, 2}, {50, 10, 2}};
    for (const mc::RepeatedSteps& r : repeats)
        for (int i = 0; i < r.count; ++i)
            for (int p = 0; p < 6; ++p) h[p][r.first + i] = h[p][r.source + i];
    mc::build_chain(n, 3, h, work.pos, work.orient, work.mid, work.step);
    for (const int k : {0, 15, 29, 45, 69}) {
        SCOPED_TRACE(::testing::Message() << "rebuilt from step " << k);
        randomise_step(h, k, rng);
        ChainSet expected(n);
        mc::build_chain(n, 3, h, expected.pos, expected.orient, expected.mid, expected.step);
        struct Seen {
            const ChainSet* expected;
            const ChainSet* work;
            std::vector<int> ends;
            bool written = true;
        } seen{&expected, &work, {}, true};
        mc::RebuildProgress progress;
        progress.rows = 7;
        progress.context = &seen;
        progress.rows_written = [](void* context, int end) {
            auto& v = *static_cast<Seen*>(context);
            v.ends.push_back(end);
            for (int row = 0; row < end; ++row) {
                v.written = v.written && std::memcmp(v.expected->pos[row], v.work->pos[row],
                                                     3 * sizeof(double)) == 0;
            }
        };
        mc::rebuild_from_step(n, k, 3, h, work.pos, work.orient, work.mid, work.step, repeats,
                                 0, progress);
        EXPECT_TRUE(seen.written);
        ASSERT_FALSE(seen.ends.empty());
        EXPECT_EQ(seen.ends.back(), n);
        int previous = k;
        for (int end : seen.ends) {
            EXPECT_GT(end, previous - (end == n ? 1 : 0));
            EXPECT_LE(end - previous, 7);
            previous = end;
        }
        ASSERT_TRUE(same_chain(expected, work));
    }
}

TEST(IncrementalRebuild, RepeatedRunsOutOfOrderOrOutsideTheChainStop) {
    const int n = 30;
    std::mt19937 rng(3);
    mc::DoubleTable h;
    ChainSet work = random_chain(n, h, rng);
    const std::vector<std::vector<mc::RepeatedSteps>> bad = {
        {{20, 5, 0}, {10, 5, 0}},  // out of order
        {{10, 6, 0}, {15, 5, 0}},  // overlapping
        {{26, 5, 0}},              // past the end
        {{10, 5, 27}},             // source past the end
        {{10, -1, 0}},             // negative count
    };
    for (const auto& repeats : bad) {
        EXPECT_THROW(mc::rebuild_from_step(n, 2, 3, h, work.pos, work.orient, work.mid,
                                              work.step, repeats),
                     mc::Error);
        EXPECT_THROW(
            mc::complete_base_pairs(n, 0, h, work.pos, work.orient, work.mid, work.step, repeats),
            mc::Error);
    }
    EXPECT_THROW(mc::rebuild_from_step(n, 2, 3, h, work.pos, work.orient, work.mid, work.step,
                                          {}, -1),
                 mc::Error);
}

TEST(ChainCopies, EmptyRangesCopyNothingAndOversizedRangesStop) {
    ChainSet a(4), b(4);
    b.pos[2][1] = 5;
    b.orient[2][1][1] = 6;
    mc::copy_chain_rows(3, 3, a.orient, a.pos, b.orient, b.pos);
    mc::copy_rotation_rows(3, 2, a.mid, a.step, b.mid, b.step);
    EXPECT_EQ(a.pos[2][1], 0);
    mc::copy_chain_rows(2, 3, a.orient, a.pos, b.orient, b.pos);
    EXPECT_EQ(a.pos[2][1], 5);
    EXPECT_EQ(a.orient[2][1][1], 6);
    EXPECT_THROW(mc::copy_chain_rows(0, 5, a.orient, a.pos, b.orient, b.pos), mc::Error);
    EXPECT_THROW(mc::copy_phosphate_rows(0, 11, a.ph, b.ph), mc::Error);
}

// Copying a lagging set after rebuilds with a frame stride: every row of
// the range before `from`, and from `from` on the rows such a rebuild
// writes (stride m - 1, stride m, the row before each run and each run's
// last); no other row changes.
TEST(ChainCopies, WrittenRowsCopyWhatTheStridedRebuildsWrite) {
    const int n = 40;
    struct Case {
        const char* name;
        int start, end, from, stride;
        std::vector<mc::RepeatedSteps> repeats;
    };
    const std::vector<Case> cases = {
        {"stride 0 copies every row", 3, 37, 0, 0, {{10, 8, 0}, {25, 6, 0}}},
        {"sparse from row 0", 2, 40, 0, 4, {{10, 8, 0}, {25, 6, 0}}},
        {"sparse from inside a run", 2, 40, 13, 4, {{10, 8, 0}, {25, 6, 0}}},
        {"range starting and ending inside runs", 12, 28, 0, 4, {{10, 8, 0}, {25, 6, 0}}},
        {"adjacent runs, the last at the chain's end", 5, 40, 22, 7, {{20, 10, 0}, {30, 10, 0}}},
        {"range before the sparse rows", 1, 15, 30, 4, {{10, 8, 0}, {25, 6, 0}}},
        {"single-step runs", 0, 40, 0, 4, {{9, 1, 0}, {11, 1, 0}, {39, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainSet from(n), to(n);
        for (int row = 0; row < n; ++row) {
            for (int i = 0; i < 3; ++i) from.pos[row][i] = 100 * row + i + 1;
            for (int i = 0; i < 9; ++i) from.orient[row][i / 3][i % 3] = 100 * row + 10 + i;
            for (int i = 0; i < 3; ++i) to.pos[row][i] = -1;
            for (int i = 0; i < 9; ++i) to.orient[row][i / 3][i % 3] = -1;
        }
        mc::copy_written_rows(c.start, c.end, to.orient, to.pos, from.orient, from.pos,
                                  c.repeats, c.from, c.stride);
        for (int row = 0; row < n; ++row) {
            const bool sparse = c.stride > 0 && row >= c.from;
            bool kept = c.stride == 0 || row % c.stride == 0 || row % c.stride == c.stride - 1;
            for (const mc::RepeatedSteps& r : c.repeats) {
                kept = kept || row == r.first - 1 || row == r.first + r.count - 1;
            }
            const bool copied = row >= c.start && row < c.end && (!sparse || kept);
            SCOPED_TRACE(::testing::Message() << "row " << row << (copied ? " copied" : " kept"));
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(to.pos[row][i], copied ? from.pos[row][i] : -1);
            for (int i = 0; i < 9; ++i)
                ASSERT_EQ(to.orient[row][i / 3][i % 3],
                          copied ? from.orient[row][i / 3][i % 3] : -1);
        }
    }
    ChainSet a(n), b(n);
    EXPECT_THROW(mc::copy_written_rows(0, n + 1, a.orient, a.pos, b.orient, b.pos, {}, 0, 4),
                 mc::Error);
    const std::vector<mc::RepeatedSteps> out_of_order = {{20, 5, 0}, {10, 5, 0}};
    EXPECT_THROW(
        mc::copy_written_rows(0, n, a.orient, a.pos, b.orient, b.pos, out_of_order, 0, 4),
        mc::Error);
}

// Steps with no bend or with tilt alone never produce a NaN in any rebuild.
TEST(IncrementalRebuild, DegenerateStepsNeverGiveNaN) {
    const int n = 6;
    mc::DoubleTable h = mc::dbl_aloc2d(6, n);
    const double steps[n][6] = {{0, 0, 3.4, 0, 0, 0},        {0.2, 0, 3.4, 5, 0, 36},
                                {0, 0, 3.4, -5, 0, 0},       {0, 0, 3.4, 0, 0, 36},
                                {0, 0.3, 3.4, 0, -0.0, -20}, {0, 0, 3.4, 0, 4, 0}};
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 6; ++p) h[p][k] = steps[k][p];
    auto finite = [](std::span<const double> values) {
        for (double v : values)
            if (!std::isfinite(v)) return false;
        return true;
    };

    ChainSet chain(n);
    mc::build_chain(n, 3, h, chain.pos, chain.orient, chain.mid, chain.step);
    EXPECT_TRUE(finite(chain.pos.flat()) && finite(chain.orient.flat()) &&
                finite(chain.mid.flat()) && finite(chain.step.flat()));
    for (int k = 0; k < n; ++k) {
        mc::rebuild_from_step(n, k, 3, h, chain.pos, chain.orient, chain.mid, chain.step);
        EXPECT_TRUE(finite(chain.pos.flat()) && finite(chain.orient.flat()) &&
                    finite(chain.mid.flat()) && finite(chain.step.flat()));
    }
}

}  // namespace
