/*
 * Holds the canonical spellings of the colour-space names that material keys store, and compares
 * keys with the colour space matched ignoring case.
 */
#include "materialdata/MaterialKey.h"

#include "materialdata/TextCase.h"

namespace {

const char* const kCanonicalNames[] = {
    "sRGB,E", "AdobeRGB,E", "WideGamutRGB,E", "P3,E",
    "ProPhotoRGB,E", "Rec2020,E", "ACEScg,E", "XYZ",
};

} // namespace

const char* const* canonicalColorSpaceNames(std::size_t& count) {
    count = sizeof(kCanonicalNames) / sizeof(kCanonicalNames[0]);
    return kCanonicalNames;
}

// The path and both indices must match exactly; only the colour-space name is compared ignoring
// case.
bool MaterialKey::operator==(const MaterialKey& other) const {
    return path == other.path
        && materialIndex == other.materialIndex
        && representationIndex == other.representationIndex
        && equalsIgnoreCase(colorSpace, other.colorSpace);
}

// For example, "srgb,e" is stored as "sRGB,E", and a name that is not in the table also becomes
// the first entry, "sRGB,E".
void MaterialKey::setColorSpace(const std::string& name) {
    for (const char* canonical : kCanonicalNames) {
        if (equalsIgnoreCase(name, canonical)) {
            colorSpace = canonical;
            return;
        }
    }
    colorSpace = kCanonicalNames[0];
}
