/*
 * Reads and writes atomic models in PDB and ALCHEMY form on top of a few stream and text helpers.
 * Input passes from open_file through read_line, which strips line ends and bounds the length, to
 * fixed-column parsing for PDB or word splitting for ALCHEMY. The caller owns 1-based tables and
 * sizes them first: pdb_atom_count before rdpdb, alc_counts before rdalc. Output goes to an
 * OutputStream and takes its final name when close_file succeeds. Failures end in nrerror, so
 * later statements rely on the checks above them having passed.
 */
#include "structure/io/files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mc/base/errors.hpp"
#include "mc/base/program.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

// The result of fclose is dropped here, which suits streams that were read; a written stream goes
// through close_file, where a late write error is noticed.
void FileCloser::operator()(std::FILE* fp) const {
    if (fp != nullptr) std::fclose(fp);
}

File open_file(const std::string& path, const char* mode) {
    // Cleared so that a stale value from an earlier call can't be printed as the reason.
    errno = 0;
    File fp(std::fopen(path.c_str(), mode));
    if (!fp) {
        std::printf("Open file <%s> error: %s\n", path.c_str(), std::strerror(errno));
        nrerror("Failed to open file ...");
    }
    return fp;
}

void close_file(File& fp, const std::string& path) {
    // Ownership leaves fp before anything can fail, so the deleter can't close the stream a second
    // time. A null fp, as after an earlier close_file, returns quietly.
    std::FILE* raw = fp.release();
    if (raw == nullptr) return;
    // The error flag has to be read before fclose, after which the stream is gone. In the next
    // condition fclose stands first so that it runs even when a write has failed; it flushes
    // buffered data and can itself report an error.
    const bool failed = std::ferror(raw) != 0;
    if (std::fclose(raw) != 0 || failed) nrerror("Failed to write file " + path);
}

OutputStream::OutputStream(const std::string& path) : path_(path) {
    try {
        file_ = std::make_unique<mc::OutputFile>(path);
    } catch (const mc::Error& e) {
        // The message ends in the system's reason.
        const std::string message = e.what();
        // The text after the last ": " is printed, so "x: y: Permission denied" gives "Permission
        // denied"; a message without that separator is printed whole.
        const std::size_t at = message.rfind(": ");
        std::printf("Open file <%s> error: %s\n", path.c_str(),
                    at == std::string::npos ? message.c_str() : message.c_str() + at + 2);
        nrerror("Failed to open file ...");
    }
}

void OutputStream::close() {
    try {
        file_->close();
    } catch (const mc::Error&) {
        nrerror("Failed to write file " + path_);
    }
}

bool read_line(std::FILE* fp, std::string& line, const std::string& path) {
    // Room for the longest line, a carriage return, the line feed and the terminator.
    char buf[kMaxLine + 3];
    // With the 511-character limit, fgets takes at most 513 characters: a full line plus carriage
    // return and line feed. The rest of a longer line stays in the stream, and the missing line
    // feed gives it away.
    if (std::fgets(buf, sizeof buf, fp) == nullptr) return false;
    std::size_t len = std::strlen(buf);
    // A last line without a line feed is complete too, because fgets has then met the end of the
    // file.
    const bool complete = (len > 0 && buf[len - 1] == '\n') || std::feof(fp);
    // The line feed goes first, since the carriage return can be seen at the end only once it is
    // off.
    if (len > 0 && buf[len - 1] == '\n') --len;
    if (len > 0 && buf[len - 1] == '\r') --len;
    // The length is tested as well: 512 characters and a line feed fit the buffer and count as
    // complete, yet exceed the limit.
    if (!complete || len > static_cast<std::size_t>(kMaxLine))
        nrerror("Line longer than 511 characters in " + path);
    line.assign(buf, len);
    return true;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t b = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end of the line leave i equal to b, so no empty word is stored.
        if (i > b) words.push_back(line.substr(b, i - b));
    }
    return words;
}

bool read_word(std::FILE* fp, std::string& word, const std::string& path) {
    word.clear();
    int c = 0;
    // Line feeds are skipped like other whitespace, so a word may lie several lines further on.
    // The character that ends a word is consumed with it.
    while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
        // Tested before the append: 511 characters pass, and the next one stops the run.
        if (word.size() == static_cast<std::size_t>(kMaxLine))
            nrerror("A word longer than 511 characters in " + path);
        word.push_back(static_cast<char>(c));
        c = std::fgetc(fp);
    }
    return !word.empty();
}

