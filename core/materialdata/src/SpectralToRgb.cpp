/*
 * Provides the matrix that turns spectral samples into RGB in a chosen colour space. A built-in
 * weight table maps each band to RGB in a fixed source space. buildSpectralToRgb chains that table
 * with a 3×3 change from the source space through XYZ to the target space. It expects the colour
 * library to fold the chain into a single matrix.
 */
#include "materialdata/SpectralToRgb.h"

#include <qv/ColorSpace.h>
#include <qv/ColorTransform.h>
#include <qv/Matrix3x3.h>

#include <memory>
#include <stdexcept>

namespace {

// The row count of the weight table below and of the matrix built from it.
constexpr int kBands = 31;

// Rows: 400, 410, ..., 700 nm; columns R, G, B of "Rec709,E".
const float kBandWeights[kBands][3] = {
    {0.0009772f, -0.0010743f, 0.007888f},   {0.0030388f, -0.0033905f, 0.0250903f},
    {0.0086816f, -0.0099007f, 0.0747866f},  {0.0158039f, -0.0187075f, 0.1486465f},
    {0.0167591f, -0.0213908f, 0.1888139f},  {0.0111704f, -0.01761f, 0.1934534f},
    {0.0011954f, -0.0094888f, 0.1799181f},  {-0.0114774f, 0.0036284f, 0.1391416f},
    {-0.0238663f, 0.0199435f, 0.0872204f},  {-0.0350305f, 0.0378339f, 0.0477148f},
    {-0.048276f, 0.0613757f, 0.0234598f},   {-0.063305f, 0.0930704f, 0.0069295f},
    {-0.070463f, 0.1244129f, -0.0054931f},  {-0.062033f, 0.1429677f, -0.0123725f},
    {-0.0408207f, 0.1481277f, -0.0159967f}, {-0.0093329f, 0.1421473f, -0.0173479f},
    {0.0312179f, 0.1267299f, -0.0169809f},  {0.0782147f, 0.1029368f, -0.0153416f},
    {0.1261713f, 0.0733275f, -0.0128234f},  {0.1667234f, 0.0423515f, -0.0099139f},
    {0.1903576f, 0.0158644f, -0.0071237f},  {0.1906552f, -0.0020438f, -0.0048327f},
    {0.1681911f, -0.01063f, -0.0031255f},   {0.130434f, -0.0121822f, -0.0019171f},
    {0.0922256f, -0.0103556f, -0.0011299f}, {0.0593481f, -0.0073464f, -0.0006389f},
    {0.0348625f, -0.0045405f, -0.000346f},  {0.0188113f, -0.0025144f, -0.0001783f},
    {0.009944f, -0.0013515f, -0.0000913f},  {0.0049473f, -0.00068f, -0.0000444f},
    {0.0024507f, -0.0003382f, -0.0000218f},
};

constexpr const char* kWeightSpace = "Rec709,E";

} // namespace

const qv::RowMatrix& spectralBandWeights() {
    // Filled once, on the first call; since C++11 the initialisation of a function-local static is
    // thread-safe.
    static const qv::RowMatrix weights = [] {
        qv::RowMatrix m(kBands, 3);
        for (int b = 0; b < kBands; ++b) {
            for (int k = 0; k < 3; ++k) {
                m(b, k) = kBandWeights[b][k];
            }
        }
        return m;
    }();
    return weights;
}

qv::RowMatrix buildSpectralToRgb(const std::string& colorSpace) {
    const qv::ColorSpace source = qv::parseColorSpace(kWeightSpace);
    const qv::ColorSpace target = qv::parseColorSpace(colorSpace);
    const std::array<float, 9> toXyz = qv::rgbToXyzMatrix(source);
    const std::array<float, 9> fromXyz = qv::xyzToRgbMatrix(target);
    // Source RGB to XYZ combined with XYZ to target RGB, giving a single 3×3 change of primaries.
    const std::array<float, 9> rgbToRgb = qv::multiply3x3(toXyz.data(), fromXyz.data());

    const std::shared_ptr<qv::ColorTransform> toTarget = qv::makeMatrixColorTransform(rgbToRgb.data());
    const std::shared_ptr<qv::ColorTransform> bandsToTarget =
        qv::makeGenericColorTransform(spectralBandWeights(), toTarget);
    // Only a transform that the library reduced to a plain matrix can be returned; any other kind
    // ends in the exception.
    const auto matrixTransform = std::dynamic_pointer_cast<qv::MatrixColorTransform>(bandsToTarget);
    if (!matrixTransform) {
        throw std::runtime_error("Cannot build the spectral to RGB conversion");
    }
    return matrixTransform->matrix();
}
