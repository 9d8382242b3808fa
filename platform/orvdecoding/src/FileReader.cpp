// Header and index parsing. Every count, offset and size is checked against the
// bytes that are really there before anything is allocated for it.
#include "Crc32.h"
#include "FileModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {
namespace detail {

using decoding::v1_9::OrvMaterial;
using decoding::v1_9::OrvRepresentation;

namespace {

// Fuzzing builds accept wrong checksums, so that mutated inputs reach the
// parser behind them instead of all failing at the first check.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr bool kChecksumsAreFatal = false;
#else
// When true, header, index and texture checksum mismatches throw. parseFile skips computing its
// checksums when this is false; readInPieces still computes texture checksums but never compares
// them.
constexpr bool kChecksumsAreFatal = true;
#endif

// Renders a four-byte tag for error messages, lowest byte first as it lies in the file. Bytes
// outside 32..126 become '?', so a corrupt tag cannot put control characters into the last error
// text.
std::string tagText(std::uint32_t tag) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFFu);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// Little-endian whatever the host, built byte by byte, so it reads unaligned data and gives the
// same value on big-endian machines.
std::uint32_t loadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint64_t loadU64(const std::uint8_t* p) { return std::uint64_t(loadU32(p)) | (std::uint64_t(loadU32(p + 4)) << 32); }

// Bounded reader over one record's payload.
class Cursor {
public:
    // `what` names the record in every error this cursor throws. The cursor never reads at or past
    // `end`.
    Cursor(const std::uint8_t* begin, const std::uint8_t* end, const char* what) : p_(begin), end_(end), what_(what) {}

    std::size_t remaining() const { return std::size_t(end_ - p_); }
    bool atEnd() const { return p_ == end_; }

