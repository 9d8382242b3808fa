// The module's resources: string table, the two file-rollout templates and the icons.
#include "MaxOrvResources.h"

#include <winapi/resources.h>
#include <winapi/window.h>

#include <cmath>
#include <cstdint>

namespace {

// Builds the file rollout's template in dialog units. The texture variant adds a Texture row below
// the Material row, plus 16 units of height for it.
win::DialogTemplate fileRollout(bool withTextureList) {
    constexpr DWORD kLabel = SS_LEFT | WS_GROUP;
    // Drop-down lists that cannot be typed into and that scroll when their items exceed the drop
    // height.
    constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    win::DialogTemplate d;
    d.cx = 217;
    // Rows are 14 units high and 16 apart: the Material row ends at 77, inside 80, and the Texture
    // row ends at 93, inside 96.
    d.cy = withTextureList ? 96 : 80;
    d.style = WS_CHILD | WS_VISIBLE | DS_SETFONT;
    d.font = L"MS Sans Serif";
    d.pointSize = 8;
    d.controls = {
        {IDC_ORV_TITLE, L"STATIC", L"Orv VRay-PlugIn", 60, 7, 130, 40, kLabel},
        {-1, L"STATIC", L"Orv Filepath:", 5, 47, 64, 14, kLabel},
        {IDC_ORV_FILENAME, L"EDIT", L"", 75, 47, 115, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
        {IDC_ORV_FILE_BUTTON, L"BUTTON", L"...", 192, 47, 20, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {-1, L"STATIC", L"Material:", 5, 63, 64, 14, kLabel},
        {IDC_ORV_MATERIAL_LIST, L"COMBOBOX", L"", 75, 63, 130, 100, kList},
    };
    if (withTextureList) {
        d.controls.push_back({-1, L"STATIC", L"Texture:", 5, 79, 64, 14, kLabel});
        d.controls.push_back({IDC_ORV_TEXTURE_LIST, L"COMBOBOX", L"", 75, 79, 130, 100, kList});
    }
    return d;
}

// A shaded sphere on a transparent square.
win::IconImage sphereIcon(int size) {
    win::IconImage icon;
    icon.width = size;
    icon.height = size;
    // One 32-bit pixel per position, stored row by row, all zero until drawn.
    icon.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const float r = 0.5f * static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to -1..1 around the middle. For size 32, pixel 0 gives dx = (0.5
            // - 16) / 16 = -0.96875 and pixel 16 gives 0.03125.
            const float dx = (static_cast<float>(x) + 0.5f - r) / r;
            const float dy = (static_cast<float>(y) + 0.5f - r) / r;
            const float d2 = dx * dx + dy * dy;
            std::uint32_t pixel = 0;
            // Only pixels inside the unit disc are drawn; a corner such as (0, 0), with d2 of
            // about 1.88, stays zero.
            if (d2 <= 1.0f) {
                const float nz = std::sqrt(1.0f - d2);
                // nz is the sphere normal's height, lit from the fixed direction (-0.4, -0.5,
                // 0.77) over an ambient floor of 0.25. At the middle of a 32-pixel icon, light is
                // about 0.81, so red becomes lround(255 * 0.85 * 0.81) = 175. The direction's
                // length is about 1.0014, so light stays below about 1.002, and with bases of at
                // most 0.85 no channel exceeds 255.
                const float light = 0.25f + 0.75f * std::fmax(0.0f, -0.4f * dx - 0.5f * dy + 0.77f * nz);
                const auto c = [light](float base) { return static_cast<std::uint32_t>(std::lround(255.0f * base * light)); };
                // Packed with opaque alpha in the top byte, followed by the red, green and blue
                // bytes.
                pixel = 0xFF000000u | (c(0.85f) << 16) | (c(0.55f) << 8) | c(0.25f);
            }
            icon.pixels[static_cast<std::size_t>(y * size + x)] = pixel;
        }
    }
    return icon;
}

const win::ResourceTable& moduleResources() {
    // Built once, by the first call, through a function-local static whose initialisation the
    // language runs a single time even with concurrent callers.
    static const win::ResourceTable table = [] {
        win::ResourceTable t;
        // The colour space labels 33 to 38 use literal ids that ParamBlocks repeats in
        // color_space's combo box and items. IDS_FILE_TYPES pairs each label with a pattern,
        // separated by vertical bars.
        t.strings = {
            {IDS_LIB_DESCRIPTION, L"Orv Material"},
            {IDS_PARAMETERS, L"Parameters"},
            {IDS_FILENAME, L"Orv Filename:"},
            {IDS_TEXUNITSIZE, L"Size of UV-Space Unit (in MM):"},
            {IDS_FILE_TYPES, L"Orv files (*.orv)|*.orv|All files|*.*|"},
            {IDS_FLIP, L"Flip (vertical):"},
            {IDS_DISPLACEMENT, L"Use (if available):"},
            {IDS_DISPLACEMENT_FACTOR, L"Strength:"},
            {IDS_DISPLACEMENT_SCALE_BY, L"Scale with UV-Space Unit Size:"},
            {IDS_REFLECT_SUBDIVS, L"Specular Sampling Subdivisions "},
            {IDS_WORLDUNITSIZE, L"World Unit Size in MM"},
            {IDS_TEXUNITSIZE_TIP,
             L"UV scaling is calculated automatically based on the known real size of the sample. It is assumed that "
             L"UVs are given in mm. If not, put the appropriate scale factor here (e.g. 10 in case of centimeters)."},
            {IDS_FILENAME_TIP, L"Open Orv file from filesystem."},
            {IDS_DISPLACEMENT_TIP,
             L"EXPERIMENTAL: If the Orv material contains a height map it can be used for Displacement Mapping"},
            {IDS_DISPLACEMENT_FACTOR_TIP,
             L"EXPERIMENTAL: Scale the  amount of displacement (current implementation assumes scene units are in mm)"},
            {IDS_DISPLACEMENT_SCALE_BY_TIP,
             L"EXPERIMENTAL: Scale the displacement according to UV unit size parameter."},
            {IDS_REFLECT_SUBDIVS_TIP, L"#No of subdivisions used for sampling the glossy lobe"},
            {IDS_GBUFFER, L"G-Buffer ID:"},
            {IDS_GBUFFER_TIP, L"Override the Material-ID channel if set to >= 0"},
            {IDS_CACHE_DECODER, L"Cache texture data:"},
            {IDS_CACHE_DECODER_TIP, L"Speeds up sub-sequent loading at the expense of RAM"},
            {IDS_TEXROTATION, L"Texture rotation:"},
            {IDS_TEXOFFSET, L"Texture offset:"},
            {IDS_TEXROTATION_TIP, L"Rotation angle for the texture on the object"},
            {IDS_TEXOFFSET_TIP, L"Offset (in millimeters) for the texture on the object"},
            {IDS_DEACTIVATE_ALPHA, L"Disable alpha-map:"},
            {IDS_DEACTIVATE_ALPHA_TIP,
             L"Disables the alpha-map (if present in the Orv file) to make the material fully opaque."},
            {IDS_MATERIAL_INDEX, L"Material Index"},
            {IDS_REPRESENTATION_INDEX, L"Representation Index"},
            {IDS_TEXTURE_ID, L"Texture"},
            {IDS_COLOR_SPACE, L"Color Space"},
            {IDS_COLOR_SPACE_TIP, L"The Orv texture color space should be the same as the render color space"},
            {33, L"sRGB,E"},
            {34, L"ACEScg,E"},
            {35, L"AdobeRGB,E"},
            {36, L"WideGamutRGB,E"},
            {37, L"Rec2020,E"},
            {38, L"P3,E"},
        };
        // Material dialogs use the template without the texture list and texture dialogs the one
        // with it, as MaxOrvMtlParamDlg and MaxOrvTexParamDlg choose.
        t.dialogs = {{IDD_ORV_MATERIAL_FILE, fileRollout(false)}, {IDD_ORV_TEXTURE_FILE, fileRollout(true)}};
        // The same sphere, drawn at two sizes.
        t.icons = {{IDI_ORV_PLUGIN, sphereIcon(32)}, {IDI_ORV_FILE_PANEL, sphereIcon(64)}};
        return t;
    }();
    return table;
}

win::ResourceRegistration registration(&moduleResources);

} // namespace
