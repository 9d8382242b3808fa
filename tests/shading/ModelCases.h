// Tables of models x parameters that the physical checks run over.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BrdfChecks.h"

namespace orv_test {

struct ModelCase {
    std::string name;  // test-name safe: letters, digits and underscores
    std::shared_ptr<const Model> model;
    Params params;
};

inline void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// View directions of the grid: near the normal, oblique and grazing; off the lobe axes.
struct ViewCase {
    std::string name;
    V wo;
};
inline void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
std::vector<ViewCase> viewGrid();

// Diffuse, Ward, GGX and sheen (both sampling modes) over a grid of roughness and
// anisotropy; the sampling-density checks of the energy-preserving models (their three
// samplers are shared by all 16 variant combinations, so one combination stands for all).
std::vector<ModelCase> samplingCases();

// Every one of the 48 energy-preserving classes, isotropic and anisotropic parameters.
std::vector<ModelCase> energyPreservingCases();

}  // namespace orv_test
