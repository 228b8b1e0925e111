// Helpers of the rebuild tests: standard input from a text, an environment
// variable for a scope, and the base-pair frames of a rebuilt PDB model
// fitted again from its atoms.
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

#include "structure/files.hpp"
#include "structure/geometry.hpp"
#include "tests/support/files.hpp"

namespace rebuildtest {

/// Standard input reads the given text for the lifetime of the object.
class StdinText {
  public:
    explicit StdinText(const std::string& text) : saved_(dup(0)) {
        testsupport::write_file(dir_.file("stdin"), text);
        const int fd = open(dir_.file("stdin").c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        __fpurge(stdin);
        clearerr(stdin);
    }
    ~StdinText() {
        __fpurge(stdin);
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
    }
    StdinText(const StdinText&) = delete;
    StdinText& operator=(const StdinText&) = delete;

  private:
    testsupport::TempDir dir_;
    int saved_;
};

/// An environment variable set for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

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
