/*
 * Checks conversion of wide text to UTF-8, ASCII and Latin-1, decoding of single Windows-1252
 * bytes, and how NameRegistry stores its names. UTF-8 output takes either a surrogate pair or one
 * wide char above 0xFFFF for the same character, and it throws std::range_error "bad conversion"
 * on broken surrogates or values past the Unicode range. The narrow conversions put a substitute
 * character where a value does not fit, and ASCII and Latin-1 treat surrogates differently.
 */
#include "materialdata/NameRegistry.h"
#include "materialdata/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One wide input, the exact UTF-8 bytes it must produce, and the reason printed when they differ.
struct Utf8Case {
    std::wstring in;
    std::string out;
    const char* why;
};

// The last two cases give the same expected bytes, so a character above 0xFFFF must encode the
// same way as a surrogate pair or as a single wide char.
TEST(TextConversion, ToUtf8) {
    const Utf8Case cases[] = {
        {L"", "", "empty"},
        {L"abc", "abc", "ASCII passes"},
        {std::wstring(1, wchar_t(0xE9)), "\xC3\xA9", "two-byte sequence"},
        {std::wstring(1, wchar_t(0x20AC)), "\xE2\x82\xAC", "three-byte sequence"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80", "surrogate pair, one four-byte sequence"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80", "a code point above 0xFFFF as one wide char"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(c.in), c.out) << c.why;
    }
}

// Each broken input must throw std::range_error with the text "bad conversion"; returning normally
// is a failure.
TEST(TextConversion, ToUtf8RejectsBrokenText) {
    const std::wstring bad[] = {
        {wchar_t(0xD83D)},                       // lone high surrogate at the end
        {wchar_t(0xD83D), L'a'},                 // high surrogate not followed by a low one
        {L'a', wchar_t(0xDE00)},                 // lone low surrogate
        {wchar_t(0x110000)},                     // beyond Unicode
    };
    for (const auto& text : bad) {
        try {
            toUtf8(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
}

// One wide input with its expected ASCII and Latin-1 results, which can differ in length.
struct NarrowCase {
    std::wstring in;
    std::string ascii;
    std::string latin1;
    const char* why;
};

// Latin-1 keeps values from 0xA0 up but replaces the C1 controls 0x80 to 0x9F. A surrogate pair
// becomes one '?' in ASCII but one '?' per unit in Latin-1, and a lone low surrogate is dropped
// from ASCII output entirely.
TEST(TextConversion, ToAsciiAndLatin1) {
    const NarrowCase cases[] = {
        {L"Ab1", "Ab1", "Ab1", "ASCII passes both"},
        {std::wstring{wchar_t(0xC4), L'b'}, "?b", "\xC4" "b", "Latin-1 letter"},
        {std::wstring{wchar_t(0xE9)}, "?", "\xE9", "e acute"},
        {std::wstring{wchar_t(0x85)}, "?", "?", "C1 control is not Latin-1 text"},
        {std::wstring{wchar_t(0xA0)}, "?", "\xA0", "first Latin-1 byte above the C1 range"},
        {std::wstring{wchar_t(0x20AC)}, "?", "?", "euro sign"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "?", "??", "surrogate pair: one ? in ASCII, one per unit in Latin-1"},
        {std::wstring{wchar_t(0x1F600)}, "?", "??", "the same character as one wide char"},
        {std::wstring{wchar_t(0xDE00)}, "", "?", "lone low surrogate vanishes in ASCII"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toAscii(c.in), c.ascii) << c.why;
        EXPECT_EQ(toLatin1(c.in), c.latin1) << c.why;
    }
    // The second argument sets the substitute, so '_' replaces the non-ASCII character.
    EXPECT_EQ(toAscii(std::wstring{wchar_t(0xE9), L'x'}, '_'), "_x");
}

// Windows-1252 bytes 0x80 to 0x9F map to other code points, and the five undefined bytes map to
// U+FFFD. From 0xA0 upward, each byte becomes the same value, and 0x00 stays 0.
TEST(TextConversion, FromWindows1252) {
    const struct {
        unsigned char byte;
        wchar_t unit;
    } cases[] = {
        {0x41, L'A'}, {0x00, wchar_t(0)}, {0x80, wchar_t(0x20AC)}, {0x9F, wchar_t(0x0178)},
        {0x81, wchar_t(0xFFFD)}, {0x8D, wchar_t(0xFFFD)}, {0x8F, wchar_t(0xFFFD)},
        {0x90, wchar_t(0xFFFD)}, {0x9D, wchar_t(0xFFFD)}, {0x99, wchar_t(0x2122)},
        {0xA0, wchar_t(0xA0)}, {0xE9, wchar_t(0xE9)}, {0xFF, wchar_t(0xFF)},
    };
    for (const auto& c : cases) {
        // Each byte is decoded on its own and must give exactly one wide unit.
        const std::wstring out = fromWindows1252(std::string(1, static_cast<char>(c.byte)));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.unit) << "byte 0x" << std::hex << int(c.byte);
    }
}

// The registry counts all four names, but the repeated "trace" at position 2 shares the entry, and
// index 0, of its first occurrence. The narrow byte 0xE9 in the last name arrives as the wide char
// 0xE9. find returns the entry for a known name and null for an unknown one.
TEST(NameRegistry, RepeatedNameSharesFirstEntry) {
    const NameRegistry registry({"trace", "info", "trace", "caf\xE9"});
    ASSERT_EQ(registry.size(), 4u);
    EXPECT_EQ(&registry.at(0), &registry.at(2));
    EXPECT_EQ(registry.at(2).index, 0u);
    EXPECT_EQ(registry.at(1).index, 1u);
    EXPECT_EQ(registry.at(3).name, std::wstring(L"caf") + wchar_t(0xE9));
    EXPECT_EQ(registry.find(L"info"), &registry.at(1));
    EXPECT_EQ(registry.find(L"missing"), nullptr);
}

// The channel registry holds two names and the severity registry six, with "fatal" last.
// channelNames() returns the same object on every call.
TEST(NameRegistry, ModuleRegistries) {
    const NameRegistry& channels = channelNames();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.at(0).name, L"Orv");
    EXPECT_EQ(channels.at(1).name, L"decode");
    const NameRegistry& severities = severityNames();
    ASSERT_EQ(severities.size(), 6u);
    EXPECT_EQ(severities.at(5).name, L"fatal");
    EXPECT_EQ(&channelNames(), &channels);
}

} // namespace
