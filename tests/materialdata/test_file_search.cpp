// Finding material files by name and through ORV_FILE_PATH.
#include "EnvironmentGuard.h"
#include "OrvFixtures.h"

#include "materialdata/MaterialFileSearch.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fixtures;

// SetUp lays out a holding only-a.orv and b holding m.orv and a directory named dir.orv; TempDir
// removes everything afterwards.
class FileSearch : public ::testing::Test {
protected:
    void SetUp() override {
        boost::filesystem::create_directories(dir.path() + "/a");
        boost::filesystem::create_directories(dir.path() + "/b");
        boost::filesystem::create_directories(dir.path() + "/b/dir.orv");  // a directory is no material file
        std::ofstream(dir.path() + "/b/m.orv") << "x";
        std::ofstream(dir.path() + "/a/only-a.orv") << "x";
    }
    std::string a() const { return dir.path() + "/a"; }
    std::string b() const { return dir.path() + "/b"; }
    TempDir dir;
};

// findMaterialFile takes the name and the name of the search-path variable, and answers an empty
// string when nothing is found; std::nullopt means the variable is unset.
TEST_F(FileSearch, SearchPathCases) {
    const std::wstring inB = widen(b() + "/m.orv");
    const struct {
        std::optional<std::string> searchPath;
        std::wstring name;
        std::wstring expected;
        const char* why;
    } cases[] = {
        {std::nullopt, inB, inB, "an existing file is returned unchanged"},
        {std::nullopt, L"m.orv", L"", "not found and no search path"},
        {std::string(""), L"m.orv", L"", "an empty search path finds nothing"},
        {a() + ";;" + b(), L"m.orv", inB, "the empty piece is skipped"},
        {a() + ";" + b() + "/", L"m.orv", inB, "a trailing separator on a directory is fine"},
        {" " + b(), L"m.orv", L"", "pieces are not trimmed: the leading blank stays part of the directory"},
        {b() + ";" + a(), L"/no/such/dir/only-a.orv", widen(a() + "/only-a.orv"),
         "a name with missing directories is looked up by its last component"},
        {a() + ";" + b(), L"dir.orv", L"", "a directory of that name is not a regular file"},
        {b() + ";" + a(), L"M.orv", L"", "letter case matters on this file system"},
        {b(), L"sub/", L"", "a name without a last component finds nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The guard lives for one iteration, so each case sees only its own search path and the
        // old value returns afterwards.
        EnvironmentGuard env("ORV_TEST_SEARCH_PATH", c.searchPath);
        EXPECT_EQ(findMaterialFile(c.name, L"ORV_TEST_SEARCH_PATH"), c.expected);
    }
}

TEST_F(FileSearch, FirstDirectoryWins) {
    // m.orv now exists in a and in b; a is listed first and must win.
    std::ofstream(a() + "/m.orv") << "x";
    EnvironmentGuard env("ORV_TEST_SEARCH_PATH", a() + ";" + b());
    EXPECT_EQ(findMaterialFile(L"m.orv", L"ORV_TEST_SEARCH_PATH"), widen(a() + "/m.orv"));
}

// Candidates whose status query itself fails: each one means "not here", and the search goes on.
TEST_F(FileSearch, UnreadableCandidatesAreSkipped) {
    // A symlink to itself, so a status query on it or on anything below it fails.
    boost::filesystem::create_symlink(dir.path() + "/loop", dir.path() + "/loop");
    const std::string loop = dir.path() + "/loop";
    const std::string longComponent = dir.path() + "/" + std::string(300, 'd');  // over NAME_MAX
    std::string longPath = dir.path();
    // Adds 100-character components until the path has at least 5000 characters, so only the total
    // length is too long.
    while (longPath.size() < 5000) {  // over PATH_MAX, each component short
        longPath += "/" + std::string(100, 'p');
    }
    const std::wstring inB = widen(b() + "/m.orv");
    const struct {
        std::string searchPath;
        std::wstring name;
        const char* why;
    } cases[] = {
        {loop + ";" + b(), L"m.orv", "a directory that is a symlink loop"},
        {longComponent + ";" + b(), L"m.orv", "a directory name longer than the file system allows"},
        {longPath + ";" + b(), L"m.orv", "a path longer than the file system allows"},
        {b(), widen(loop + "/m.orv"), "the given name itself lies under a symlink loop"},
        {b(), widen(longPath + "/m.orv"), "the given name itself is too long"},
        {b(), widen(std::string(300, 'n') + "/../m.orv"),
         "a given name with an over-long component is still searched by its last one"},
    };
    // Each case expects the file in b: the failing candidate is treated as absent and the search
    // goes on without an exception.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EnvironmentGuard env("ORV_TEST_SEARCH_PATH", c.searchPath);
        std::wstring found;
        EXPECT_NO_THROW(found = findMaterialFile(c.name, L"ORV_TEST_SEARCH_PATH"));
        EXPECT_EQ(found, inB);
    }
}

TEST_F(FileSearch, DirectoryWithoutPermissionIsSkipped) {
    // Root ignores permission bits, so the unreadable directory would not be unreadable.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    const std::string closed = dir.path() + "/closed";
    boost::filesystem::create_directories(closed + "/inner");
    // Mode 0 on closed makes closed/inner unreachable for anyone who is not root.
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    EnvironmentGuard env("ORV_TEST_SEARCH_PATH", closed + "/inner;" + b());
    std::wstring found;
    EXPECT_NO_THROW(found = findMaterialFile(L"m.orv", L"ORV_TEST_SEARCH_PATH"));
    EXPECT_EQ(found, widen(b() + "/m.orv"));
    // Restoring the permissions lets TempDir descend into closed and remove it.
    chmod(closed.c_str(), 0700);
}

TEST(EnvironmentVariable, ValuesAreUtf8) {
    {
        EnvironmentGuard env("ORV_TEST_VALUE", std::nullopt);
        // An unset variable reads as an empty string.
        EXPECT_EQ(getEnvironmentVariable(L"ORV_TEST_VALUE"), L"");
    }
    {
        EnvironmentGuard env("ORV_TEST_VALUE", std::string("caf\xC3\xA9;\xF0\x9F\x98\x80"));
        // The value is decoded as UTF-8: é takes two bytes and U+1F600 takes four, and that
        // character becomes one wchar_t, which needs a 32-bit wchar_t.
        EXPECT_EQ(getEnvironmentVariable(L"ORV_TEST_VALUE"), std::wstring(L"caf\u00E9;") + wchar_t(0x1F600));
    }
    {
        EnvironmentGuard env("ORV_TEST_VALUE", std::string("a\xFF" "b"));
        // 0xFF cannot begin a UTF-8 sequence; it becomes U+FFFD and decoding goes on with b.
        EXPECT_EQ(getEnvironmentVariable(L"ORV_TEST_VALUE"), L"a\uFFFDb") << "malformed bytes do not stop the value";
    }
}

TEST(FileSearchText, UnconvertibleNamesFindNothing) {
    // A lone high surrogate has no UTF-8 form, so both the file name and the variable name fail to
    // convert and both calls answer empty.
    const std::wstring loneSurrogate(1, wchar_t(0xD800));
    EXPECT_EQ(findMaterialFile(loneSurrogate + L".orv", L"ORV_FILE_PATH_UNSET_FOR_TEST"), L"");
    EXPECT_EQ(getEnvironmentVariable(loneSurrogate), L"");
}

} // namespace