// Matches are stored from position 1 by counting num up before each store, so idx needs room for
// as many entries as there are matches; n of them is enough.
void str_idx(long& num, LRef idx, const CMatrix& names, const char* key, long n) {
    num = 0;
    for (long j = 1; j <= n; ++j)
        if (std::strcmp(names[j].data(), key) == 0) idx[++num] = j;
}

// A negative length gives an empty text; cast directly to size_t it would become a huge count.
std::string nrptx(char c, long length) {
    return std::string(static_cast<std::size_t>(std::max(length, 0L)), c);
}

void prt_sep(std::FILE* fp, char c, long length) {
    std::fprintf(fp, "%s\n", nrptx(c, std::min(length, kMaxLine)).c_str());
}

// ---- PDB ---------------------------------------------------------------

namespace {

// Integer arithmetic keeps the hybrid-36 limits exact, which floating-point pow does not promise.
// An exponent of 0 gives 1.
long power(long base, int exponent) {
    long p = 1;
    for (int i = 0; i < exponent; ++i) p *= base;
    return p;
}

// The text of `value` in a field of `width` columns: decimal while it fits,
// then hybrid-36 (upper-case, then lower-case digits). Empty when the value
// can't be represented.
std::string encode_hybrid36(long value, int width) {
    const long decimal_limit = power(10, width);
    // The minus sign takes a column, so the negative range is a digit shorter: width 4 holds -999
    // to 9999. Within these bounds the text is never wider than the field, and the padding count
    // can't go below zero.
    if (value > -power(10, width - 1) && value < decimal_limit) {
        std::string text = std::to_string(value);
        return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    }
    if (value < 0) return {};
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Shifts the first value past the decimal range to the smallest base-36 number that starts
    // with a letter. For width 4, 10000 becomes 10 * 46656 = 466560, written "A000"; the leading
    // letter tells such a field from a decimal one.
    long v = value - decimal_limit + 10 * power(36, width - 1);
    if (v >= power(36, width)) {
        digits = "0123456789abcdefghijklmnopqrstuvwxyz";
        // The upper-case range ends at "ZZZZ". Taking off its 26 * 36^(width-1) values maps the
        // next number to "a000", so width 4 reaches from 10000 to 1223055 in upper case and on to
        // 2436111 in lower case.
        v -= 26 * power(36, width - 1);
        if (v >= power(36, width)) return {};
    }
    std::string text(static_cast<std::size_t>(width), '0');
    // Digits are filled from the right, the least significant first.
    for (int i = width - 1; i >= 0; --i, v /= 36)
        text[static_cast<std::size_t>(i)] = digits[v % 36];
    return text;
}

// Reads a residue-number field: blanks give 0, then a decimal number, then an
// upper-case hybrid-36 number. Returns false when it is neither.
bool parse_res_num(const std::string& field, long& value) {
    const auto first = field.find_first_not_of(' ');
    if (first == std::string::npos) {
        value = 0;
        return true;
    }
    const std::string text = field.substr(first, field.find_last_not_of(' ') - first + 1);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The decimal reading counts only when strtol consumed the whole text without overflow; "12 3"
    // fails here and also below.
    if (errno == 0 && *end == '\0') return true;
    // A hybrid-36 number fills its field and starts with a letter, so a shorter text such as "A1"
    // is refused.
    if (text.size() != field.size() || text[0] < 'A' || text[0] > 'Z') return false;
    long v = 0;
    for (char c : text) {
        const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 36 + d;
    }
    const int width = static_cast<int>(text.size());
    // The reverse of the shift in encode_hybrid36: "A000" gives v = 466560, and 466560 - 466560 +
    // 10000 = 10000.
    value = v - 10 * power(36, width - 1) + power(10, width);
    return true;
}

// A coordinate field: a finite decimal number with blanks around it.
bool parse_coordinate(const std::string& field, double& value) {
    const auto first = field.find_first_not_of(' ');
    // A blank coordinate is an error, unlike a blank residue number, which reads as 0.
    if (first == std::string::npos) return false;
    return parse_decimal(field.substr(first, field.find_last_not_of(' ') - first + 1), value);
}

// The number of atoms the PDB tables can take.
long pdb_capacity(const CMatrix& names, const CVector& res_name, const CVector& chain,
                  const LVector& res_num, const DMatrix& xyz) {
    // rdpdb copies three name characters and a terminator into columns 0 to 3 and coordinates into
    // columns 1 to 3, so narrower tables would be overrun.
    if (names.col_lo() != 0 || names.col_hi() < 3 || xyz.col_hi() < 3)
        nrerror("Atom tables of the wrong shape given to rdpdb");
    // The shortest table sets the limit, as an atom takes a row in each of them.
    return std::min({names.row_hi(), res_name.hi(), chain.hi(), res_num.hi(), xyz.row_hi()});
}

}  // namespace

