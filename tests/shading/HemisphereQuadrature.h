// Directional albedo of a lobe by adaptive quadrature of eval's value over the upper
// hemisphere, summed in double precision. It uses no density of the model, so it sees
// what a lobe reflects even where the model's own sampler or density is wrong.
#pragma once

#include "BrdfChecks.h"

namespace orv_test {

struct QuadratureOptions {
    double tolerance = 1e-6;  // absolute, per cell of the initial grid
    int maxDepth = 9;         // splits of an initial cell at most
};

// Integral of eval(wo, wi).value (channel 0) over wi in the upper hemisphere, i.e. the
// albedo of a white lobe for view wo. The initial grid is graded towards the horizon,
// where grazing lobes and the horizon cut-off sit.
double hemisphereAlbedo(const Model& model, const Params& params, const V& wo,
                        const QuadratureOptions& opt = QuadratureOptions());

}  // namespace orv_test
