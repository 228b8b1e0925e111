// Standard normal numbers from the process-wide generator, by the ziggurat
// method: exact in distribution, and mostly two raw draws, a product and a
// comparison per number.
//
// The density exp(-x^2 / 2) on x >= 0 is covered by 256 layers of equal
// area v. Layer i >= 1 is the rectangle of width x_i between the heights
// f(x_i) and f(x_(i+1)) (f(x) = exp(-x^2 / 2); x_1 = r > x_2 > ... >
// x_256 = 0); layer 0 is the strip of height f(r) under the curve out to r
// together with the tail beyond r, counted as a rectangle of width
// x_0 = v / f(r). A draw takes a layer i uniformly and a point x uniform on
// [0, x_i]: below x_(i+1) the whole column of the layer lies under the
// curve and x is kept; otherwise layer 0 draws x from the tail beyond r
// (exactly, by the exponential rejection of the normal tail) and a layer
// i >= 1 keeps x when a height uniform in the layer lies under f(x), else
// draws anew. Each layer thus holds area v of points under the curve,
// spread evenly, so x follows the half-normal exactly; a random sign makes
// it normal.
//
// Raw draws per number: the first gives the layer (its upper 8 bits) and
// the sign (the next bit), the second the point in the layer (31 bits); the
// wedge test takes one more, a tail pass two more. About 1.5 % of the
// points fall outside their column; 0.7 % of all are rejected and drawn
// anew.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "mc/base/random.hpp"

namespace mc {

/// The layers of the ziggurat, computed once (r about 3.6542).
struct NormalLayers {
    static constexpr int kLayers = 256;
    double r;                            ///< where the tail begins
    double area;                         ///< v, the area of each layer
    std::array<double, kLayers + 1> x;   ///< widths; x[kLayers] = 0
    std::array<double, kLayers + 1> f;   ///< f(x[i]) for i >= 1 (f[kLayers] = 1); f[0] unused
    /// x[i] and -x[i] at 2 i and 2 i + 1: the layer and the sign in one
    /// index, so that the sign takes no branch.
    std::array<double, 2 * kLayers> signed_x;
};

const NormalLayers& normal_layers();

/// The draw when the point fell outside the column under the curve: the
/// tail for layer 0, the wedge test for the others (drawing anew when it
/// fails).
double draw_normal_outside(GeneratorCursor& cursor, std::uint32_t layer, double x,
                           bool negative);

/// A standard normal number from the cursor's draws, with the layers of
/// normal_layers() (a caller drawing many numbers looks them up once).
inline double draw_normal(GeneratorCursor& cursor, const NormalLayers& layers) {
    const std::uint32_t layer_and_sign = cursor.raw() >> 22;
    const std::uint32_t layer = layer_and_sign >> 1;
    const double x = cursor.raw() * 0x1p-31 * layers.signed_x[layer_and_sign];
    if (std::fabs(x) < layers.x[layer + 1]) return x;
    return draw_normal_outside(cursor, layer, std::fabs(x), x < 0.0);
}

/// A standard normal number from the cursor's draws.
inline double draw_normal(GeneratorCursor& cursor) {
    return draw_normal(cursor, normal_layers());
}

}  // namespace mc
