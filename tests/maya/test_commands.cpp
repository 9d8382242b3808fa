// "getOrvMaterials" and "getOrvRepresentations" as scripts call them.
#include "MayaTestSupport.h"

namespace {

using mayatest::PluginTest;
namespace sb = mayastandin;
namespace w = orv::writer;

// Starts from the fixture's svbrdf representation and changes only its text and compatibility
// class, so the representations of a material differ just in what the listing commands report.
w::Representation described(const std::wstring& text, const char* compatibilityClass) {
    w::Representation r = fixtures::svbrdf();
    r.description = text;
    r.compatibilityClass = compatibilityClass;
    return r;
}

// Material 0 "First": three representations, the third the best supported, the first with an
// empty text. Material 1 "Second": one.
std::string writeListingFile(const fixtures::TempDir& dir) {
    w::File file;
    w::Material first;
    first.displayName = L"First";
    first.representations = {described(L"", "OrvFuture"), described(L"future kind", "OrvFuture"),
                             described(L"GGX, supported", "OrvSvbrdfGGX")};
    w::Material second;
    second.displayName = L"Second";
    second.representations = {described(L"only one", "OrvSvbrdfGGX")};
    // The order of the materials here is the order getOrvMaterials must return. Material 0's
    // representation order gives the indices that getOrvRepresentations lists.
    file.materials = {first, second};
    const std::wstring path = dir.write(file, "listing.orv");
    // The path is narrowed one character at a time, which keeps it unchanged only while the
    // temporary directory's path is ASCII.
    return std::string(path.begin(), path.end());
}

TEST_F(PluginTest, ListingCommandCases) {
    const std::string file = writeListingFile(dir_);
    // Named inside the temporary directory but never written, so it does not exist.
    const std::string missing = dir_.path() + "/nothing.orv";
    struct Case {
        std::vector<std::string> words;
        MStatus::MStatusCode status;
        std::vector<std::string> result;
        const char* why;
    };
    // For getOrvRepresentations, the last element comes after the texts and is the best
    // representation's index. Material 0 ends in "2" because its third representation has the
    // supported class, and an absent material or file leaves only "-1".
    const Case cases[] = {
        {{"getOrvMaterials", file}, MStatus::kSuccess, {"First", "Second"}, "names in file order"},
        {{"getOrvMaterials", missing}, MStatus::kSuccess, {}, "a missing file is an empty list, not an error"},
        {{"getOrvMaterials"}, MStatus::kInvalidParameter, {}, "one argument exactly"},
        {{"getOrvMaterials", file, "0"}, MStatus::kInvalidParameter, {}, "one argument exactly"},
        {{"getOrvRepresentations", file, "0"}, MStatus::kSuccess, {"", "future kind", "GGX, supported", "2"},
         "the empty text keeps its place: list positions are representation indices"},
        {{"getOrvRepresentations", file, "1"}, MStatus::kSuccess, {"only one", "0"}, "second material"},
        {{"getOrvRepresentations", file, "2"}, MStatus::kSuccess, {"-1"}, "no such material: nothing, -1"},
        {{"getOrvRepresentations", file, "-1"}, MStatus::kSuccess, {"-1"}, "negative material index"},
        {{"getOrvRepresentations", missing, "0"}, MStatus::kSuccess, {"-1"}, "a missing file: only -1"},
        {{"getOrvRepresentations", file}, MStatus::kInvalidParameter, {}, "two arguments exactly"},
        {{"getOrvRepresentations", file, "first"}, MStatus::kInvalidParameter, {}, "the index read fails"},
    };
    for (const Case& c : cases) {
        // The first word is the command name; the rest become its arguments.
        const std::vector<std::string> args(c.words.begin() + 1, c.words.end());
        const sb::CommandResult r = sb::executeCommand(c.words[0], args);
        EXPECT_EQ(r.status, c.status) << c.why;
        EXPECT_EQ(r.result, c.result) << c.why;
        // A success with an empty list, as for a missing file, still counts as having a result.
        EXPECT_EQ(r.hasResult, c.status == MStatus::kSuccess) << c.why << ": a failure sets no result";
    }
}

TEST_F(PluginTest, NonAsciiMaterialNamesComeBackAsUtf8) {
    const std::wstring path = dir_.write(fixtures::singleMaterial(fixtures::svbrdf(), L"Gr\u00fcn \u6f06"), "n.orv");
    const sb::CommandResult r = sb::executeCommand("getOrvMaterials", {std::string(path.begin(), path.end())});
    ASSERT_TRUE(r.status);
    // The expected bytes are the UTF-8 encoding of the wide name written above.
    EXPECT_EQ(r.result, std::vector<std::string>{"Gr\xc3\xbcn \xe6\xbc\x86"});
}

TEST_F(PluginTest, HostPrintsCommandResultsOneALine) {
    const std::string file = writeListingFile(dir_);
    // Each result goes on its own line. The empty first text makes the output start with a bare
    // newline, and the best index 2 comes last.
    EXPECT_EQ(runOutput("getOrvRepresentations \"" + file + "\" 0"), "\nfuture kind\nGGX, supported\n2\n");
}

} // namespace
