// Albedo tables of the tabulated energy compensation and their lookups.
//
// Entries were integrated at cell centres ((n + 0.5) / N on an axis of N entries), but
// the lookups place entry n at n / (N - 1): the lookups and the tables belong together
// as they are, and tools/albedo_tables writes the data (AlbedoTablesData.cpp).
#pragma once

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
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;  // NaN fails x > 0
    const float s = clamped * float(n - 1);
    AxisPosition p;
    p.i0 = int(s);  // s >= 0: truncation is the floor
    p.i1 = p.i0 + 1 < n ? p.i0 + 1 : n - 1;
    p.t = s - float(p.i0);
    return p;
}

inline float lerp(float a, float b, float t) { return a + t * (b - a); }

// GGXAverageAlbedo at x.
inline float lookupLinear(const AxisPosition& p) {
    return lerp(GGXAverageAlbedo[p.i0], GGXAverageAlbedo[p.i1], p.t);
}
inline float lookupLinear(float x) { return lookupLinear(axisPosition(x, kGGXAlbedoSize)); }

// A 2-D table at (x, y), x selecting the row.
template <int Rows, int Cols>
inline float lookupBilinear(const float (&table)[Rows][Cols], const AxisPosition& px, const AxisPosition& py) {
    const float lo = lerp(table[px.i0][py.i0], table[px.i0][py.i1], py.t);
    const float hi = lerp(table[px.i1][py.i0], table[px.i1][py.i1], py.t);
    return lerp(lo, hi, px.t);
}
template <int Rows, int Cols>
inline float lookupBilinear(const float (&table)[Rows][Cols], float x, float y) {
    return lookupBilinear(table, axisPosition(x, Rows), axisPosition(y, Cols));
}

// A 3-D table at (x, y, z), x selecting the outermost index.
template <int N0, int N1, int N2>
inline float lookupTrilinear(const float (&table)[N0][N1][N2], const AxisPosition& px, const AxisPosition& py,
                             const AxisPosition& pz) {
    return lerp(lookupBilinear(table[px.i0], py, pz), lookupBilinear(table[px.i1], py, pz), px.t);
}
template <int N0, int N1, int N2>
inline float lookupTrilinear(const float (&table)[N0][N1][N2], float x, float y, float z) {
    return lookupTrilinear(table, axisPosition(x, N0), axisPosition(y, N1), axisPosition(z, N2));
}

}  // namespace brdf
}  // namespace MARVESK
