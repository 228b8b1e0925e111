#include "mc/base/normal_draws.hpp"

#include <cmath>

namespace mc {

namespace {

double density(double x) { return std::exp(-0.5 * x * x); }

// The area under the density beyond r.
double tail_area(double r) { return std::sqrt(std::acos(-1.0) / 2.0) * std::erfc(r / std::sqrt(2.0)); }

// Stacks the layers from the tail at r up; false when they reach the top of
// the density before the last layer (r too small).
bool stack_layers(double r, NormalLayers& layers) {
    const int n = NormalLayers::kLayers;
    layers.r = r;
    layers.area = r * density(r) + tail_area(r);
    layers.x[0] = layers.area / density(r);
    layers.f[0] = 0.0;
    layers.x[1] = r;
    layers.f[1] = density(r);
    for (int i = 1; i < n - 1; ++i) {
        layers.f[i + 1] = layers.f[i] + layers.area / layers.x[i];
        if (layers.f[i + 1] >= 1.0) return false;
        layers.x[i + 1] = std::sqrt(-2.0 * std::log(layers.f[i + 1]));
    }
    layers.x[n] = 0.0;
    layers.f[n] = 1.0;
    return true;
}

NormalLayers make_normal_layers() {
    // The top layer, from x_255 to the peak, has area v just when r is
    // right: a smaller r overfills the density, a larger one leaves the top
    // layer too tall. Bisection to the last bit.
    NormalLayers layers{};
    double low = 3.0, high = 4.5;
    for (int k = 0; k < 200 && high - low > 0.0; ++k) {
        const double mid = 0.5 * (low + high);
        if (mid == low || mid == high) break;
        if (!stack_layers(mid, layers)) {
            low = mid;
            continue;
        }
        const int top = NormalLayers::kLayers - 1;
        if (layers.x[top] * (1.0 - layers.f[top]) > layers.area) {
            high = mid;
        } else {
            low = mid;
        }
    }
    stack_layers(high, layers);
    for (int i = 0; i < NormalLayers::kLayers; ++i) {
        layers.signed_x[2 * i] = layers.x[i];
        layers.signed_x[2 * i + 1] = -layers.x[i];
    }
    return layers;
}

// A uniform number in (0, 1].
double open_uniform(GeneratorCursor& cursor) { return (cursor.raw() + 1.0) * 0x1p-31; }

}  // namespace

const NormalLayers& normal_layers() {
    static const NormalLayers layers = make_normal_layers();
    return layers;
}

double draw_normal_outside(GeneratorCursor& cursor, std::uint32_t layer, double x,
                           bool negative) {
    const NormalLayers& layers = normal_layers();
    if (layer == 0) {
        // Beyond r the density is proportional to exp(-r t - t^2 / 2) in
        // t = x - r: an exponential of rate r, kept with probability
        // exp(-t^2 / 2).
        for (;;) {
            const double t = -std::log(open_uniform(cursor)) / layers.r;
            const double e = -std::log(open_uniform(cursor));
            if (e + e >= t * t) {
                x = layers.r + t;
                break;
            }
        }
        return negative ? -x : x;
    }
    const double height =
        layers.f[layer] + cursor.raw() * 0x1p-31 * (layers.f[layer + 1] - layers.f[layer]);
    if (height < density(x)) return negative ? -x : x;
    return draw_normal(cursor);
}

}  // namespace mc