// The record tests have to stay the same as in rdpdb; if they differed, tables sized from this
// count could be too small.
long pdb_atom_count(const std::string& path) {
    File fp = open_file(path, "r");
    long num = 0;
    for (std::string line; read_line(fp.get(), line, path);) {
        upper(line);
        // compare clips to the length of the line, so short and empty lines are simply unequal.
        if (line.compare(0, 3, "END") == 0) break;
        if (line.compare(0, 4, "ATOM") == 0) ++num;
    }
    return num;
}

void rdpdb(long& num, CMatrix& names, CVector& res_name, CVector& chain, LVector& res_num,
           DMatrix& xyz, const std::string& path) {
    const long capacity = pdb_capacity(names, res_name, chain, res_num, xyz);
    File fp = open_file(path, "r");
    num = 0;
    long line_no = 0;
    for (std::string line; read_line(fp.get(), line, path);) {
        ++line_no;
        upper(line);
        if (line.compare(0, 3, "END") == 0) break;
        if (line.compare(0, 4, "ATOM") != 0) continue;

        // One more atom: check room and record length.
        const std::string where = " (line " + std::to_string(line_no) + " of " + path + ")";
        // Tested before num grows, so no row past the tables is touched; a file with exactly
        // capacity atoms is accepted.
        if (num == capacity)
            nrerror("File " + path + " holds more than " + std::to_string(capacity) + " atoms");
        // The z field ends in column 54, so past this test the fixed offsets below stay inside the
        // line.
        if (line.size() < 54) nrerror("ATOM record shorter than 54 characters" + where);
        ++num;

        // Fixed columns of the record.
        std::memcpy(names[num].data(), line.data() + 13, 3);
        names[num][3] = '\0';
        res_name[num] = line[19];
        chain[num] = line[21];
        if (!parse_res_num(line.substr(22, 4), res_num[num]))
            nrerror("Unreadable residue number" + where);
        for (long k = 1; k <= 3; ++k)
            if (!parse_coordinate(line.substr(30 + 8 * (k - 1), 8), xyz[num][k]))
                nrerror("Unreadable coordinate" + where);
    }
}

// Takes the lowest and highest coordinate per axis and returns the shift without applying it, so
// the caller has to add it to the atoms.
std::array<double, 3> pdb_fitting_shift(long num, const DMatrix& xyz) {
    constexpr double kLowest = -999.999, kHighest = 9999.999;
    std::array<double, 3> shift{0.0, 0.0, 0.0};
    for (long k = 1; k <= 3; ++k) {
        double low = 0.0, high = 0.0;
        for (long i = 1; i <= num; ++i) {
            if (i == 1 || xyz[i][k] < low) low = xyz[i][k];
            if (i == 1 || xyz[i][k] > high) high = xyz[i][k];
        }
        // The half unit of the third decimal admits values that still round into the field.
        // Without atoms the shift stays zero.
        if (num < 1 || (low > kLowest - 0.0005 && high < kHighest + 0.0005)) continue;
        // The margin of 2 angstrom leaves room for rounding the shift up to a whole number, so
        // moving one end into range can't push the other end out.
        if (high - low > kHighest - kLowest - 2.0)
            nrerror("The model spans " + std::to_string(high - low) +
                    " angstrom, more than a PDB coordinate field holds");
        // A lowest value of -1005.2 gives ceil(6.201) = 7 and moves to -998.2; a highest of
        // 10003.5 gives -ceil(3.501) = -4 and moves to 9999.5.
        shift[k - 1] = low < kLowest ? std::ceil(kLowest - low) : -std::ceil(high - kHighest);
    }
    return shift;
}

