// Every way of computing CRC-32C against the slicing-by-8 tables, which share
// nothing with the folding by carry-less multiplication or the instruction.
#include "Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using orv::Crc32Path;

const Crc32Path kAllPaths[] = {Crc32Path::Table, Crc32Path::Instruction, Crc32Path::Clmul128, Crc32Path::Clmul512};

const char* pathName(Crc32Path p) {
    switch (p) {
    case Crc32Path::Table: return "table";
    case Crc32Path::Instruction: return "instruction";
    case Crc32Path::Clmul128: return "clmul128";
    case Crc32Path::Clmul512: return "clmul512";
    }
    return "?";
}

std::vector<Crc32Path> availablePaths() {
    std::vector<Crc32Path> paths;
    for (Crc32Path p : kAllPaths)
        if (orv::crc32PathAvailable(p)) paths.push_back(p);
    return paths;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = std::uint8_t(rng());
    return bytes;
}

std::uint32_t reference(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    return orv::crc32Using(Crc32Path::Table, p, n, crc);
}

TEST(Crc32Paths, SelectionTakesAnAvailablePathAndTheTablesAlwaysAre) {
    EXPECT_TRUE(orv::crc32PathAvailable(Crc32Path::Table));
    EXPECT_TRUE(orv::crc32PathAvailable(orv::crc32BestPath()));
    std::cout << "fastest CRC-32C path here: " << pathName(orv::crc32BestPath()) << "\n";
}

// Published CRC-32C values: the "123456789" check value and the iSCSI
// vectors of RFC 3720, B.4.
TEST(Crc32Paths, PublishedValues) {
    std::vector<std::uint8_t> zeros(32, 0x00), ones(32, 0xFF), up(32), down(32);
    for (std::size_t i = 0; i < 32; ++i) {
        up[i] = std::uint8_t(i);
        down[i] = std::uint8_t(31 - i);
    }
    const std::string check = "123456789";
    struct Case {
        const char* what;
        const std::uint8_t* data;
        std::size_t size;
        std::uint32_t crc;
    } cases[] = {
        {"check string", reinterpret_cast<const std::uint8_t*>(check.data()), check.size(), 0xE3069283u},
        {"32 zero bytes", zeros.data(), 32, 0x8A9136AAu},
        {"32 bytes 0xFF", ones.data(), 32, 0x62A8AB43u},
        {"32 ascending bytes", up.data(), 32, 0x46DD794Eu},
        {"32 descending bytes", down.data(), 32, 0x113FDB5Cu},
        {"nothing", zeros.data(), 0, 0u},
    };
    for (Crc32Path path : availablePaths())
        for (const Case& c : cases) EXPECT_EQ(orv::crc32Using(path, c.data, c.size), c.crc) << pathName(path) << ", " << c.what;
    EXPECT_EQ(orv::crc32(check.data(), check.size()), 0xE3069283u);
}

// Every length up to 2 KiB from every start alignment within a cache line,
// continuing a different state each time: covers the round sizes, the
// leftovers after them and the state entering the first lane.
TEST(Crc32Paths, AllShortLengthsAndAlignmentsAgreeWithTheTables) {
    constexpr std::size_t kMaxLength = 2048, kAlignments = 64;
    const auto bytes = randomBytes(kMaxLength + kAlignments, 7);
    for (Crc32Path path : availablePaths()) {
        if (path == Crc32Path::Table) continue;
        int failures = 0;
        for (std::size_t offset = 0; offset < kAlignments && failures < 5; ++offset) {
            const std::uint8_t* p = bytes.data() + offset;
            const std::uint32_t start = std::uint32_t(offset) * 0x9E3779B9u;
            std::uint32_t expected = start;  // grown one byte at a time
            for (std::size_t n = 0; n <= kMaxLength && failures < 5; ++n) {
                if (n > 0) expected = reference(p + n - 1, 1, expected);
                const std::uint32_t got = orv::crc32Using(path, p, n, start);
                if (got != expected) {
                    ++failures;
                    ADD_FAILURE() << pathName(path) << ": " << n << " bytes from offset " << offset;
                }
            }
        }
    }
}

// Long buffers, whole and in uneven pieces, over sizes around the wide path's
// blocks (20992 bytes) and pieces of a decoded texture.
TEST(Crc32Paths, LongRandomBuffersAgreeWithTheTables) {
    const auto bytes = randomBytes((3u << 20) + 64, 11);
    std::mt19937 rng(3);
    std::vector<std::size_t> sizes = {4095, 20991, 20992, 20993, 2 * 20992 + 255, 2 * 20992 + 256, 5 * 20992 + 17,
                                      256u << 10, 1u << 20, 3u << 20};
    for (int i = 0; i < 6; ++i) sizes.push_back(std::uniform_int_distribution<std::size_t>(2048, 3u << 20)(rng));
    for (std::size_t size : sizes) {
        const std::size_t offset = size % 61;
        const std::uint8_t* p = bytes.data() + offset;
        const std::uint32_t expected = reference(p, size);
        for (Crc32Path path : availablePaths()) {
            EXPECT_EQ(orv::crc32Using(path, p, size), expected) << pathName(path) << ", " << size << " bytes";
            const std::size_t cut = size / 3 + 5;  // continuing across an unaligned boundary
            EXPECT_EQ(orv::crc32Using(path, p + cut, size - cut, orv::crc32Using(path, p, cut)), expected)
                << pathName(path) << ", " << size << " bytes in two pieces";
        }
        EXPECT_EQ(orv::crc32(p, size), expected) << size << " bytes, selected path";
    }
}

// A path the machine lacks is never run: the tables answer instead.
TEST(Crc32Paths, UnavailablePathFallsBackToTheTables) {
    const auto bytes = randomBytes(5000, 5);
    for (Crc32Path path : kAllPaths) {
        if (orv::crc32PathAvailable(path)) continue;
        EXPECT_EQ(orv::crc32Using(path, bytes.data(), bytes.size()), reference(bytes.data(), bytes.size()));
    }
}

}  // namespace
