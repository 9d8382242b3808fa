// Names one decoded material: file, material, representation and colour space.
#pragma once

#include <cstdint>
#include <string>

struct MaterialKey {
    std::wstring path;                 // as the user gave it; resolved path inside a pool entry
    std::int32_t materialIndex = 0;    // negative: the file's default material
    std::int32_t representationIndex = -1;  // negative: best representation the decoder supports
    std::string colorSpace;            // canonical name; empty decodes as "sRGB,E"

    MaterialKey() = default;
    MaterialKey(const MaterialKey&) = default;
    MaterialKey& operator=(const MaterialKey&) = default;

    // Paths compare exactly: on a case-sensitive file system two spellings are two files.
    // Colour-space names compare ignoring case. No normalisation of either.
    bool operator==(const MaterialKey& other) const;
    bool operator!=(const MaterialKey& other) const { return !(*this == other); }

    // Stores the canonical spelling of a known colour-space name, "sRGB,E" for anything else.
    void setColorSpace(const std::string& name);
};

// The colour-space names that hosts store, in matching order.
const char* const* canonicalColorSpaceNames(std::size_t& count);
