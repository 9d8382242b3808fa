// A scripted TextureDecoder for the failures the real library cannot be made to produce
// (unreadable texture data or sizes) and for counting layer decoders.
#pragma once

#include <OrvDecoding/OrvDecoding.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fixtures {

// One texture as the fake reports it; each fail flag makes the matching query (size, data or size
// in millimetres) answer false.
struct FakeTexture {
    std::string name;
    int width = 1, height = 1, depth = 1, channels = 1;
    std::vector<float> samples;
    float widthMm = 5.0f, heightMm = 5.0f;
    bool failSize = false, failData = false, failSizeMm = false;
};

// A node tree: each layer is itself a node, and createLayerDecoder wraps it in a new decoder.
struct FakeNode {
    std::optional<std::string> representationClass;  // none: the class query fails
    std::vector<FakeTexture> textures;
    std::vector<FakeNode> layers;
    std::set<int> brokenLayers;  // createLayerDecoder answers null for these
};

// One set of counters shared through a reference by every decoder made from one tree; created
// minus destroyed is the number still alive.
struct FakeStats {
    int created = 0;
    int destroyed = 0;
    int layerRequests = 0;
};

class FakeTextureDecoder final : public orv::decoding::v1_9::TextureDecoder {
public:
    // The constructor is private, so decoders come only from here and end only through destroy;
    // the node is copied into the new decoder.
    static FakeTextureDecoder* make(const FakeNode& node, FakeStats& stats) { return new FakeTextureDecoder(node, stats); }

    void destroy() override {
        ++stats_.destroyed;
        // The object is deleted here, so nothing may touch it after destroy returns.
        delete this;
    }
    int getNumLayers() const override { return static_cast<int>(node_.layers.size()); }
    TextureDecoder* createLayerDecoder(int layer, orv::decoding::v1_9::OrvProgressCallback, void*) const override {
        // Every request is counted, failing ones too; an index outside 0 to getNumLayers()-1, or
        // one listed in brokenLayers, gives null, otherwise a new decoder for that layer that
        // shares the same stats.
        ++stats_.layerRequests;
        if (layer < 0 || layer >= getNumLayers() || node_.brokenLayers.count(layer) != 0) {
            return nullptr;
        }
        return make(node_.layers[static_cast<std::size_t>(layer)], stats_);
    }
    bool getRepresentationClass(char* b, int s) const override {
        if (!node_.representationClass) {
            return false;
        }
        return copy(*node_.representationClass, b, s);
    }
    // All model queries answer false and there are no properties, so only the class, the layers
    // and the textures carry content.
    bool getBrdfSpecularModelType(char*, int) const override { return false; }
    bool getBrdfSheenModelType(char*, int) const override { return false; }
    bool getBrdfSpecularFresnelVariant(char*, int) const override { return false; }
    bool getBrdfEnergyCompensationVariant(char*, int) const override { return false; }
    bool getTransmissionModelType(char*, int) const override { return false; }
    bool getClearCoatTransmissionModelType(char*, int) const override { return false; }
    bool getClearCoatTransmissionModelVariant(char*, int) const override { return false; }
    bool getBrdfSpecularModelVariant(char*, int, bool*, bool*) const override { return false; }
    bool hasSheen() const override { return false; }
    bool hasTransmissionModel() const override { return false; }
    bool hasClearCoat() const override { return false; }
    int getNumProperties() const override { return 0; }
    bool getPropertyName(int, char*, int) const override { return false; }
    int getPropertyType(int) const override { return 0; }
    bool getProperty(int, void*, int, int) const override { return false; }
    int getNumTextures() const override { return static_cast<int>(node_.textures.size()); }
    bool getTextureName(int i, char* b, int s) const override { return copy(tex(i).name, b, s); }
    // The byte size is always 4, to match the float samples; the second argument is not used.
    bool getTextureSize(int i, int, int* w, int* h, int* d, int* c, int* bytes) const override {
        const FakeTexture& t = tex(i);
        if (t.failSize) {
            return false;
        }
        *w = t.width;
        *h = t.height;
        *d = t.depth;
        *c = t.channels;
        *bytes = 4;
        return true;
    }
    bool getTextureData(int i, int, int, void* destination) const override {
        const FakeTexture& t = tex(i);
        if (t.failData) {
            return false;
        }
        // Copies the whole samples vector, at sizeof(float) per sample; the two int arguments are
        // not used.
        std::memcpy(destination, t.samples.data(), t.samples.size() * sizeof(float));
        return true;
    }
    bool getTextureSizeMM(int i, float* w, float* h) const override {
        const FakeTexture& t = tex(i);
        if (t.failSizeMm) {
            return false;
        }
        *w = t.widthMm;
        *h = t.heightMm;
        return true;
    }

private:
    FakeTextureDecoder(const FakeNode& node, FakeStats& stats) : node_(node), stats_(stats) { ++stats_.created; }
    ~FakeTextureDecoder() override = default;

    // at() throws std::out_of_range for an index outside textures instead of answering false.
    const FakeTexture& tex(int i) const { return node_.textures.at(static_cast<std::size_t>(i)); }
    static bool copy(const std::string& text, char* b, int s) {
        // Room is needed for the terminating null: a 5-character name needs s of at least 6;
        // otherwise the answer is false and nothing is written.
        if (static_cast<int>(text.size()) + 1 > s) {
            return false;
        }
        std::memcpy(b, text.c_str(), text.size() + 1);
        return true;
    }

    // node_ is a copy owned by this decoder, but stats_ is a reference, so the FakeStats must
    // outlive every decoder made from it.
    FakeNode node_;
    FakeStats& stats_;
};

} // namespace fixtures
