// Albedo tables of the tabulated energy compensation and their lookups.
//
// Entries were integrated at cell centres ((n + 0.5) / N on an axis of N entries), but
// the lookups place entry n at n / (N - 1): the lookups and the tables belong together
// as they are, and tools/albedo_tables writes the data (AlbedoTablesData.cpp).
#pragma once

#include <cmath>

namespace MARVESK {
namespace brdf {

constexpr int kGGXAlbedoSize = 32;      // roughness r = sqrt(alpha) and cosine axes
constexpr int kSpecularAlbedoSize = 16;  // f0, r and cosine axes

// E(mu) of the single-scattering GGX lobe with Fresnel 1 at alpha = r^2: [r][mu].
extern const float GGXDirectionalAlbedo[kGGXAlbedoSize][kGGXAlbedoSize];
// Cosine-weighted average of each row: 2 * integral of E(mu) mu dmu.
extern const float GGXAverageAlbedo[kGGXAlbedoSize];
// Albedo of the complete compensated specular lobe, Schlick Fresnel included: [f0][r][mu].
extern const float SpecularDirectionalAlbedo[kSpecularAlbedoSize][kSpecularAlbedoSize][kSpecularAlbedoSize];
// Its cosine-weighted average: [f0][r].
extern const float SpecularAverageAlbedo[kSpecularAlbedoSize][kSpecularAlbedoSize];

// Position of coordinate x on an axis of n entries placed at k / (n - 1): the two
// neighbouring entries and the weight of the upper one. Coordinates outside [0, 1]
// read the border entry; a coordinate that is not a number reads entry 0.
struct AxisPosition {
    int i0 = 0;
    int i1 = 0;
    float t = 0.0f;
};

inline AxisPosition axisPosition(float x, int n) {
    const float clamped = std::fmin(std::fmax(x, 0.0f), 1.0f);  // fmax turns NaN into 0
    const float s = clamped * float(n - 1);
    AxisPosition p;
    p.i0 = int(std::floor(s));
    p.i1 = int(std::ceil(s));
    p.t = s - float(p.i0);
    return p;
}

// GGXAverageAlbedo at x.
inline float lookupLinear(float x) {
    const AxisPosition p = axisPosition(x, kGGXAlbedoSize);
    return (1.0f - p.t) * GGXAverageAlbedo[p.i0] + p.t * GGXAverageAlbedo[p.i1];
}

// A 2-D table at (x, y), x selecting the row.
template <int Rows, int Cols>
inline float lookupBilinear(const float (&table)[Rows][Cols], float x, float y) {
    const AxisPosition px = axisPosition(x, Rows);
    const AxisPosition py = axisPosition(y, Cols);
    const float lo = (1.0f - py.t) * table[px.i0][py.i0] + py.t * table[px.i0][py.i1];
    const float hi = (1.0f - py.t) * table[px.i1][py.i0] + py.t * table[px.i1][py.i1];
    return (1.0f - px.t) * lo + px.t * hi;
}

// A 3-D table at (x, y, z), x selecting the outermost index.
template <int N0, int N1, int N2>
inline float lookupTrilinear(const float (&table)[N0][N1][N2], float x, float y, float z) {
    const AxisPosition px = axisPosition(x, N0);
    return (1.0f - px.t) * lookupBilinear(table[px.i0], y, z) + px.t * lookupBilinear(table[px.i1], y, z);
}

}  // namespace brdf
}  // namespace MARVESK
