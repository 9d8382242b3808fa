// Helpers shared by the decoding-library tests: temporary files, a fixture
// file with every kind of entry, and byte patching with checksum repair.
#pragma once

#include <OrvDecoding/OrvDecoding.h>
#include <OrvDecoding/OrvWriter.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvtest {

namespace dec = orv::decoding::v1_9;

// A file in the temp directory, unique per process and name; removed on destruction.
class TempFile {
public:
    explicit TempFile(const std::string& name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    std::wstring widePath() const;
    void write(const std::vector<std::uint8_t>& bytes) const;
    void write(const orv::writer::File& file) const { orv::writer::writeFile(file, path_); }

private:
    std::string path_;
};

// A small car-paint representation (uniform parameters).
orv::writer::Representation carPaintRepresentation(float flakeWeight = 0.6f, float flakeRoughness = 0.25f,
                                                   float coatRoughness = 0.05f, float coatIor = 1.5f);

// A file with two materials, several representations, layers, every model
// string, properties of each type and textures of each kind.
orv::writer::File richFile();

// Recomputes the index and header checksums after a deliberate change, so a
// test reaches the check behind them.
void repairChecksums(std::vector<std::uint8_t>& bytes);

// Offset of the first record with `tag` inside the index (its tag field), or -1.
long findRecord(const std::vector<std::uint8_t>& bytes, const char tag[4]);

std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void writeU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v);
void writeU64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t v);

// Index location from the header.
std::uint64_t indexOffset(const std::vector<std::uint8_t>& bytes);

// RAII for the library's handles.
struct FileCloser {
    dec::OrvFileHandle file = nullptr;
    ~FileCloser() { dec::orvCloseFile(&file); }
};

}  // namespace orvtest
