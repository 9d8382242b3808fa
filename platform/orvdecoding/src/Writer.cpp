// Serialises the writer's plain data into the Orv layout: header, texture
// blobs, then the index (so offsets of blobs are known when the index is built).
#include <OrvDecoding/OrvWriter.h>

#include "Crc32.h"
#include "Format.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace orv {
namespace writer {
namespace {

// Append-only byte buffer that encodes every value little-endian. Records are written as a tag, a
// 4-byte size and a payload. The size is patched in once the payload, including any nested
// records, is complete.
class Bytes {
public:
    // Lowest byte first, so 0x11223344 becomes 44 33 22 11.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    }
    // Converting to unsigned keeps the two's-complement bit pattern, so -1 is written as FF FF FF
    // FF.
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    // Low half before high half, so the whole 64-bit value is little-endian.
    void u64(std::uint64_t v) {
        u32(std::uint32_t(v));
        u32(std::uint32_t(v >> 32));
    }
    // memcpy takes the float's IEEE bit pattern without a type-punning cast, and it is then
    // written like any u32.
    void f32(float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        u32(b);
    }
    // A 32-bit byte count followed by the bytes, with no terminator. The reader relies on the
    // count alone.
    void str(const std::string& s) {
        u32(std::uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    // The count is in wchar_t units, and each unit takes 4 bytes whatever sizeof(wchar_t) is on
    // the platform.
    void wstr(const std::wstring& s) {
        u32(std::uint32_t(s.size()));
        for (wchar_t c : s) u32(std::uint32_t(c));
    }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Opens a record; close() patches its size.
    std::size_t open(std::uint32_t tag) {
        // The zero is a placeholder for the size. The returned offset is where the payload starts
        // and must be handed to the matching close().
        u32(tag);
        u32(0);
        return out.size();
    }
    // Records must be closed in reverse order of opening. The size counts every byte after
    // payloadStart and goes into the 4 bytes just before it. Example: opened on an empty buffer
    // gives payloadStart 8; after 12 payload bytes, close writes 12 into bytes 4..7.
    void close(std::size_t payloadStart) {
        const std::uint32_t size = std::uint32_t(out.size() - payloadStart);
        for (int i = 0; i < 4; ++i) out[payloadStart - 4 + std::size_t(i)] = std::uint8_t(size >> (8 * i));
    }

    std::vector<std::uint8_t> out;
};

// offset is an absolute file position, because blobs_ starts with the reserved header space. size
// is in bytes, and crc covers exactly those bytes.
struct BlobRef {
    std::uint64_t offset, size;
    std::uint32_t crc;
};

// Texture samples go into blobs_ as soon as each texture is reached. The index is built in a
// separate buffer that records each blob's position. run() then joins blobs, index and header.
class Serializer {
public:
    std::vector<std::uint8_t> run(const File& file) {
        // Reserving zeroed header space first makes every blob offset recorded below an absolute
        // file offset.
        blobs_.out.assign(format::kHeaderSize, 0);
        Bytes index;
        // The File record wraps all others, so its size is known only after every material has
        // been written.
        const std::size_t f = index.open(format::kTagFile);
        {
            const std::size_t d = index.open(format::kTagDefaultMaterial);
            index.i32(file.defaultMaterial);
            index.close(d);
        }
        for (const auto& m : file.materials) writeMaterial(index, m);
        index.close(f);

        // serialize() builds a new Serializer for each call, so blobs_ is never reused after this
        // move.
        std::vector<std::uint8_t> bytes = std::move(blobs_.out);
        // The index starts right after the last blob, i.e. header plus blobs plus any alignment
        // padding.
        const std::uint64_t indexOffset = bytes.size();
        bytes.insert(bytes.end(), index.out.begin(), index.out.end());

        Bytes header;
        header.raw(format::kMagic, sizeof format::kMagic);
        // Major version in the low 16 bits, minor in the high 16. Major 1 and minor 2 would give
        // 0x00020001.
        header.u32(std::uint32_t(format::kMajorVersion) | (std::uint32_t(format::kMinorVersion) << 16));
        header.u32(0);
        header.u64(indexOffset);
        header.u64(index.out.size());
        // The index gets its own CRC; each blob's CRC sits inside the index.
        header.u32(crc32(index.out.data(), index.out.size()));
        // The header CRC covers only the header bytes written before it, so it never includes
        // itself. The memcpy below takes kHeaderSize bytes from this buffer.
        header.u32(crc32(header.out.data(), header.out.size()));
        std::memcpy(bytes.data(), header.out.data(), format::kHeaderSize);
        return bytes;
    }

private:
    // The Material record holds a Name record first, then one record per representation.
    void writeMaterial(Bytes& b, const Material& m) {
        const std::size_t r = b.open(format::kTagMaterial);
        const std::size_t n = b.open(format::kTagName);
        b.wstr(m.displayName);
        b.close(n);
        for (const auto& rep : m.representations) writeRepresentation(b, rep);
        b.close(r);
    }

    // Child order: Description, Compatibility, zero or more Feature records, flags, Size,
    // ColorSpace, then the root Node.
    void writeRepresentation(Bytes& b, const Representation& rep) {
        const std::size_t r = b.open(format::kTagRepresentation);
        std::size_t s = b.open(format::kTagDescription);
        b.wstr(rep.description);
        b.close(s);
        s = b.open(format::kTagCompatibility);
        b.str(rep.compatibilityClass);
        b.i32(rep.compatibilityVersion);
        b.close(s);
        for (const auto& f : rep.requiredFeatures) {
            s = b.open(format::kTagFeature);
            b.str(f.name);
            b.i32(f.version);
            b.close(s);
        }
        s = b.open(format::kTagRepresentationFlags);
        b.u32((rep.spectral ? format::kRepSpectral : 0u) | (rep.cpuEvaluable ? format::kRepCpuEvaluable : 0u) |
              (rep.samplerAvailable ? format::kRepSamplerAvailable : 0u));
        b.close(s);
        s = b.open(format::kTagSize);
        b.u32(rep.widthPixel);
        b.u32(rep.heightPixel);
        b.f32(rep.widthMM);
        b.f32(rep.heightMM);
        b.close(s);
        s = b.open(format::kTagColorSpace);
        b.str(rep.colorSpace);
        b.close(s);
        writeNode(b, rep.root);
        b.close(r);
    }

    // Recursive: each layer is written as a Node nested inside its parent's record, so the record
    // nesting mirrors the layer tree.
    void writeNode(Bytes& b, const Node& node) {
        const std::size_t n = b.open(format::kTagNode);
        std::size_t s = b.open(format::kTagClass);
        b.str(node.representationClass);
        b.close(s);
        // Pairs each key with its optional member so that all of them share one loop. Unset
        // members produce no record, so a reader finds absent strings simply missing.
        const std::pair<format::ModelStringKey, const std::optional<std::string>*> strings[] = {
            {format::kSpecularModelType, &node.specularModelType},
            {format::kSpecularModelVariant, &node.specularModelVariant},
            {format::kSpecularFresnelVariant, &node.specularFresnelVariant},
            {format::kSheenModelType, &node.sheenModelType},
            {format::kEnergyCompensationVariant, &node.energyCompensationVariant},
            {format::kTransmissionModelType, &node.transmissionModelType},
            {format::kClearCoatTransmissionModelType, &node.clearCoatTransmissionModelType},
            {format::kClearCoatTransmissionModelVariant, &node.clearCoatTransmissionModelVariant},
        };
        for (const auto& [key, value] : strings) {
            // Only an unset optional is skipped; one holding an empty string is still written.
            if (!*value) continue;
            s = b.open(format::kTagModelString);
            b.u32(key);
            b.str(**value);
            b.close(s);
        }
        s = b.open(format::kTagNodeFlags);
        b.u32((node.hasSheen ? format::kNodeHasSheen : 0u) | (node.hasTransmission ? format::kNodeHasTransmission : 0u) |
              (node.hasClearCoat ? format::kNodeHasClearCoat : 0u) |
              (node.hasFresnelVariant ? format::kNodeHasFresnelVariant : 0u) |
              (node.decodable ? format::kNodeDecodable : 0u));
        b.close(s);
        // The value bytes are already encoded by the Property::make* helpers and are copied as-is
        // behind a byte length.
        for (const auto& p : node.properties) {
            s = b.open(format::kTagProperty);
            b.str(p.name);
            b.u32(std::uint32_t(p.type));
            b.u32(std::uint32_t(p.value.size()));
            b.raw(p.value.data(), p.value.size());
            b.close(s);
        }
        // Textures are written before child layers, so within a Node record a node's own textures
        // come before any nested Node.
        for (const auto& t : node.textures) writeTexture(b, t);
        for (const auto& layer : node.layers) writeNode(b, layer);
        b.close(n);
    }

    // Validation happens before the blob is appended. A throw leaves run() and serialize() without
    // returning any bytes.
    void writeTexture(Bytes& b, const Texture& t) {
        // Computed in 64 bits so large extents cannot wrap; 512 x 512 x 1 x 3 gives 786432
        // samples.
        const std::uint64_t count = std::uint64_t(t.width) * t.height * t.depth * t.channels;
        // Any zero extent gives count 0 and is rejected even when samples is empty too.
        if (count == 0 || t.samples.size() != count)
            throw std::invalid_argument("texture '" + t.name + "': sample count does not match its extents");
        if (t.kind == TextureKind::Color && t.channels != 3)
            throw std::invalid_argument("texture '" + t.name + "': colour textures have 3 channels");
        // Spectral textures need one wavelength per channel, e.g. 16 bands need 16 entries in
        // wavelengthsNm.
        if (t.kind == TextureKind::Spectral && t.wavelengthsNm.size() != t.channels)
            throw std::invalid_argument("texture '" + t.name + "': one wavelength per channel");
        const BlobRef blob = addBlob(t.samples);
        const std::size_t s = b.open(format::kTagTexture);
        b.str(t.name);
        b.u32(std::uint32_t(t.kind));
        b.u32(t.width);
        b.u32(t.height);
        b.u32(t.depth);
        b.u32(t.channels);
        b.f32(t.widthMM);
        b.f32(t.heightMM);
        // Non-spectral textures always store a zero wavelength count, even if wavelengthsNm is
        // filled.
        const auto& wl = t.kind == TextureKind::Spectral ? t.wavelengthsNm : std::vector<float>{};
        b.u32(std::uint32_t(wl.size()));
        for (float l : wl) b.f32(l);
        b.u64(blob.offset);
        b.u64(blob.size);
        b.u32(blob.crc);
        b.close(s);
    }

    // Large blobs start on a page boundary of the file: a reader copies a
    // page-aligned range out of the system's cache measurably faster, and
    // the padding is small beside them.
    static constexpr std::size_t kAlignedBlobMinimum = 64u << 10, kBlobAlignment = 4096;

    // Blobs of at least 64 KiB (16384 floats) are first padded to a 4096 multiple. With 5000 bytes
    // written, (5000 + 4095) / 4096 * 4096 = 8192, so 3192 zero bytes are added. Smaller blobs
    // follow directly with no padding.
    BlobRef addBlob(const std::vector<float>& samples) {
        if (samples.size() * 4 >= kAlignedBlobMinimum)
            blobs_.out.resize((blobs_.out.size() + kBlobAlignment - 1) / kBlobAlignment * kBlobAlignment, 0);
        // The offset is taken after padding, so it points at the first sample.
        BlobRef ref{blobs_.out.size(), samples.size() * 4, 0};
        blobs_.out.reserve(blobs_.out.size() + samples.size() * 4);
        for (float f : samples) blobs_.f32(f);
        // The CRC covers only the blob's own bytes, not the padding in front of it.
        ref.crc = crc32(blobs_.out.data() + ref.offset, std::size_t(ref.size));
        return ref;
    }

    Bytes blobs_;
};

}  // namespace

// A Bool value is one byte, 0 or 1.
Property Property::makeBool(const std::string& name, bool v) { return {name, PropertyType::Bool, {std::uint8_t(v ? 1 : 0)}}; }

// Encoded through Bytes, so the 4 bytes match the little-endian layout of the rest of the file.
Property Property::makeInt(const std::string& name, std::int32_t v) {
    Bytes b;
    b.i32(v);
    return {name, PropertyType::Int32, b.out};
}

// The raw bytes have no length prefix; the property's own length field in the index gives their
// size.
Property Property::makeString(const std::string& name, const std::string& v) {
    return {name, PropertyType::String, std::vector<std::uint8_t>(v.begin(), v.end())};
}

Property Property::makeFloat(const std::string& name, float v) {
    Bytes b;
    b.f32(v);
    return {name, PropertyType::Float, b.out};
}

// 12 bytes: r, g, then b, each a little-endian float.
Property Property::makeFloat3(const std::string& name, float r, float g, float bl) {
    Bytes b;
    b.f32(r);
    b.f32(g);
    b.f32(bl);
    return {name, PropertyType::Float3, b.out};
}

// depth is fixed at 1 and all samples start at zero. wavelengthsNm stays empty, so a spectral
// caller must fill it before serialising.
Texture Texture::make(const std::string& name, TextureKind kind, std::uint32_t width, std::uint32_t height,
                      std::uint32_t channels, float widthMM, float heightMM) {
    Texture t;
    t.name = name;
    t.kind = kind;
    t.width = width;
    t.height = height;
    t.depth = 1;
    t.channels = channels;
    t.widthMM = widthMM;
    t.heightMM = heightMM;
    t.samples.assign(std::size_t(width) * height * channels, 0.0f);
    return t;
}

// Samples are laid out by layer, then row, then column, with channels interleaved. With width 4
// and 3 channels, (x 1, y 2, layer 0) gives index (2*4 + 1)*3 = 27 plus the channel. A flat index
// past the end throws std::out_of_range.
float& Texture::at(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint32_t layer) {
    return samples.at(((std::size_t(layer) * height + y) * width + x) * channels + channel);
}

std::vector<std::uint8_t> serialize(const File& file) { return Serializer().run(file); }

// The whole file is serialised in memory before the stream is opened. A validation error therefore
// throws before any existing file at path is truncated.
void writeFile(const File& file, const std::string& path) {
    const std::vector<std::uint8_t> bytes = serialize(file);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create '" + path + "'");
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Checks the stream again so that a failed write is reported, not only a failed open.
    if (!out) throw std::runtime_error("cannot write '" + path + "'");
}

}  // namespace writer
}  // namespace orv
