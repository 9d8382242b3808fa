// Copies the parameter textures that the decoding library produces into the slots of a
// material's texture set. Which texture lands in which slot depends on the representation
// class of the decoder (or layer) that produces it.
#pragma once

#include "materialdata/TextureSet.h"

#include <OrvDecoding/OrvDecoding.h>

#include <map>
#include <string>

// Orders names ignoring case with the classic "C" upper-case mapping (ASCII letters only),
// so that the lookup does not depend on the process locale.
struct ClassicLessIgnoreCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

using TextureNameMap = std::map<std::string, TextureSlotId, ClassicLessIgnoreCase>;

// The decoder texture names that a representation class provides, with their slots.
TextureNameMap textureNameMapForClass(const std::string& representationClass);

// Fills slots from `decoder` and, recursively, from all of its layers. `firstLayer`, when
// given, is the caller's decoder of layer 0 (used instead of making another; the caller
// destroys it). Throws std::runtime_error("Cannot create decoder for layer"), or as
// readDecoderTextures does.
void loadFromDecoder(TextureSet& set, const orv::decoding::v1_9::TextureDecoder* decoder,
                     const orv::decoding::v1_9::TextureDecoder* firstLayer);

// Reads the textures of one decoder whose names are in the map into their slots. A texture
// whose size or millimetre size cannot be read leaves its slot empty (0 x 0 mm); one whose
// data cannot be read (damaged in the file) throws std::runtime_error("Cannot read texture
// data from Orv file: " and the decoding library's reason).
void readDecoderTextures(TextureSet& set, const TextureNameMap& names,
                         const orv::decoding::v1_9::TextureDecoder& decoder);
