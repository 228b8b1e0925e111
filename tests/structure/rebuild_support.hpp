// Helpers of the rebuild tests: the structure data root and the base-pair
// frames of a rebuilt PDB model fitted again from its atoms.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"

namespace rebuildtest {

using testsupport::ScopedEnv;
using testsupport::StdinText;

/// The structure data root of the repository.
inline std::string data_root() {
    return (testsupport::data_dir() / "structure").string();
}

/// A fitted base-pair frame: origin and axes (columns x, y, z).
struct PairFrame {
    std::array<double, 3> origin;
    std::array<std::array<double, 3>, 3> axes;  ///< axes[i][c]: component i of axis c
};

/// The atoms of a PDB model as read back.
struct PdbModel {
    long num = 0;
    structure::CMatrix names;
    structure::CVector res_name, chain;
    structure::LVector res_num;
    structure::DMatrix xyz;
};

inline PdbModel read_model(const std::string& path) {
    PdbModel m;
    const long n = structure::pdb_atom_count(path);
    m.names = structure::CMatrix(1, n, 0, 3);
    m.res_name = structure::CVector(1, n);
    m.chain = structure::CVector(1, n);
    m.res_num = structure::LVector(1, n);
    m.xyz = structure::DMatrix(1, n, 1, 3);
    structure::rdpdb(m.num, m.names, m.res_name, m.chain, m.res_num, m.xyz, path);
    return m;
}

/// Frames of pairs 1..num of a rebuilt model, fitted from its atoms: pair k
/// joins residue k (strand I) and residue 2 num - k + 1 (strand II).
inline std::vector<PairFrame> fit_pair_frames(const std::string& path, long num) {
    const PdbModel m = read_model(path);
    std::vector<PairFrame> frames;
    for (long k = 1; k <= num; ++k) {
        structure::CMatrix n1(1, 100, 0, 3), n2(1, 100, 0, 3);
        structure::DMatrix x1(1, 100, 1, 3), x2(1, 100, 1, 3);
        long c1 = 0, c2 = 0;
        for (long i = 1; i <= m.num; ++i) {
            const bool first = m.res_num[i] == k, second = m.res_num[i] == 2 * num - k + 1;
            if (!first && !second) continue;
            const long row = first ? ++c1 : ++c2;
            std::memcpy((first ? n1 : n2)[row].data(), m.names[i].data(), 4);
            for (long c = 1; c <= 3; ++c) (first ? x1 : x2)[row][c] = m.xyz[i][c];
        }
        double o[3];
        structure::DMatrix axes(1, 3, 1, 3);
        structure::bp_frame(structure::DRef(o, 1, 3), axes, c1, n1, x1, c2, n2, x2, "fit");
        PairFrame f{};
        for (int i = 0; i < 3; ++i) {
            f.origin[static_cast<std::size_t>(i)] = o[i];
            for (int c = 0; c < 3; ++c)
                f.axes[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
                    axes[i + 1][c + 1];
        }
        frames.push_back(f);
    }
    return frames;
}

}  // namespace rebuildtest
