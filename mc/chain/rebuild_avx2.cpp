// The AVX2 build of the incremental rebuild's walk (mc/chain/rebuild_walk.hpp),
// chosen at run time on processors that have AVX2; it gives the bits of the
// baseline build. The standard and project headers come first, so that only
// the walk is compiled for AVX2.
#if defined(__x86_64__)

#include <cstring>

#include "mc/chain/chain.hpp"
#include "mc/base/tables.hpp"

// The column vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "mc/chain/rebuild_walk.hpp"
#pragma GCC pop_options

namespace mc {

CachedWalk cached_walk_avx2() {
    return walk_cached;
}

}  // namespace mc

#endif
