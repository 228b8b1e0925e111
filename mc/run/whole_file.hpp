// A file replaced as a whole: written under a temporary name in its own
// directory and renamed over the old file once complete, so that a reader
// (or a run stopped half-way) finds the old file or the new one, never a
// part of either.
#pragma once

#include <string>

namespace mc {

/// Replaces `path` with `text`; throws mc::Error naming the file that
/// cannot be written (the old file is then left as it was).
void replace_file(const std::string& path, const std::string& text);

}  // namespace mc
