// Directional albedo of a white Charlie sheen lobe, 16 roughness rows (r = i / 15) by
// 16 cosine columns (mu = j / 15), stored behind its two dimensions.
// Rows 0, 4, 8, 12 and 15 are the reference rows; every other row is the linear interpolation in
// roughness between its two reference neighbours (marked below), rounded to 5 decimals.
#include "brdf/CharlieSheen.h"

namespace plugins {
namespace common {
namespace brdf {

const float SheenAlbedoTable[2 + kSheenAlbedoRows * kSheenAlbedoColumns] = {
    16.0f, 16.0f,
    // row 0: reference
    0.84144f, 0.56411f, 0.40571f, 0.30038f, 0.22030f, 0.15801f, 0.11313f, 0.08243f,
    0.05611f, 0.03835f, 0.02493f, 0.01580f, 0.00953f, 0.00501f, 0.00222f, 0.00070f,
    // row 1: interpolated between rows 0 and 4
    0.83654f, 0.56365f, 0.40670f, 0.30206f, 0.22238f, 0.16139f, 0.11635f, 0.08421f,
    0.05838f, 0.04022f, 0.02650f, 0.01691f, 0.01025f, 0.00553f, 0.00252f, 0.00083f,
    // row 2: interpolated between rows 0 and 4
    0.83164f, 0.56320f, 0.40770f, 0.30375f, 0.22446f, 0.16476f, 0.11957f, 0.08600f,
    0.06064f, 0.04208f, 0.02807f, 0.01802f, 0.01097f, 0.00605f, 0.00283f, 0.00096f,
    // row 3: interpolated between rows 0 and 4
    0.82675f, 0.56274f, 0.40869f, 0.30544f, 0.22654f, 0.16814f, 0.12279f, 0.08778f,
    0.06291f, 0.04395f, 0.02964f, 0.01914f, 0.01169f, 0.00658f, 0.00313f, 0.00110f,
    // row 4: reference
    0.82185f, 0.56228f, 0.40968f, 0.30712f, 0.22862f, 0.17152f, 0.12601f, 0.08956f,
    0.06517f, 0.04582f, 0.03121f, 0.02025f, 0.01241f, 0.00710f, 0.00343f, 0.00123f,
    // row 5: interpolated between rows 4 and 8
    0.80183f, 0.57002f, 0.42887f, 0.33376f, 0.25991f, 0.20372f, 0.15915f, 0.12199f,
    0.09577f, 0.07385f, 0.05688f, 0.04304f, 0.03218f, 0.02363f, 0.01680f, 0.01138f,
    // row 6: interpolated between rows 4 and 8
    0.78180f, 0.57776f, 0.44805f, 0.36040f, 0.29120f, 0.23592f, 0.19229f, 0.15442f,
    0.12638f, 0.10189f, 0.08255f, 0.06583f, 0.05195f, 0.04016f, 0.03017f, 0.02153f,
    // row 7: interpolated between rows 4 and 8
    0.76177f, 0.58550f, 0.46724f, 0.38703f, 0.32250f, 0.26812f, 0.22544f, 0.18685f,
    0.15698f, 0.12992f, 0.10821f, 0.08862f, 0.07172f, 0.05670f, 0.04354f, 0.03167f,
    // row 8: reference
    0.74175f, 0.59324f, 0.48643f, 0.41367f, 0.35379f, 0.30032f, 0.25858f, 0.21928f,
    0.18758f, 0.15795f, 0.13388f, 0.11141f, 0.09149f, 0.07323f, 0.05691f, 0.04182f,
    // row 9: interpolated between rows 8 and 12
    0.76931f, 0.61918f, 0.51469f, 0.44141f, 0.38130f, 0.32843f, 0.28590f, 0.24668f,
    0.21366f, 0.18337f, 0.15878f, 0.13540f, 0.11441f, 0.09486f, 0.07754f, 0.06148f,
    // row 10: interpolated between rows 8 and 12
    0.79686f, 0.64511f, 0.54295f, 0.46915f, 0.40881f, 0.35654f, 0.31322f, 0.27408f,
    0.23975f, 0.20880f, 0.18368f, 0.15938f, 0.13734f, 0.11650f, 0.09818f, 0.08114f,
    // row 11: interpolated between rows 8 and 12
    0.82442f, 0.67105f, 0.57122f, 0.49689f, 0.43633f, 0.38465f, 0.34053f, 0.30148f,
    0.26584f, 0.23422f, 0.20859f, 0.18337f, 0.16026f, 0.13813f, 0.11881f, 0.10081f,
    // row 12: reference
    0.85198f, 0.69698f, 0.59948f, 0.52463f, 0.46384f, 0.41276f, 0.36785f, 0.32888f,
    0.29192f, 0.25964f, 0.23349f, 0.20736f, 0.18318f, 0.15976f, 0.13944f, 0.12047f,
    // row 13: interpolated between rows 12 and 15
    0.86466f, 0.70916f, 0.61305f, 0.53848f, 0.47825f, 0.42743f, 0.38232f, 0.34281f,
    0.30727f, 0.27511f, 0.24867f, 0.22265f, 0.19891f, 0.17591f, 0.15541f, 0.13615f,
    // row 14: interpolated between rows 12 and 15
    0.87734f, 0.72133f, 0.62662f, 0.55232f, 0.49266f, 0.44209f, 0.39680f, 0.35675f,
    0.32263f, 0.29058f, 0.26384f, 0.23793f, 0.21465f, 0.19207f, 0.17138f, 0.15183f,
    // row 15: reference
    0.89002f, 0.73351f, 0.64019f, 0.56617f, 0.50707f, 0.45676f, 0.41127f, 0.37068f,
    0.33798f, 0.30605f, 0.27902f, 0.25322f, 0.23038f, 0.20822f, 0.18735f, 0.16751f,
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