void wrtpdb(long num, const CMatrix& names, const CVector& res_name, const CVector& chain,
            const LVector& res_num, const DMatrix& xyz, const std::string& path,
            const std::vector<std::string>& remarks) {
    // Every field must keep its columns; check before anything is written.
    for (long i = 1; i <= num; ++i) {
        if (encode_hybrid36(res_num[i], 4).empty())
            nrerror("Residue number " + std::to_string(res_num[i]) +
                    " does not fit the PDB residue field (" + path + ")");
        // The bounds are where rounding to three decimals would need a ninth column: 9999.9995
        // could print as 10000.000. NaN passes on purpose of the second test and prints within
        // eight columns; infinities are refused.
        for (long k = 1; k <= 3; ++k)
            if (!(xyz[i][k] > -999.9995 && xyz[i][k] < 9999.9995) && !std::isnan(xyz[i][k]))
                nrerror("Coordinate " + std::to_string(xyz[i][k]) +
                        " does not fit the PDB coordinate field (" + path + ")");
    }
    // The largest serial is the atom count, so testing num covers all serials.
    if (encode_hybrid36(num, 5).empty()) nrerror("Too many atoms for a PDB file: " + path);

    OutputStream fp(path);
    std::fprintf(fp.get(), "HEADER  Nucleic acid structure by %s\n",
                 mc::producer_identity().c_str());
    std::fprintf(fp.get(), "AUTHOR  The %s developers\n", mc::project_name());
    for (const std::string& remark : remarks) std::fprintf(fp.get(), "REMARK %.69s\n", remark.c_str());
    for (long i = 1; i <= num; ++i) {
        const std::string serial = encode_hybrid36(i, 5);
        const std::string resnum = encode_hybrid36(res_num[i], 4);
        // The widths place each field where rdpdb looks for it: name in columns 14-16, residue
        // letter in 20 after a "D", chain in 22, residue number in 23-26 and coordinates from 31.
        std::fprintf(fp.get(), "ATOM  %5s  %3.3s  D%c %c%4s    %8.3f%8.3f%8.3f\n", serial.c_str(),
                     names[i].data(), res_name[i], chain[i], resnum.c_str(), xyz[i][1], xyz[i][2],
                     xyz[i][3]);
    }
    std::fprintf(fp.get(), "END\n");
    close_file(fp, path);
}

// ---- ALCHEMY -----------------------------------------------------------

namespace {

// Reads the counts line of an open ALCHEMY file.
void read_alc_counts(std::FILE* fp, long& num_atoms, long& num_bonds, const std::string& path) {
    // The word between the counts is skipped and not counted by sscanf, hence 2: "12 ATOMS, 14
    // BONDS" gives 12 and 14.
    std::string line;
    if (!read_line(fp, line, path) ||
        std::sscanf(line.c_str(), "%ld %*s %ld", &num_atoms, &num_bonds) != 2 || num_atoms < 0 ||
        num_bonds < 0)
        nrerror("No atom and bond counts on the first line of " + path);
}

std::string next_line(std::FILE* fp, const std::string& path, const char* what, long i) {
    std::string line;
    if (!read_line(fp, line, path))
        nrerror("File " + path + " ends before " + what + " " + std::to_string(i));
    return line;
}

}  // namespace

void alc_counts(long& num_atoms, long& num_bonds, const std::string& path) {
    File fp = open_file(path, "r");
    read_alc_counts(fp.get(), num_atoms, num_bonds, path);
}

void rdalc(long& num_atoms, long& num_bonds, CMatrix& names, LMatrix& bonds, DMatrix& xyz,
           const std::string& path) {
    // The counts are read again here and checked against the tables, so the sizes don't depend on
    // an earlier alc_counts call.
    File fp = open_file(path, "r");
    read_alc_counts(fp.get(), num_atoms, num_bonds, path);
    if (names.col_lo() != 0 || names.col_hi() < 2 || xyz.col_hi() < 3 || bonds.col_hi() < 2)
        nrerror("Atom tables of the wrong shape given to rdalc");
    if (num_atoms > std::min(names.row_hi(), xyz.row_hi()) || num_bonds > bonds.row_hi())
        nrerror("File " + path + " holds more atoms or bonds than the tables take");

    // Atom lines: serial (skipped), name, x, y, z.
    long serial = 0;
    for (long i = 1; i <= num_atoms; ++i) {
        const std::vector<std::string> w = split_words(next_line(fp.get(), path, "atom", i));
        // Words after the fifth are ignored. The serial must be a whole number, but atoms are
        // numbered by their order in the file.
        if (w.size() < 5 || !parse_whole(w[0], serial) || !parse_decimal(w[2], xyz[i][1]) ||
            !parse_decimal(w[3], xyz[i][2]) || !parse_decimal(w[4], xyz[i][3]))
            nrerror("Unreadable atom line " + std::to_string(i) + " in " + path +
                    ": a serial, a name and three finite decimal coordinates expected");
        // Two characters and a terminator fill columns 0 to 2, so this test has to come before the
        // strcpy.
        if (w[1].size() > 2)
            nrerror("Atom name longer than 2 characters in " + path + ": " + w[1]);
        std::strcpy(names[i].data(), w[1].c_str());
    }

    // Bond lines: serial (skipped), first atom, second atom.
    for (long i = 1; i <= num_bonds; ++i) {
        const std::vector<std::string> w = split_words(next_line(fp.get(), path, "bond", i));
        if (w.size() < 3 || !parse_whole(w[0], serial) || !parse_whole(w[1], bonds[i][1]) ||
            !parse_whole(w[2], bonds[i][2]))
            nrerror("Unreadable bond line " + std::to_string(i) + " in " + path);
    }
}

