/*
 * Holds the named constants behind colour-space parsing as function-local statics: 9 primary sets
 * as red, green and blue x, y pairs, each space's default white-point name, and 24 white-point
 * chromaticities. Several names share one value, such as the sRGB and Rec709 primaries or the FLn
 * and Fn whites.
 */
#include "ColorTables.h"

namespace qv::detail {

const std::array<NamedColorValue<Primaries>, 9>& primariesTable() {
    static const std::array<NamedColorValue<Primaries>, 9> table = {{
        {"XYZ", {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"sRGB", {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f}},
        {"Rec709", {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f}},
        {"AdobeRGB", {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f}},
        {"WideGamutRGB", {0.7347f, 0.2653f, 0.1152f, 0.8264f, 0.1566f, 0.0177f}},
        {"ProPhotoRGB", {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f}},
        {"P3", {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f}},
        {"Rec2020", {0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f}},
        {"ACEScg", {0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f}},
    }};
    return table;
}

const std::array<NamedColorValue<std::string_view>, 9>& defaultWhitePointTable() {
    // Default whites are resolved by name in the white-point table, so each name here has to
    // appear there or parsing the bare space throws; XYZ pairs with E.
    static const std::array<NamedColorValue<std::string_view>, 9> table = {{
        {"XYZ", "E"},
        {"sRGB", "D65"},
        {"Rec709", "D65"},
        {"AdobeRGB", "D65"},
        {"WideGamutRGB", "D50"},
        {"ProPhotoRGB", "D50"},
        {"P3", "D65"},
        {"Rec2020", "D65"},
        {"ACEScg", "ACES"},
    }};
    return table;
}

const std::array<NamedColorValue<Chromaticity>, 24>& whitePointTable() {
    // E and its aliases use 1/3 computed the same way as in the matrix code, so they fall within
    // its equal-energy tolerance and XYZ with E yields the identity matrix.
    constexpr float kThird = 1.0f / 3.0f;
    static const std::array<NamedColorValue<Chromaticity>, 24> table = {{
        {"E", {kThird, kThird}},
        {"EE", {kThird, kThird}},
        {"EqualEnergy", {kThird, kThird}},
        {"D65", {0.3127f, 0.329f}},
        {"D55", {0.3324f, 0.3474f}},
        {"D50", {0.3457f, 0.3585f}},
        {"D75", {0.299f, 0.3149f}},
        {"A", {0.4476f, 0.4074f}},
        {"FL1", {0.3131f, 0.3373f}},
        {"F1", {0.3131f, 0.3373f}},
        {"FL2", {0.3721f, 0.3293f}},
        {"F2", {0.3721f, 0.3293f}},
        {"FL4", {0.4402f, 0.4033f}},
        {"F4", {0.4402f, 0.4033f}},
        {"FL7", {0.3129f, 0.3293f}},
        {"F7", {0.3129f, 0.3293f}},
        {"FL8", {0.3459f, 0.3588f}},
        {"F8", {0.3459f, 0.3588f}},
        {"FL11", {0.3805f, 0.3771f}},
        {"F11", {0.3805f, 0.3771f}},
        {"FL12", {0.437f, 0.4044f}},
        {"F12", {0.437f, 0.4044f}},
        {"DCI", {0.314f, 0.351f}},
        {"ACES", {0.32168f, 0.33767f}},
    }};
    return table;
}

} // namespace qv::detail
