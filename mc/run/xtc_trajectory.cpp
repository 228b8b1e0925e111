#include "mc/run/xtc_trajectory.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"
#include "mc/run/xtc_frames.hpp"

#ifdef MC_HAVE_GROMACS
#include "gromacs/fileio/trxio.h"
#include "gromacs/trajectory/trajectoryframe.h"
#endif

namespace mc {

namespace {

namespace fs = std::filesystem;

// Angstrom to nanometres, and the box of the GRO snapshots (nm).
constexpr double kNmPerAngstrom = 0.1;
constexpr double kBoxNm = 2000.0;

}  // namespace

std::string xtc_path(const std::string& root) { return root + "/output_pos/traj_000000.xtc"; }

#ifdef MC_HAVE_GROMACS

bool XtcTrajectory::available() { return true; }

XtcTrajectory::XtcTrajectory(const std::string& root, std::int64_t bytes, std::int64_t frames)
    : path_(xtc_path(root)), bytes_(bytes), frames_(frames) {
    // Cut and appended to in place: the file itself, never a link.
    refuse_link_or_special_file(path_);
    std::error_code ec;
    if (bytes == 0) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr || std::fclose(file) != 0) {
            throw Error(path_ + ": cannot create file: " + std::strerror(errno));
        }
        return;
    }
    const auto size = fs::file_size(path_, ec);
    if (ec || static_cast<std::int64_t>(size) < bytes) {
        throw Error(path_ + ": shorter than the checkpoint records (" + std::to_string(bytes) +
                    " bytes)");
    }
    fs::resize_file(path_, static_cast<std::uintmax_t>(bytes), ec);
    if (ec) throw Error(path_ + ": cannot shorten file: " + ec.message());
}

XtcTrajectory::~XtcTrajectory() = default;

void XtcTrajectory::append(const AcceptedConformation& accepted, std::int64_t step) {
    // The atoms of the GRO snapshot: base pair 0 at the origin, the base
    // pairs, then the nucleosome centres.
    const int base_pairs = accepted.model().topology.fibre_steps();
    const int centres = accepted.model().topology.cores();
    std::vector<gmx::RVec> x(static_cast<std::size_t>(base_pairs + 1 + centres), {0, 0, 0});
    for (int k = 0; k < base_pairs; ++k) {
        for (int c = 0; c < 3; ++c) x[k + 1][c] = static_cast<real>(accepted.bp_pos()[k][c] * kNmPerAngstrom);
    }
    for (int i = 0; i < centres; ++i) {
        for (int c = 0; c < 3; ++c) {
            x[base_pairs + 1 + i][c] = static_cast<real>(accepted.centres()[i][c] * kNmPerAngstrom);
        }
    }
    t_trxframe frame;
    clear_trxframe(&frame, TRUE);
    frame.natoms = static_cast<int>(x.size());
    frame.bX = TRUE;
    frame.x = as_rvec_array(x.data());
    frame.bStep = TRUE;
    frame.step = step;
    frame.bTime = TRUE;
    frame.time = static_cast<real>(step);
    frame.bPrec = TRUE;
    frame.prec = 1000;
    frame.bBox = TRUE;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) frame.box[r][c] = r == c ? static_cast<real>(kBoxNm) : 0;
    }

    t_trxstatus* status = open_trx(path_.c_str(), "a");
    if (status == nullptr) throw Error(path_ + ": cannot open the trajectory for appending");
    errno = 0;
    const int written = write_trxframe(status, &frame, nullptr);
    close_trx(status);
    const int write_errno = errno;
    // The library does not report every failed write (a full disk shows at
    // its close): the frame is written only when the file grew by exactly
    // one whole frame of these atoms. A frame written in part is cut off,
    // so that the file ends where the last checkpoint has it.
    const std::int64_t length = appended_frame_length(static_cast<std::int64_t>(x.size()));
    std::error_code ec;
    const auto size = fs::file_size(path_, ec);
    if (written != 0 || ec || length == 0 || static_cast<std::int64_t>(size) != bytes_ + length) {
        fs::resize_file(path_, static_cast<std::uintmax_t>(bytes_), ec);
        throw Error(path_ + ": cannot write file: " +
                    (write_errno != 0 ? std::strerror(write_errno)
                                      : "the frame was not written whole"));
    }
    bytes_ = static_cast<std::int64_t>(size);
    ++frames_;
}

std::int64_t XtcTrajectory::appended_frame_length(std::int64_t atoms) const {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return 0;
    unsigned char head[kXtcHeadBytes];
    std::size_t got = 0;
    if (std::fseek(file, static_cast<long>(bytes_), SEEK_SET) == 0) {
        got = std::fread(head, 1, sizeof head, file);
    }
    std::fclose(file);
    return xtc_frame_length({head, got}, atoms);
}

#else

bool XtcTrajectory::available() { return false; }

XtcTrajectory::XtcTrajectory(const std::string& root, std::int64_t, std::int64_t)
    : path_(xtc_path(root)) {
    throw Error(path_ + ": this build writes no trajectory (built without the GROMACS library)");
}

XtcTrajectory::~XtcTrajectory() = default;

void XtcTrajectory::append(const AcceptedConformation&, std::int64_t) {}

#endif

}  // namespace mc
