#include "mc/base/random.hpp"

#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

unsigned int resolve_seed(unsigned int default_seed) {
    const char* text = std::getenv("MC_SEED");
    if (text == nullptr) return default_seed;
    const auto value = parse_integer(text);
    if (!value || *value < 0 || *value > 4294967295LL) {
        throw Error("MC_SEED: expected a decimal integer from 0 to 4294967295 but found " +
                    quote(text));
    }
    return static_cast<unsigned int>(*value);
}

unsigned int seed_generator(unsigned int default_seed) {
    const unsigned int seed = resolve_seed(default_seed);
    std::srand(seed);
    return seed;
}

}  // namespace mc
