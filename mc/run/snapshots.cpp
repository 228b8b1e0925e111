/*
 * Writes the state of a fibre as XYZ, GRO or plain text files, one file per call. Each public
 * writer checks its counts against the tables, opens the file, prints the rows and closes it, so a
 * count that is too large fails before an existing file is replaced. Base pair 0 is not a table
 * row: the writers of base-pair positions and frames add it as the origin or the identity frame,
 * so table row k stands for base pair k + 1. The small helpers exist so that the separate and
 * combined files share the same line formats.
 */
#include "mc/run/snapshots.hpp"

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"

namespace mc {

namespace {

// "<root>/<dir>/<stem>_%.6d[_%.6d]<ext>"; kNoSnapshot drops the second number.
std::string snapshot_path(const std::string& root, const char* dir, const char* stem,
                          const char* ext, int variation, int snapshot) {
    // Variation 3 and snapshot 12 give cart_000003_000012.xyz; with kNoSnapshot the name is
    // cart_000003.xyz.
    const std::string name = snapshot == kNoSnapshot
                                 ? format_text("%s_%.6d%s", stem, variation, ext)
                                 : format_text("%s_%.6d_%.6d%s", stem, variation, snapshot, ext);
    return root + "/" + dir + "/" + name;
}

// Stops before reading past the rows of a table.
void check_count(const char* writer, int count, int rows) {
    // Only the upper bound is tested. A count of 0 passes, and the row loops then print nothing.
    if (count > rows) {
        throw Error(
            format_text("%s: %d rows requested from a table of %d rows", writer, count, rows));
    }
}

// XYZ header, base pair 0 and the "C" lines of the base-pair rows.
void put_xyz_base_pairs(OutputFile& file, int atoms, int bp_rows, const DoubleTable& bp_pos) {
    // An XYZ file opens with its atom count and a comment line. The count must equal the atom
    // lines that follow, including those the caller adds afterwards, so it is passed in rather
    // than taken from bp_rows.
    file.print("%d\n%s\n", atoms, kSnapshotComment);
    file.print("C %.3lf %.3lf %.3lf\n", 0.0, 0.0, 0.0);
    for (int k = 0; k < bp_rows; ++k) {
        file.print("C %.3lf %.3lf %.3lf\n", bp_pos[k][0], bp_pos[k][1], bp_pos[k][2]);
    }
}

// Prints atom lines only, so the header must already be in the file and its count must include
// these centres.
void put_xyz_centres(OutputFile& file, int count, const DoubleTable& centres) {
    for (int i = 0; i < count; ++i) {
        file.print("N %.3lf %.3lf %.3lf\n", centres[i][0], centres[i][1], centres[i][2]);
    }
}

void write_bp_xyz(const std::string& path, int count, const DoubleTable& bp_pos) {
    check_count("write_bp_pos_in_table", count, bp_pos.rows());
    OutputFile file(path);
    // The extra atom is base pair 0 at the origin, which put_xyz_base_pairs prints before the
    // rows.
    put_xyz_base_pairs(file, count + 1, count, bp_pos);
    file.close();
}

void write_nucl_xyz(const std::string& path, int count, const DoubleTable& centres) {
    check_count("write_nucl_pos_in_table", count, centres.rows());
    OutputFile file(path);
    // Centres have no implied first entry, so the atom count here is the plain row count.
    file.print("%d\n%s\n", count, kSnapshotComment);
    put_xyz_centres(file, count, centres);
    file.close();
}

// One GRO atom line; positions in angstrom are written in nanometres.
void put_gro_atom(OutputFile& file, const char* name, int number, const double* xyz) {
    // GRO lines are read by column, so the atom number must stay within five digits: 100000 is
    // written as 0 and 123456 as 23456. Each atom belongs to residue 1, and the last three fields
    // are velocities, written as zero.
    file.print("%5d%-5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", 1, "STR", name, number % 100000,
               xyz[0] / 10.0, xyz[1] / 10.0, xyz[2] / 10.0, 0.0, 0.0, 0.0);
}

}  // namespace

void write_bp_pos_in_table(int count, int variation, const DoubleTable& bp_pos,
                           const std::string& root, int snapshot) {
    write_bp_xyz(snapshot_path(root, "output_cart", "cart", ".xyz", variation, snapshot), count,
                 bp_pos);
}

void write_bp_pos_in_table_seg(int count, int variation, const DoubleTable& bp_pos,
                               const std::string& root, int snapshot) {
    // The name carries both numbers in every case; kNoSnapshot has no special meaning here, unlike
    // in snapshot_path.
    write_bp_xyz(
        root + "/output_cart/" + format_text("pre_cart_%.6d_%.6d.xyz", variation, snapshot), count,
        bp_pos);
}

void write_bp_triad_in_table(int count, int variation, const DoubleTable3& bp_orient,
                             const std::string& root, int snapshot) {
    check_count("write_bp_triad_in_table", count, bp_orient.extent0());
    OutputFile file(snapshot_path(root, "output_triad", "triad", ".dat", variation, snapshot));
    // The identity frame of base pair 0, then every frame row by row.
    file.write("1.000 0.000 0.000\n0.000 1.000 0.000\n0.000 0.000 1.000\n");
    // Each frame takes three lines, so with the identity frame the file has 3 x (count + 1) lines:
    // 9 for a count of 2.
    for (int k = 0; k < count; ++k) {
        for (int r = 0; r < 3; ++r) {
            const double* row = bp_orient[k][r];
            file.print("%.3lf %.3lf %.3lf\n", row[0], row[1], row[2]);
        }
    }
    file.close();
}

void write_nucl_pos_in_table(int count, int variation, const DoubleTable& nucl_centre,
                             const std::string& root, int snapshot) {
    write_nucl_xyz(snapshot_path(root, "output_nucl", "nucl", ".xyz", variation, snapshot), count,
                   nucl_centre);
}

void write_nucl_pos_in_table_seg(int count, int variation, const DoubleTable& nucl_centre,
                                 const std::string& root, int snapshot) {
    write_nucl_xyz(
        root + "/output_nucl/" + format_text("pre_nucl_%.6d_%.6d.xyz", variation, snapshot), count,
        nucl_centre);
}

void write_helpars_in_table(int count, int variation, const DoubleTable& helpars,
                            const std::string& root, int snapshot) {
    if (helpars.rows() < 6) throw Error("write_helpars_in_table: the table has fewer than 6 rows");
    // Steps are the columns of this table, so the count is held against cols() and not rows().
    check_count("write_helpars_in_table", count, helpars.cols());
    OutputFile file(snapshot_path(root, "output_dnaflex", "helpars", ".dat", variation, snapshot));
    // The output is turned round against the table: one line per step, with the six parameters
    // across.
    for (int s = 0; s < count; ++s) {
        file.print("%.3lf %.3lf %.3lf %.3lf %.3lf %.3lf\n", helpars[0][s], helpars[1][s],
                   helpars[2][s], helpars[3][s], helpars[4][s], helpars[5][s]);
    }
    file.close();
}

void write_bp_nucl_pos_in_table(int bp_rows, int variation, const DoubleTable& bp_pos, int centres,
                                const DoubleTable& nucl_centre, const std::string& root,
                                int snapshot) {
    // Both tables are checked before the file is opened, because the header announces the sum of
    // their rows.
    check_count("write_bp_nucl_pos_in_table", bp_rows, bp_pos.rows());
    check_count("write_bp_nucl_pos_in_table", centres, nucl_centre.rows());
    OutputFile file(snapshot_path(root, "output_pos", "pos", ".xyz", variation, snapshot));
    // Ten base-pair rows and two centres announce 13 atoms, base pair 0 being the thirteenth.
    put_xyz_base_pairs(file, bp_rows + centres + 1, bp_rows, bp_pos);
    put_xyz_centres(file, centres, nucl_centre);
    file.close();
}

void write_bp_nucl_pos_in_table_GRO(int bp_rows, int variation, const DoubleTable& bp_pos,
                                    int centres, const DoubleTable& nucl_centre,
                                    const std::string& root, int snapshot) {
    check_count("write_bp_nucl_pos_in_table_GRO", bp_rows, bp_pos.rows());
    check_count("write_bp_nucl_pos_in_table_GRO", centres, nucl_centre.rows());
    OutputFile file(snapshot_path(root, "output_pos", "pos", ".gro", variation, snapshot));
    file.print("%s\n%5d\n", kSnapshotComment, bp_rows + centres + 1);

    // Base pair 0, the base pairs, then the nucleosome centres.
    const double origin[3] = {0.0, 0.0, 0.0};
    put_gro_atom(file, "C", 1, origin);
    // Atom numbers run on without a gap: 1 is the origin, the rows take 2 to bp_rows + 1 and the
    // centres start at bp_rows + 2. With 10 rows and 2 centres these are 2 to 11, then 12 and 13.
    for (int k = 0; k < bp_rows; ++k) put_gro_atom(file, "C", k + 2, bp_pos[k]);
    for (int i = 0; i < centres; ++i) put_gro_atom(file, "N", bp_rows + 2 + i, nucl_centre[i]);
    // A GRO file ends with the box lengths in nanometres, so this line has to come after the last
    // atom.
    file.write("2000.0 2000.0 2000.0\n");
    file.close();
}

}  // namespace mc
