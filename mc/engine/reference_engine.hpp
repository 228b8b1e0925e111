// The reference engine: the distance tables and energy sums of the model
// (mc/fibre/distances.hpp, mc/fibre/interactions.hpp) run in full over the
// whole fibre on every evaluation, from every row of the conformation. Its
// dense tables take about 40 (L / 7)^2 bytes (gigabytes for a long fibre)
// and are made at its first evaluation.
#pragma once

#include <memory>

#include "mc/engine/fibre_engine.hpp"

namespace mc {

/// The reference engine ("reference").
std::unique_ptr<FibreEngine> make_reference_engine();

}  // namespace mc
