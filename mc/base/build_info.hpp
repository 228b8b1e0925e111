// The commit of the sources a build was made from (the version is
// project_version() of mc/base/program.hpp).
#pragma once

namespace mc {

/// The commit of the sources at build time: 40 hexadecimal digits, with
/// "-dirty" when the working tree had changes, or "unknown" outside a git
/// checkout.
const char* build_commit();

}  // namespace mc
