// Structure files of the library: opening files with a fatal error on
// failure, line reading within the data model's line length, the text
// utilities str_idx, nrptx and prt_sep, atomic models in PDB format, block
// models in ALCHEMY format, and the backbone connection of a block model.
//
// Atom tables (PDB side): names in a character matrix cmatrix(1, n, 0, 3)
// (each row a C text of up to 3 characters, such as "N9 " or "C1'"), residue
// letters and chain letters in cvector(1, n), residue numbers in
// lvector(1, n), coordinates in dmatrix(1, n, 1, 3) (angstrom). ALCHEMY side:
// names in cmatrix(1, n, 0, 2) (texts of up to 2 characters), bonds in
// lmatrix(1, nb, 1, 2) holding 1-based atom numbers.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mc/base/output_file.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Closes a stream (used by File).
struct FileCloser {
    void operator()(std::FILE* fp) const;
};
/// An open stream, closed when the object goes out of scope.
using File = std::unique_ptr<std::FILE, FileCloser>;

/// Opens path with the standard mode ("r" or "w"). When that fails, prints
/// "Open file <path> error: <reason>" on standard output and stops through
/// nrerror with "Failed to open file ...".
File open_file(const std::string& path, const char* mode);

/// Closes a stream that was written, stopping through nrerror with "Failed
/// to write file <path>" when any write or the close failed.
void close_file(File& fp, const std::string& path);

/// A file being written: under a temporary name beside its path until
/// close_file renames it, so that a stopped run never leaves half a file
/// under the final name (a stream not closed is removed, also when an
/// error unwinds past it).
class OutputStream {
  public:
    /// Creates the file. When that fails, prints "Open file <path> error:
    /// <reason>" on standard output and stops through nrerror with "Failed
    /// to open file ...".
    explicit OutputStream(const std::string& path);
    std::FILE* get() { return file_->stream(); }
    /// Closes and renames; stops through nrerror with "Failed to write file
    /// <path>" when any write, the close or the rename failed.
    void close();

  private:
    std::string path_;
    std::unique_ptr<mc::OutputFile> file_;
};

/// Closes an output stream (OutputStream::close).
inline void close_file(OutputStream& out, const std::string& /*path*/) { out.close(); }

/// Reads the next line into `line` without its line end (and without a
/// carriage return before it). Returns false at end of file. A line longer
/// than 511 characters stops through nrerror naming `path`.
bool read_line(std::FILE* fp, std::string& line, const std::string& path);

/// The whitespace-separated words of a line.
std::vector<std::string> split_words(const std::string& line);

/// Reads the next whitespace-separated word of fp into word. Returns false
/// at end of file. A word longer than 511 characters stops through nrerror
/// naming `path`.
bool read_word(std::FILE* fp, std::string& word, const std::string& path);

/// Appends to idx (from position 1) the numbers j = 1..n of the names equal
/// to key as whole texts ("N9 " and "N9" differ); num = the number of matches.
/// idx is left untouched where nothing matches.
void str_idx(long& num, LRef idx, const CMatrix& names, const char* key, long n);

/// A text of `length` copies of c.
std::string nrptx(char c, long length);

/// Writes `length` copies of c and a line feed to fp (length up to 511).
void prt_sep(std::FILE* fp, char c, long length);

/// Number of ATOM records of a PDB file as rdpdb counts them, to size tables.
long pdb_atom_count(const std::string& path);

/// Reads the ATOM records of a PDB file up to its first END (or ENDMDL)
/// record, each line upper-cased: names (columns 14-16), residue letters
/// (column 20), chain letters (column 22), residue numbers (columns 23-26,
/// decimal or hybrid-36), coordinates (columns 31-54). Other records are
/// skipped. Stops through nrerror naming the file when it holds more ATOM
/// records than the tables have rows, or a record lacks a readable residue
/// number or coordinate.
void rdpdb(long& num, CMatrix& names, CVector& res_name, CVector& chain, LVector& res_num,
           DMatrix& xyz, const std::string& path);

/// Writes atoms 1..num as a PDB file: header and author records, a REMARK
/// record for each of `remarks` (up to 69 characters each), one ATOM
/// record per atom with serials 1..num, END. Serial numbers above 99999 and
/// residue numbers above 9999 are written in hybrid-36 so that every field
/// keeps its columns; a residue number below -999 stops through nrerror.
void wrtpdb(long num, const CMatrix& names, const CVector& res_name, const CVector& chain,
            const LVector& res_num, const DMatrix& xyz, const std::string& path,
            const std::vector<std::string>& remarks = {});

/// The PDB coordinate field holds -999.999 to 9999.999 angstrom. The
/// translation, by whole angstrom and as small as possible per axis, that
/// brings atoms 1..num into it (zero where they fit already); nrerror when
/// the atoms span more than the field on an axis.
std::array<double, 3> pdb_fitting_shift(long num, const DMatrix& xyz);

/// The atom and bond counts announced on the first line of an ALCHEMY file.
void alc_counts(long& num_atoms, long& num_bonds, const std::string& path);

/// Reads an ALCHEMY file: counts, then names and coordinates, then bonds.
/// Stops through nrerror naming the file when the counts are missing or
/// negative, exceed the tables, a name is longer than 2 characters, or the
/// file ends before the announced atom and bond lines.
void rdalc(long& num_atoms, long& num_bonds, CMatrix& names, LMatrix& bonds, DMatrix& xyz,
           const std::string& path);

/// Writes an ALCHEMY file: the counts line, atom lines with serials
/// 1..num_atoms, bond lines with serials 1..num_bonds.
void wrtalc(long num_atoms, long num_bonds, const CMatrix& names, const LMatrix& bonds,
            const DMatrix& xyz, const std::string& path);

/// Reads a block model, links consecutive "O3" atoms and then consecutive
/// "O2" atoms into two backbones (or "N1" and "N2" when there is no "O3"),
/// renames every "BR" atom to "O2" and writes the model to outpath. Models
/// of more than 5,000,000 atoms or bonds stop through nrerror.
void alc_connect(const std::string& inpath, const std::string& outpath);

}  // namespace structure
