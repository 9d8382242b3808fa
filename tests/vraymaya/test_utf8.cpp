// The strict UTF-8 reader against code points written out by hand.
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The four-byte cases expect a single wchar_t above 0xFFFF, so one code point maps to one wide
// character here and never to a surrogate pair.
TEST(Utf8Text, WellFormedText) {
    const struct {
        const char* bytes;
        std::wstring expected;
        const char* why;
    } cases[] = {
        {"", L"", "empty"},
        {"sRGB,E", L"sRGB,E", "ASCII as is"},
        {"caf\xC3\xA9", std::wstring(L"caf") + wchar_t(0xE9), "two bytes: U+00E9"},
        {"\xE2\x82\xAC", std::wstring(1, wchar_t(0x20AC)), "three bytes: U+20AC"},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600)), "four bytes: one code point above 0xFFFF"},
        {"\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF)), "the largest code point"},
        {"\xEF\xBF\xBD", std::wstring(1, wchar_t(0xFFFD)), "the replacement character itself"},
    };
    for (const auto& c : cases) EXPECT_EQ(wideFromUtf8(c.bytes), c.expected) << c.why;
    // A null pointer yields an empty string instead of throwing.
    EXPECT_EQ(wideFromUtf8(nullptr), L"") << "unset counts as empty";
}

// Every case must throw std::range_error with the message "bad conversion". Any other exception
// type escapes the catch and fails the test.
TEST(Utf8Text, MalformedTextThrows) {
    const struct {
        const char* bytes;
        const char* why;
    } cases[] = {
        {"\x80", "a continuation byte without a lead"},
        {"a\xC3", "a two-byte sequence cut at the end"},
        {"\xC3(", "a lead followed by ASCII"},
        {"\xE2\x82", "a three-byte sequence cut short"},
        {"\xC0\xAF", "an overlong '/'"},
        {"\xE0\x80\xAF", "an overlong three-byte form"},
        {"\xED\xA0\x80", "an encoded high surrogate"},
        {"\xED\xBF\xBF", "an encoded low surrogate"},
        {"\xF4\x90\x80\x80", "beyond U+10FFFF"},
        {"\xF8\x88\x80\x80\x80", "a five-byte lead"},
        {"\xFF", "a byte that is never UTF-8"},
    };
    // The surrogate cases are three-byte forms that would decode to U+D800 and U+DFFF. They are
    // refused even though their byte structure is well formed.
    for (const auto& c : cases) {
        try {
            wideFromUtf8(c.bytes);
            // Reached only when the reader accepted the bytes without throwing.
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion") << c.why;
        }
    }
}

} // namespace