    // Takes 64 bits so callers can pass products such as a count times 4 without wrapping. It
    // throws before the cursor moves, so a failed read consumes nothing.
    void need(std::uint64_t n) const {
        if (n > remaining()) throw FormatError(std::string(what_) + ": record payload too short");
    }
    std::uint32_t u32() {
        need(4);
        const std::uint32_t v = loadU32(p_);
        p_ += 4;
        return v;
    }
    std::int32_t i32() { return std::int32_t(u32()); }
    std::uint64_t u64() {
        need(8);
        const std::uint64_t v = loadU64(p_);
        p_ += 8;
        return v;
    }
    // The bits are copied through memcpy, so NaNs and infinities come through unchanged; finiteF32
    // is the reader that rejects them.
    float f32() {
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    float finiteF32(const char* field) {
        const float f = f32();
        if (!std::isfinite(f)) throw FormatError(std::string(what_) + ": " + field + " is not finite");
        return f;
    }
    // A 32-bit length followed by that many bytes, copied with no encoding check; length 0 gives
    // an empty string.
    std::string str() {
        const std::uint32_t n = u32();
        need(n);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    // Text is stored as 32-bit code points. The whole run is checked by need() before reserve(),
    // so an absurd count fails without allocating. Values above U+10FFFF and UTF-16 surrogates
    // throw.
    std::wstring wstr() {
        const std::uint32_t n = u32();
        need(std::uint64_t(n) * 4);
        std::wstring s;
        s.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i, p_ += 4) {
            const std::uint32_t c = loadU32(p_);
            if (c > 0x10FFFFu || (c >= 0xD800u && c <= 0xDFFFu))
                throw FormatError(std::string(what_) + ": invalid character in text");
            s.push_back(wchar_t(c));
        }
        return s;
    }
    // The returned pointer points into the buffer the cursor reads, so it is valid only while that
    // buffer lives.
    const std::uint8_t* bytes(std::uint32_t n) {
        need(n);
        const std::uint8_t* b = p_;
        p_ += n;
        return b;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const char* what_;
};

// One child record. begin and end delimit its payload inside the index bytes, which must outlive
// it.
struct Record {
    std::uint32_t tag;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

// Splits a container payload into its child records.
template <class F>
void forEachRecord(const std::uint8_t* p, const std::uint8_t* end, const char* container, F&& f) {
    // An empty container calls f zero times. Fewer bytes left than a header throws instead of
    // stopping silently.
    while (p != end) {
        if (std::size_t(end - p) < format::kRecordHeaderSize)
            throw FormatError(std::string("truncated record header inside ") + container);
        const std::uint32_t tag = loadU32(p);
        const std::uint32_t size = loadU32(p + 4);
        p += format::kRecordHeaderSize;
        // The size is checked against what is left of this container, so a child can never reach
        // past its parent. For example, 20 bytes left and a size of 24 throws.
        if (size > std::size_t(end - p))
            throw FormatError("record '" + tagText(tag) + "' of " + std::to_string(size) + " bytes exceeds its container " +
                              container);
        f(Record{tag, p, p + size});
        p += size;
    }
}

class IndexParser {
public:
    // The memory budget is kIndexMemoryFactor times the index size plus kIndexMemorySlack bytes.
    // charge() takes from it for each object before that object is created.
    IndexParser(FileModel& model, std::uint64_t fileSize, std::uint64_t indexOffset, std::uint64_t indexSize)
        : model_(model),
          fileSize_(fileSize),
          indexOffset_(indexOffset),
          indexSize_(indexSize),
          budget_(format::kIndexMemoryFactor * indexSize + format::kIndexMemorySlack) {}

    // The index must hold exactly one record, and it must be a FILE record: any other tag throws,
    // whether first or later.
    void parse(const std::uint8_t* begin, const std::uint8_t* end) {
        int fileRecords = 0;
        forEachRecord(begin, end, "index", [&](const Record& r) {
            if (r.tag != format::kTagFile) throw FormatError("index does not start with a FILE record");
            if (++fileRecords > 1) throw FormatError("index holds more than one FILE record");
            parseFileRecord(r);
        });
        if (fileRecords == 0) throw FormatError("index holds no FILE record");
        // Overlap between blobs can be judged only once every texture in the file has been
        // collected.
        checkBlobsDisjoint();
    }

private:
    void parseFileRecord(const Record& file) {
        // The range is checked only if a DEFM record appeared; otherwise defaultMaterial keeps -1.
        // With several DEFM records the last one wins, and -1 passes the check.
        bool haveDefault = false;
        forEachRecord(file.begin, file.end, "FILE", [&](const Record& r) {
            if (r.tag == format::kTagDefaultMaterial) {
                Cursor c(r.begin, r.end, "DEFM");
                model_.defaultMaterial = c.i32();
                haveDefault = true;
            } else if (r.tag == format::kTagMaterial) {
                // Charged before emplace_back, so an object over the budget is never allocated.
                charge(sizeof(OrvMaterial));
                model_.materials.emplace_back();
                // The new material is always the last one, so its index is size - 1.
                parseMaterial(r, model_.materials.back(), int(model_.materials.size()) - 1);
            }
            // Unknown records are skipped: minor versions may add them.
        });
        const std::int32_t d = model_.defaultMaterial;
        if (haveDefault && (d < -1 || d >= std::int32_t(model_.materials.size())))
            throw FormatError("default material index " + std::to_string(d) + " out of range");
    }

    // Repeated NAME records overwrite each other, so the last one wins. Unknown tags are skipped.
    void parseMaterial(const Record& m, OrvMaterial& material, int materialIndex) {
        forEachRecord(m.begin, m.end, "MATL", [&](const Record& r) {
            if (r.tag == format::kTagName) {
                Cursor c(r.begin, r.end, "NAME");
                material.displayName = c.wstr();
            } else if (r.tag == format::kTagRepresentation) {
                charge(sizeof(OrvRepresentation));
                material.representations.emplace_back();
                OrvRepresentation& rep = material.representations.back();
                // A raw back-pointer to the model. It stays valid because FileModel is
                // heap-allocated by make_shared in parseFile and is never moved afterwards.
                rep.file = &model_;
                rep.materialIndex = materialIndex;
                rep.index = int(material.representations.size()) - 1;
                parseRepresentation(r, rep);
            }
        });
    }

    // Each child gets its own Cursor. Bytes left over in a child after its fields are ignored.
    // Repeated records overwrite the earlier value, except feature records, which append, and
    // NODE, which must be unique.
    void parseRepresentation(const Record& rr, OrvRepresentation& rep) {
        forEachRecord(rr.begin, rr.end, "REPR", [&](const Record& r) {
            Cursor c(r.begin, r.end, "REPR");
            switch (r.tag) {
            case format::kTagDescription: rep.description = c.wstr(); break;
            case format::kTagCompatibility:
                rep.compatibilityClass = c.str();
                rep.compatibilityVersion = c.i32();
                break;
            case format::kTagFeature: {
                std::string name = c.str();
                const std::int32_t version = c.i32();
                rep.requiredFeatures.emplace_back(std::move(name), version);
                break;
            }
            case format::kTagRepresentationFlags: rep.flags = c.u32(); break;
            case format::kTagSize:
                rep.widthPixel = c.u32();
                rep.heightPixel = c.u32();
                rep.widthMM = c.finiteF32("width in mm");
                rep.heightMM = c.finiteF32("height in mm");
                break;
            case format::kTagColorSpace: rep.colorSpace = c.str(); break;
            case format::kTagNode:
                if (rep.hasRoot) throw FormatError("representation holds more than one root node");
                // The root counts as depth 1; each nested NODE adds one.
                parseNode(r, rep.root, 1);
                rep.hasRoot = true;
                break;
            default: break;
            }
        });
        // Checked after the loop, because NODE may come after any other child record.
        if (!rep.hasRoot) throw FormatError("representation without a node");
    }

    // The depth test comes before any child is parsed, so recursion never goes deeper than
    // kMaxNodeDepth frames.
    void parseNode(const Record& nr, NodeData& node, int depth) {
        if (depth > format::kMaxNodeDepth) throw FormatError("layers nested too deeply");
        forEachRecord(nr.begin, nr.end, "NODE", [&](const Record& r) {
            Cursor c(r.begin, r.end, "NODE");
            switch (r.tag) {
            case format::kTagClass: node.representationClass = c.str(); break;
            case format::kTagModelString: {
                const std::uint32_t key = c.u32();
                std::string value = c.str();
                // Key 0 and keys at or beyond kModelStringKeyCount are dropped without error;
                // their string is still read, so the record is still bounds-checked.
                if (key > 0 && key < format::kModelStringKeyCount) node.strings[key] = std::move(value);
                break;
            }
            case format::kTagNodeFlags: node.flags = c.u32(); break;
            case format::kTagProperty:
                charge(sizeof(PropertyEntry));
                node.properties.push_back(parseProperty(r));
                break;
            case format::kTagTexture:
                charge(sizeof(TextureEntry));
                node.textures.push_back(parseTexture(r));
                break;
            case format::kTagNode:
                // Charge first, then create the layer in place, then recurse into it, so the
                // parent's vector already holds the child while it fills.
                charge(sizeof(NodeData));
                node.layers.emplace_back();
                parseNode(r, node.layers.back(), depth + 1);
                break;
            default: break;
            }
        });
    }

    // The declared size must equal the size fixed by the type; only strings may have any size. For
    // example, a kPropFloat3 value declaring 8 bytes throws. bytes() then checks that the payload
    // really holds that many bytes.
    static PropertyEntry parseProperty(const Record& r) {
        Cursor c(r.begin, r.end, "PROP");
        PropertyEntry p;
        p.name = c.str();
        p.type = c.u32();
        const std::uint32_t size = c.u32();
        std::uint32_t expected = 0;
        switch (p.type) {
        case format::kPropBool: expected = 1; break;
        case format::kPropInt32:
        case format::kPropFloat: expected = 4; break;
        case format::kPropFloat3: expected = 12; break;
        case format::kPropString: expected = size; break;
        default: throw FormatError("property '" + p.name + "' has unknown type " + std::to_string(p.type));
        }
        if (size != expected) throw FormatError("property '" + p.name + "' has a value of the wrong size");
        const std::uint8_t* b = c.bytes(size);
        p.value.assign(b, b + size);
        return p;
    }

    // Fields are read in a fixed order, then validated as a whole. The blob's bounds are recorded
    // for the later overlap check only if every test passes.
    TextureEntry parseTexture(const Record& r) {
        Cursor c(r.begin, r.end, "TEXR");
        TextureEntry t;
        t.name = c.str();
        t.kind = c.u32();
        t.width = c.u32();
        t.height = c.u32();
        t.depth = c.u32();
        t.channels = c.u32();
        t.widthMM = c.finiteF32("texture width in mm");
        t.heightMM = c.finiteF32("texture height in mm");
        const std::uint32_t wavelengthCount = c.u32();
        // Without this, a wavelength count of 0xFFFFFFFF would reserve about 16 GiB before the
        // first read failed.
        c.need(std::uint64_t(wavelengthCount) * 4);  // before allocating for them
        t.wavelengthsNm.reserve(wavelengthCount);
        for (std::uint32_t i = 0; i < wavelengthCount; ++i) t.wavelengthsNm.push_back(c.finiteF32("wavelength"));
        t.blobOffset = c.u64();
        t.blobSize = c.u64();
        t.blobCrc = c.u32();

        const std::string what = "texture '" + t.name + "'";
        // Kinds are compared as numbers, with kTextureSpectral the highest value accepted.
        if (t.kind > format::kTextureSpectral) throw FormatError(what + " has unknown kind " + std::to_string(t.kind));
        if (t.width == 0 || t.height == 0 || t.depth == 0 || t.channels == 0 || t.width > format::kMaxTextureExtent ||
            t.height > format::kMaxTextureExtent || t.depth > format::kMaxTextureExtent ||
            t.channels > format::kMaxTextureChannels)
            throw FormatError(what + " has invalid extents");
        if (t.kind == format::kTextureColor && t.channels != 3) throw FormatError(what + ": colour texture without 3 channels");
        // Wavelengths must be strictly ascending. For example, 400, 500, 500 throws at the third
        // value.
        if (t.kind == format::kTextureSpectral) {
            if (t.wavelengthsNm.size() != t.channels)
                throw FormatError(what + ": wavelength count does not match its channels");
            for (std::size_t i = 0; i < t.wavelengthsNm.size(); ++i)
                if (t.wavelengthsNm[i] <= 0 || (i > 0 && t.wavelengthsNm[i] <= t.wavelengthsNm[i - 1]))
                    throw FormatError(what + ": wavelengths are not positive and ascending");
        }
        // Extents are capped above, so the product cannot overflow 64 bits.
        if (t.blobSize != t.sampleCount() * 4) throw FormatError(what + ": data size does not match its extents");
        // Ordered so that nothing can overflow: the offset is checked against fileSize first,
        // which makes fileSize - blobOffset safe. For example, with fileSize 1000, offset 900 and
        // size 200, 200 > 100 throws.
        if (t.blobOffset < format::kHeaderSize || t.blobOffset > fileSize_ || t.blobSize > fileSize_ - t.blobOffset)
            throw FormatError(what + ": data lies outside the file");
        const std::uint64_t blobEnd = t.blobOffset + t.blobSize;
        // Both ranges are half-open, so an index at [100, 200) and a blob at [200, 300) only touch
        // and pass.
        if (t.blobOffset < indexOffset_ + indexSize_ && indexOffset_ < blobEnd)
            throw FormatError(what + ": data overlaps the index");
        // Stored as [offset, end) pairs for checkBlobsDisjoint.
        blobs_.emplace_back(t.blobOffset, blobEnd);
        return t;
    }

    // Tiny records can stand for large structures; a budget proportional to
    // the index keeps a hostile index of empty records from exhausting memory.
    void charge(std::size_t bytes) {
        // Compared before subtracting, so budget_ never wraps below zero.
        if (bytes > budget_) throw FormatError("index describes more objects than its size can hold");
        budget_ -= bytes;
    }

    // Disjoint blobs bound what decoding can allocate by the size of the file.
    void checkBlobsDisjoint() {
        // Sorting orders blobs by start. Comparing neighbours is enough: if any later blob starts
        // inside one, so does its immediate successor. Blobs that only touch pass.
        std::sort(blobs_.begin(), blobs_.end());
        for (std::size_t i = 1; i < blobs_.size(); ++i)
            if (blobs_[i].first < blobs_[i - 1].second) throw FormatError("texture data blocks overlap");
    }

    // A reference to the model being filled; the model must outlive the parser.
    FileModel& model_;
    std::uint64_t fileSize_, indexOffset_, indexSize_;
    std::uint64_t budget_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blobs_;
};

}  // namespace

// A linear search. When several textures share a name, the first one wins; findProperty does the
// same.
const TextureEntry* NodeData::findTexture(const std::string& name) const {
    for (const auto& t : textures)
        if (t.name == name) return &t;
    return nullptr;
}

const PropertyEntry* NodeData::findProperty(const std::string& name) const {
    for (const auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

// Steps run in order: size, header read, magic, header checksum, version, index bounds, index
// read, index checksum, and only then parsing. The header checksum covers all but its last four
// bytes and is compared with the word at offset 36.
std::shared_ptr<FileModel> parseFile(std::shared_ptr<const ByteSource> source, bool verifyChecksums) {
    const std::uint64_t fileSize = source->size();
    if (fileSize < format::kHeaderSize) throw FormatError("truncated file: shorter than its header");
    std::uint8_t header[format::kHeaderSize];
    if (!source->read(0, format::kHeaderSize, header)) throw FormatError("cannot read the header");
    if (std::memcmp(header, format::kMagic, sizeof format::kMagic) != 0) throw FormatError("not an Orv file (wrong magic)");
    // Major and minor versions are little-endian 16-bit values at offsets 8 and 10.
    const std::uint16_t major = std::uint16_t(header[8] | (header[9] << 8));
    const std::uint16_t minor = std::uint16_t(header[10] | (header[11] << 8));
    // The checksum is tested before the major version, so a corrupted header reports a mismatch
    // rather than an odd version number.
    if (kChecksumsAreFatal && crc32(header, format::kHeaderSize - 4) != loadU32(header + 36)) throw FormatError("header checksum mismatch");
    if (major != format::kMajorVersion)
        throw FormatError("unsupported format version " + std::to_string(major) + "." + std::to_string(minor) +
                          " (this library reads " + std::to_string(format::kMajorVersion) + ".x)");
    const std::uint64_t indexOffset = loadU64(header + 16);
    const std::uint64_t indexSize = loadU64(header + 24);
    const std::uint32_t indexCrc = loadU32(header + 32);
    if (indexOffset < format::kHeaderSize) throw FormatError("index overlaps the header");
    // indexOffset <= fileSize is tested first, so fileSize - indexOffset cannot wrap. For example,
    // with fileSize 4096, offset 4000 and size 200, 200 > 96 throws.
    if (indexOffset > fileSize || indexSize > fileSize - indexOffset)
        throw FormatError("truncated file: index ends at byte " + std::to_string(indexOffset + indexSize) +
                          " but the file has " + std::to_string(fileSize));

    // Value-initialised, so the buffer is zero-filled before the read overwrites it.
    std::vector<std::uint8_t> indexBytes(static_cast<std::size_t>(indexSize));  // bounded by the file size above
    if (!source->read(indexOffset, indexSize, indexBytes.data())) throw FormatError("cannot read the index");
    const std::uint8_t* index = indexBytes.data();
    if (kChecksumsAreFatal && crc32(index, std::size_t(indexSize)) != indexCrc) throw FormatError("index checksum mismatch");

    auto model = std::make_shared<FileModel>();
    model->minorVersion = minor;
    model->verifyChecksums = verifyChecksums;
    // The parser reads only indexBytes, which lives until the end of this function, longer than
    // every Record and Cursor pointing into it.
    IndexParser(*model, fileSize, indexOffset, indexSize).parse(index, index + indexSize);
    // The source joins the model only after a successful parse; if parsing throws, the model and
    // source are released here.
    model->source = std::move(source);
    return model;
}

namespace {

// Pieces small enough to stay in a core's cache between being read and being
// checked (and converted), large enough that the calls cost little. Read
// straight into the caller's buffer they cost no memory, and are larger: a
// read system call costs microseconds in a virtual machine, and the checksum
// keeps its speed from the L2 or L3 cache alike.
constexpr std::uint64_t kBufferedPieceBytes = 256u << 10;
// Direct reads go into the caller's memory, so they can be four times the 256 KiB used when a
// buffer has to be allocated.
constexpr std::uint64_t kDirectPieceBytes = 1u << 20;

// Whole texels per piece, at least one even if a texel exceeds pieceBytes, and never more than the
// texture holds. For example, with 3 channels (12 bytes) and 1 MiB, 1048576 / 12 gives 87381
// texels.
std::uint64_t texelsPerPiece(const TextureEntry& texture, std::uint64_t pieceBytes) {
    return std::min(texture.texelCount(), std::max<std::uint64_t>(1, pieceBytes / (std::uint64_t(texture.channels) * 4)));
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

// Reads `texture` a piece of whole texels at a time into place(first texel,
// count), which gives where the piece goes, checks the checksum over the
// pieces when `verify` is set, and hands each piece to use(samples, count)
// while it is still in cache. With kUseChecks (little-endian only), use(samples,
// count, crc) takes the checksum over the piece itself and returns it
// continued. Throws FormatError.
template <bool kUseChecks, class Place, class Use>
void readInPieces(const FileModel& file, const TextureEntry& texture, std::uint64_t pieceTexels, bool verify, Place place,
                  Use use) {
    static_assert(sizeof(float) == 4, "float32 samples");
    static_assert(!(kUseChecks && kBigEndian), "the file's bytes are checked before they are swapped");
    const std::uint64_t texelBytes = std::uint64_t(texture.channels) * 4;
    const std::uint64_t texels = texture.texelCount();
    // Starting from 0 and carried across pieces, crc ends as the CRC-32C of the whole blob, as
    // crc32 over it in one call would give.
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < texels;) {
        // Every piece is full-sized except possibly the last, which takes what remains.
        const std::uint64_t n = std::min(pieceTexels, texels - done);
        const std::uint64_t bytes = n * texelBytes;
        float* piece = place(done, n);
        // Piece offsets are done times texelBytes, so pieces stay contiguous and each starts on a
        // texel boundary.
        if (!file.source->read(texture.blobOffset + done * texelBytes, bytes, piece))
            throw FormatError("texture '" + texture.name + "': cannot read its data");
        if constexpr (kUseChecks) {
            // The callback continues the checksum over the bytes as they were read, before it
            // converts them in place.
            crc = use(piece, std::size_t(n), crc);
        } else {
            // The checksum is taken before any byte swap, over the file's own little-endian bytes.
            if (verify) crc = crc32(piece, std::size_t(bytes), crc);
            if constexpr (kBigEndian) {
                auto* words = reinterpret_cast<std::uint32_t*>(piece);
                // The file stores little-endian floats, so a big-endian host swaps every 32-bit
                // word in place.
                for (std::uint64_t i = 0; i < n * texture.channels; ++i) words[i] = __builtin_bswap32(words[i]);
            }
            use(piece, std::size_t(n));
        }
        done += n;
    }
    // Checked only after the last piece, so the destination may already hold all the data when
    // this throws.
    if (verify && kChecksumsAreFatal && crc != texture.blobCrc)
        throw FormatError("texture '" + texture.name + "': data checksum mismatch");
}

// One piece of `texture`, allocated without zero-filling it.
std::unique_ptr<float[]> pieceBuffer(const TextureEntry& texture) {
    // Plain new[] without () leaves the floats uninitialised; the sample count is texels per piece
    // times channels.
    return std::unique_ptr<float[]>(new float[std::size_t(texelsPerPiece(texture, kBufferedPieceBytes) * texture.channels)]);
}

}  // namespace

void readTexturePieces(const FileModel& file, const TextureEntry& texture, bool verify,
                       const std::function<void(const float* samples, std::size_t texels)>& consume) {
    // One buffer is reused for every piece, so consume must not keep the pointer past its call.
    const auto piece = pieceBuffer(texture);
    // The placement ignores the texel index, so every piece lands in the same buffer.
    readInPieces<false>(
        file, texture, texelsPerPiece(texture, kBufferedPieceBytes), verify,
        [&](std::uint64_t, std::uint64_t) { return piece.get(); },
        [&](float* samples, std::size_t texels) { consume(samples, texels); });
}

void readTextureSamples(const FileModel& file, const TextureEntry& texture, float* dest, bool verify,
                        const std::function<void(float* samples, std::size_t texels)>& convert) {
    // Each piece is read straight to its final place, first texel times channels floats into dest,
    // so no copy is made.
    readInPieces<false>(
        file, texture, texelsPerPiece(texture, kDirectPieceBytes), verify,
        [&](std::uint64_t first, std::uint64_t) { return dest + first * texture.channels; },
        [&](float* samples, std::size_t texels) {
            // An empty std::function is skipped, so readTextureSamples with no convert only reads
            // and verifies.
            if (convert) convert(samples, texels);
        });
}

void readTextureSamplesChecked(const FileModel& file, const TextureEntry& texture, float* dest,
                               const std::function<std::uint32_t(float*, std::size_t, std::uint32_t)>& convertChecked) {
    const auto place = [&](std::uint64_t first, std::uint64_t) { return dest + first * texture.channels; };
    const std::uint64_t pieceTexels = texelsPerPiece(texture, kDirectPieceBytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // On big-endian hosts convertChecked cannot checksum the bytes because they are swapped before
    // it runs. readInPieces verifies them itself, passes 0 and discards the returned value.
    readInPieces<false>(file, texture, pieceTexels, true, place,
                        [&](float* samples, std::size_t texels) { convertChecked(samples, texels, 0); });
#else
    // On little-endian hosts convertChecked both converts each piece and continues the checksum,
    // so the data passes through the cache once.
    readInPieces<true>(file, texture, pieceTexels, true, place, convertChecked);
#endif
}

}  // namespace detail
}  // namespace orv
