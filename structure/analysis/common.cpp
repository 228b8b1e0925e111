/*
 * Helpers that split atom tables into runs, filter and average table rows, print numbers and read
 * reference frames. Table indexes are 1-based and a run is an inclusive pair of positions. NaN
 * stands for an undefined value: column_stats yields it when there is no row, and put_num and
 * put_cell print filler text for it. rows_kept can drop rows first, so that column_stats averages
 * only what is left.
 */
#include "structure/analysis/common.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "structure/numerics/vecmat.hpp"

namespace structure {

std::vector<Run> residue_runs(const CVector& res_name, const LVector& res_num, long num) {
    // Key of every atom; a residue is a run of equal keys of length two or more.
    auto key = [&](long i) {
        return res_num[i] + 100L * static_cast<long>(static_cast<unsigned char>(res_name[i]));
    };
    std::vector<Run> runs;
    long start = 1;
    // The loop goes one past num so that the last run is closed by the same code; i <= num is
    // tested first, so key never reads entry num + 1.
    for (long i = 2; i <= num + 1; ++i) {
        if (i <= num && key(i) == key(i - 1)) continue;
        if (i - 1 > start) runs.push_back({start, i - 1});
        start = i;
    }
    return runs;
}

long first_atom_named(const Run& r, const CMatrix& names, const char* name) {
    for (long i = r.first; i <= r.last; ++i)
        if (std::strcmp(names[i].data(), name) == 0) return i;
    return 0;
}

std::vector<Run> base_runs(const LVector& base_list, long num_base, const LVector& res_num) {
    // Neighbouring entries belong to one base when their keys differ by one.
    auto key = [&](long i) { return base_list[i] + 100L * res_num[base_list[i]]; };
    std::vector<Run> runs;
    if (num_base < 1) return runs;
    long start = 1;
    for (long i = 2; i <= num_base; ++i) {
        // Atoms 5 and 6 of residue 3 have keys 305 and 306 and stay together; atom 7 of residue 4
        // has key 407 and starts a new base. A run of one entry is kept here, unlike in
        // residue_runs.
        if (key(i) - key(i - 1) == 1) continue;
        runs.push_back({start, i - 1});
        start = i;
    }
    runs.push_back({start, num_base});
    return runs;
}

DMatrix rows_kept(const DMatrix& table, long rows, const std::function<bool(long)>& left_out) {
    long m = 0;
    // left_out is called twice per row, to size the new table and then to fill it, so it must
    // answer the same both times.
    for (long i = 1; i <= rows; ++i) m += left_out(i) ? 0 : 1;
    DMatrix kept(1, m, table.col_lo(), table.col_hi());
    long at = 0;
    for (long i = 1; i <= rows; ++i) {
        if (left_out(i)) continue;
        ++at;
        for (long j = table.col_lo(); j <= table.col_hi(); ++j) kept[at][j] = table[i][j];
    }
    return kept;
}

void column_stats(DRef mean, DRef sd, const DMatrix& table, long rows, long cols) {
    if (rows < 1) {
        for (long j = 1; j <= cols; ++j) mean[j] = sd[j] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    mean_dmatrix(mean, table, rows, cols);
    std_dmatrix(sd, table, rows, cols);
}

std::string filler(int width) {
    const int blanks = width > 3 ? width - 3 : 0;
    return std::string(static_cast<std::size_t>(blanks), ' ') + "-- ";
}

void put_num(std::FILE* fp, double value, int width, int precision) {
    if (std::isfinite(value))
        std::fprintf(fp, "%*.*f", width, precision, value);
    else
        std::fputs(filler(width).c_str(), fp);
}

void put_cell(std::FILE* fp, double value, int width, int precision) {
    if (!std::isfinite(value)) {
        std::fputs(filler(width).c_str(), fp);
        return;
    }
    // A value too wide for its field gives up decimals, then widens the
    // field, so that a blank always parts it from the value before.
    char text[64];
    // A leading blank in the right-aligned text proves that the value left room. In six columns
    // -1234.56 fails with two decimals and with one, then fits as " -1235"; 123456.7 never fits
    // and is written below in seven characters.
    for (int p = precision; p >= 0; --p) {
        std::snprintf(text, sizeof text, "%*.*f", width, p, value);
        if (text[0] == ' ') {
            std::fputs(text, fp);
            return;
        }
    }
    std::fprintf(fp, " %.0f", value);
}

void put_repeat(std::FILE* fp, char c, long count) {
    for (long i = 0; i < count; ++i) std::fputc(c, fp);
}

DMatrix table_frame(const DMatrix& xa, const DMatrix& ya, const DMatrix& za, long k, long col) {
    DMatrix r(1, 3, 1, 3);
    for (long i = 1; i <= 3; ++i) {
        r[i][1] = xa[k][col + i - 1];
        r[i][2] = ya[k][col + i - 1];
        r[i][3] = za[k][col + i - 1];
    }
    return r;
}

DVector column(const DMatrix& r, long j) {
    DVector v(1, 3);
    for (long i = 1; i <= 3; ++i) v[i] = r[i][j];
    return v;
}

void diff3(DRef o, DCRef a, DCRef b) {
    for (long i = 1; i <= 3; ++i) o[i] = a[i] - b[i];
}

void to_frame3(DRef out, DCRef p, DCRef o, const DMatrix& r) {
    double d[3];
    // The whole difference is taken before out is written, so out may be the same vector as p or
    // o.
    for (long i = 1; i <= 3; ++i) d[i - 1] = p[i] - o[i];
    for (long j = 1; j <= 3; ++j) out[j] = d[0] * r[1][j] + d[1] * r[2][j] + d[2] * r[3][j];
}

DVector row3(const DMatrix& table, long row, long col) {
    DVector v(1, 3);
    for (long i = 1; i <= 3; ++i) v[i] = table[row][col + i - 1];
    return v;
}

}  // namespace structure
