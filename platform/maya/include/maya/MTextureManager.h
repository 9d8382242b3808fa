#pragma once

#include <maya/MString.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace MHWRender {

// Only the values that the stand-in's renderer draws are named.
enum MRasterFormat { kR8G8B8A8_UNORM = 49 };
enum MTextureType { kImage1D = 0, kImage1DArray = 1, kImage2D = 2 };
enum MEnvironmentMapType { kEnvNone = 0 };

struct MTextureDescription {
    unsigned int fWidth = 0;
    unsigned int fHeight = 0;
    unsigned int fDepth = 0;
    unsigned int fBytesPerRow = 0;
    unsigned int fBytesPerSlice = 0;
    unsigned int fMipmaps = 0;
    unsigned int fArraySlices = 0;
    int fFormat = 0;
    int fTextureType = 0;
    int fEnvMapType = 0;
    void setToDefault2DTexture();
};

// A texture held by the renderer: its description and a copy of the uploaded bytes.
class MTexture {
public:
    const MString& name() const { return name_; }
    void textureDescription(MTextureDescription& description) const { description = description_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    friend class MTextureManager;
    MString name_;
    MTextureDescription description_;
    std::vector<unsigned char> bytes_;
};

struct MTextureAssignment {
    MTexture* texture = nullptr;
};

class MTextureManager {
public:
    ~MTextureManager();
    // Uploads the pixels; null when the description is not a 2D RGBA8 image or no pixels.
    MTexture* acquireTexture(const MString& name, const MTextureDescription& description, const void* pixelData,
                             bool generateMipMaps);
    void releaseTexture(MTexture* texture);

    // The renderer's side.
    std::size_t uploadCount() const { return uploads_; }
    std::size_t liveCount() const { return live_.size(); }
    bool holds(const MTexture* texture) const;
    void reset();

private:
    std::vector<std::unique_ptr<MTexture>> live_;
    std::size_t uploads_ = 0;
};

} // namespace MHWRender