void wrtalc(long num_atoms, long num_bonds, const CMatrix& names, const LMatrix& bonds,
            const DMatrix& xyz, const std::string& path) {
    OutputStream fp(path);
    std::fprintf(fp.get(), "%5ld ATOMS, %5ld BONDS\n", num_atoms, num_bonds);
    for (long i = 1; i <= num_atoms; ++i)
        std::fprintf(fp.get(), "%5ld %2.2s   %9.4f%9.4f%9.4f\n", i, names[i].data(), xyz[i][1],
                     xyz[i][2], xyz[i][3]);
    for (long i = 1; i <= num_bonds; ++i)
        std::fprintf(fp.get(), "%5ld%6ld%6ld\n", i, bonds[i][1], bonds[i][2]);
    close_file(fp, path);
}

void alc_connect(const std::string& inpath, const std::string& outpath) {
    // Tables sized to the model, with room for the backbone bonds.
    long num_atoms = 0, num_bonds = 0;
    alc_counts(num_atoms, num_bonds, inpath);
    // Checked before the tables are allocated, so an absurd count on the first line can't ask for
    // huge memory.
    if (num_atoms > kMaxAtoms || num_bonds > kMaxAtoms)
        nrerror("Block model " + inpath + " has more than 5000000 atoms or bonds");
    CMatrix names(1, num_atoms, 0, 2);
    DMatrix xyz(1, num_atoms, 1, 3);
    // An atom has one name and so sits in at most one marker list, and a list of n atoms adds n -
    // 1 bonds. The added bonds therefore stay below num_atoms: 10 "O3" and 10 "O2" add 18.
    LMatrix bonds(1, num_bonds + num_atoms, 1, 2);
    rdalc(num_atoms, num_bonds, names, bonds, xyz, inpath);

    // The backbone marker atoms, in file order.
    LVector o3(1, num_atoms), o2(1, num_atoms), n1(1, num_atoms), n2(1, num_atoms);
    long num_o3 = 0, num_o2 = 0, num_n1 = 0, num_n2 = 0;
    str_idx(num_o3, o3, names, "O3", num_atoms);
    str_idx(num_o2, o2, names, "O2", num_atoms);
    str_idx(num_n1, n1, names, "N1", num_atoms);
    str_idx(num_n2, n2, names, "N2", num_atoms);

    // Link consecutive markers of each strand.
    auto link = [&](const LVector& idx, long count) {
        // A list of zero or one marker adds nothing. New bonds follow those read from the file, as
        // num_bonds moves on before each store.
        for (long i = 1; i < count; ++i) {
            ++num_bonds;
            bonds[num_bonds][1] = idx[i];
            bonds[num_bonds][2] = idx[i + 1];
        }
    };
    if (num_o3 > 0) {
        link(o3, num_o3);
        link(o2, num_o2);
    } else {
        link(n1, num_n1);
        link(n2, num_n2);
    }
    if (num_bonds > kMaxAtoms)
        nrerror("Block model " + inpath + " has more than 5000000 bonds with its backbone");

    // Markers named BR are shown as O2 from here on.
    for (long i = 1; i <= num_atoms; ++i)
        if (std::strcmp(names[i].data(), "BR") == 0) std::strcpy(names[i].data(), "O2");
    wrtalc(num_atoms, num_bonds, names, bonds, xyz, outpath);
}

}  // namespace structure
