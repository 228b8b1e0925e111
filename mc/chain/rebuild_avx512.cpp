// The AVX-512 build of the incremental rebuild's walk (mc/chain/rebuild_walk.hpp):
// the same four lanes as the AVX2 build, each coefficient broadcast within
// its multiply. Chosen at run time on processors that have AVX-512 (F and
// VL); it gives the bits of the baseline build. AVX-512 has fused
// multiply-adds, so the walk is compiled without contracting a product and
// a sum into one (fp-contract=off): every operation rounds as in the other
// builds. The standard and project headers come first, so that only the
// walk is compiled for AVX-512.
#if defined(__x86_64__)

#include <cstddef>
#include <cstring>

#include "mc/chain/chain.hpp"
#include "mc/base/tables.hpp"

// The column vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
#include "mc/chain/rebuild_walk.hpp"
#pragma GCC pop_options

namespace mc {

CachedWalk cached_walk_avx512() {
    return walk_cached;
}

}  // namespace mc

#endif
