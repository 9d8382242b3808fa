// Ids of the 3D-application plug-in. Parameter ids, block ids and the chunk id are stored in
// scenes and scripts: never change their values.
#pragma once

#include <maxsdk/types.h>

enum MaxOrvParamId : ParamID {
    kFileName = 0,
    kTexUnitSize = 1,
    kFlip = 2,
    kDisplacement = 3,
    kDisplacementScaleBy = 4,
    kDisplacementScaleFactor = 5,
    kReflectSubdivs = 6,
    kWorldUnitSize = 7,
    kGBufferId = 8,
    kCacheDecoder = 9,
    kTexRotation = 10,
    kTexOffset = 11,
    kDeactivateAlpha = 12,
    kMaterialIndex = 13,
    kRepresentationIndex = 14,
    kTextureId = 15,
    kColorSpace = 16,
};

constexpr BlockID kMaxOrvBlockId = 0;

// Parameter maps: the file rollout, "UV Coordinates", displacement (no rollout) and "Advanced".
enum MaxOrvMapId : MapID { kFileMap = 0, kUVMap = 1, kDisplacementMap = 2, kAdvancedMap = 3 };

// The one chunk an object writes itself; it holds the application's MtlBase data.
constexpr USHORT kMaxOrvChunk = 0x4000;

// Smallest UV and world unit size in millimetres, the low end of both parameters' ranges: both
// divide lengths, so zero is no size.
constexpr float kMinUnitSize = 1e-6f;

// A unit size as it may divide: values below the minimum (or not a number) become the minimum.
// Values read from a block are within the range already; this guards sizes from elsewhere.
inline float guardedUnitSize(float size) { return size >= kMinUnitSize ? size : kMinUnitSize; }
