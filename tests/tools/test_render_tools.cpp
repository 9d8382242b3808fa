// The helpers of `make render`: the image check (black frames, NaN), the contact sheet and the
// material listing, run as the script runs them.
#include "SampleMaterials.h"

#include <OrvDecoding/OrvWriter.h>
#include <vrayhost/image.h>
#include <vrayhost/scenefile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// mkdtemp writes the created name into tmpl, which is then copied to path. On failure path stays
// empty and the destructor removes nothing.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/render-tools-test-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        // The removal goes through the shell with the path in single quotes. The path always comes
        // from the fixed template.
        if (!path.empty()) (void)std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Runs the command through the shell with stderr merged into stdout, and collects everything it
// prints. Returns the exit code, or -1 if the pipe could not be opened or the program did not exit
// normally, for example when killed by a signal.
int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    std::string text;
    while (std::fgets(buf, sizeof buf, pipe)) text += buf;
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels are stored row by row with three bytes each, so an 8 by 8 image holds 192 bytes.
vrayhost::Rgb8Image flat(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    vrayhost::Rgb8Image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) img.bytes.insert(img.bytes.end(), {r, g, b});
    return img;
}

TEST(CheckImages, FailsOnBlackFramesAndNonFiniteValuesOnly) {
    TempDir dir;
    std::string error;
    // The pixel values 0, 1 and 2 are not exactly zero, yet the cases below expect this frame to
    // count as black.
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 8, 0, 1, 2), dir.path + "/black.png", &error)) << error;
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 8, 0, 90, 2), dir.path + "/lit.png", &error)) << error;
    vrayhost::Image nan(4, 4), good(4, 4), dark(4, 4);
    good.rgb.assign(good.rgb.size(), 0.25f);
    nan.rgb.assign(nan.rgb.size(), 0.25f);
    // Exactly one channel of one pixel is NaN, which matches the expected count of 1.
    nan.pixel(2, 1)[1] = std::nanf("");
    ASSERT_TRUE(vrayhost::writeExr(nan, dir.path + "/nan.exr", &error)) << error;
    ASSERT_TRUE(vrayhost::writeExr(good, dir.path + "/good.exr", &error)) << error;
    ASSERT_TRUE(vrayhost::writeExr(dark, dir.path + "/dark.exr", &error)) << error;

    struct Case {
        std::string args;
        int exitCode;
        const char* message;
        const char* why;
    };
    // Each message is looked for as a substring of the output, and the exit code must match
    // exactly.
    const Case cases[] = {
        {"lit.png good.exr", 0, "2 images, no NaN, no black frame", "good images pass"},
        {"lit.png black.png", 1, "black.png: black frame", "a black PNG fails"},
        {"nan.exr", 1, "nan.exr: 1 NaN or infinite values", "a NaN in an EXR fails"},
        {"dark.exr", 1, "dark.exr: black frame", "an all-zero EXR fails"},
        {"--allow-black black.png dark.exr", 0, "2 images, no NaN", "black allowed where asked"},
        {"--allow-black nan.exr", 1, "NaN or infinite", "NaN never allowed"},
        {"missing.png", 1, "cannot read", "a missing file fails"},
    };
    for (const Case& c : cases) {
        std::string args;
        // Splits the arguments at single spaces. Words starting with '-' pass through as options,
        // and every other word becomes a path in the temporary directory. For example,
        // "--allow-black black.png dark.exr" becomes " --allow-black <dir>/black.png
        // <dir>/dark.exr".
        for (size_t p = 0, q; p < c.args.size(); p = q + 1) {
            q = c.args.find(' ', p);
            if (q == std::string::npos) q = c.args.size();
            const std::string word = c.args.substr(p, q - p);
            args += " " + (word[0] == '-' ? word : dir.path + "/" + word);
        }
        std::string out;
        EXPECT_EQ(run(std::string(ORV_CHECK_IMAGES) + args, &out), c.exitCode) << c.why << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.why << "\n" << out;
    }
}

// A FIFO would hold the reader until a writer came; a directory is no image. Each is refused at
// once with its kind, and the rest are still checked. The special files live in the test's own
// directory.
TEST(CheckImages, RefusesWhatIsNotARegularFileAtOnce) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 8, 0, 90, 2), dir.path + "/lit.png", &error)) << error;
    // The FIFOs and the directory carry image extensions, so only their file kind can reject them.
    ASSERT_EQ(::mkfifo((dir.path + "/pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path + "/pipe.exr").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir.path + "/folder.exr").c_str(), 0700), 0);
    std::string out;
    // The time limit only ends a program that waits; status 137 is its kill.
    EXPECT_EQ(run("timeout -s KILL 60 " + std::string(ORV_CHECK_IMAGES) + " " + dir.path + "/pipe.png " + dir.path +
                      "/lit.png " + dir.path + "/pipe.exr " + dir.path + "/folder.exr",
                  &out),
              1)
        << out;
    // Three of the four files are special files, and the regular lit.png is still checked.
    for (const char* expected : {"pipe.png': it is a FIFO, not a regular file", "pipe.exr': it is a FIFO, not a regular file",
                                 "folder.exr': it is a directory, not a regular file", "3 of 4 images failed"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST(ContactSheet, TilesTheImagesWithLabels) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 8, 200, 10, 10), dir.path + "/a.png", &error)) << error;
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 4, 10, 10, 200), dir.path + "/b.png", &error)) << error;
    ASSERT_TRUE(vrayhost::writePng8(flat(8, 8, 10, 200, 10), dir.path + "/c.png", &error)) << error;
    std::string out;
    // The output path comes first, then the options, then image and label pairs. Labels that
    // contain spaces are quoted for the shell.
    ASSERT_EQ(run(std::string(ORV_CONTACT_SHEET) + " " + dir.path + "/sheet.png --columns 2 --tile 16 " + dir.path +
                      "/a.png 'Red A' " + dir.path + "/b.png Blue " + dir.path + "/c.png 'green: diffuse'",
                  &out),
              0)
        << out;
    vrayhost::Rgb8Image sheet;
    ASSERT_TRUE(vrayhost::readPng8(dir.path + "/sheet.png", sheet, &error)) << error;
    // Gap 4, tile 16, label band 14: two columns, two rows.
    EXPECT_EQ(sheet.width, 4 + 2 * (16 + 4));
    EXPECT_EQ(sheet.height, 4 + 2 * (16 + 14 + 4));
    // Returns a pointer to the three bytes of pixel (x, y) in the row-major sheet.
    auto px = [&](int x, int y) { return &sheet.bytes[(size_t(y) * size_t(sheet.width) + size_t(x)) * 3]; };
    EXPECT_EQ(px(4 + 8, 4 + 8)[0], 200);                 // a, scaled up, in the first tile
    // b is 8 by 4, so in a 16-pixel tile it spans 16 by 8, centred on rows 8 to 16 of its tile.
    // Row 12 falls inside it, and row 5 falls in the background.
    EXPECT_EQ(px(24 + 8, 4 + 8)[2], 200);                // b, wide: centred vertically
    EXPECT_EQ(px(24 + 8, 4 + 1)[2], 32);                 // background above the wide image
    // The second row of tiles starts at 4 + 16 + 14 + 4 = 38.
    EXPECT_EQ(px(4 + 8, 4 + 34 + 8)[1], 200);            // c, second row
    int ink = 0;
    // Counts pixels with a red value of 225 in the 14-row label band under the first tile, columns
    // 4 to 19.
    for (int y = 4 + 16; y < 4 + 16 + 14; ++y)
        for (int x = 4; x < 4 + 16; ++x) ink += px(x, y)[0] == 225;
    EXPECT_GT(ink, 10) << "label 'Red A' drawn under the first tile";
    // The named input is never created, so the tool must fail and report it.
    EXPECT_NE(run(std::string(ORV_CONTACT_SHEET) + " " + dir.path + "/x.png " + dir.path + "/none.png label", &out), 0);
    EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
}

TEST(ListMaterials, ListsEveryMaterialOfAFileAndRefusesABadOne) {
    TempDir dir;
    auto samples = orv::samples::makeSampleMaterials(16);
    ASSERT_GE(samples.size(), 2u);
    orv::writer::File two;
    two.materials.push_back(samples[0].file.materials.at(0));
    two.materials.push_back(samples[1].file.materials.at(0));
    // The expected output below shows this tab replaced by '?'.
    two.materials[1].displayName = L"Second\tone";   // a tab must not break the listing's columns
    two.defaultMaterial = 0;
    orv::writer::writeFile(two, dir.path + "/two.orv");
    std::string out;
    ASSERT_EQ(run(std::string(ORV_LIST_MATERIALS) + " " + dir.path + "/two.orv", &out), 0) << out;
    // Narrows the wide name one character at a time, which gives the same text only for names in
    // plain ASCII.
    const std::string first = "0\t" + std::string(samples[0].file.materials[0].displayName.begin(),
                                                  samples[0].file.materials[0].displayName.end());
    EXPECT_EQ(out, first + "\tdiffuse\n1\tSecond?one\tdiffuse\n");
    {
        // The file holds just the three letters "ORV", so it is far too short to read.
        FILE* f = std::fopen((dir.path + "/cut.orv").c_str(), "wb");
        std::fputs("ORV", f);
        std::fclose(f);
    }
    EXPECT_EQ(run(std::string(ORV_LIST_MATERIALS) + " " + dir.path + "/cut.orv", &out), 1);
    // rfind with position 0 only matches at the start, so the output must begin with the error
    // prefix.
    EXPECT_EQ(out.rfind("error: " + dir.path + "/cut.orv: ", 0), 0u) << out;
}

// The last column says whether the representation the plug-ins choose has a diffuse colour
// texture, so that make render labels a black patch for what it is. Expectations from what each
// sample is made of.
TEST(ListMaterials, SaysWhichMaterialsHaveADiffuseColourTexture) {
    TempDir dir;
    const struct {
        const char* file;
        const char* column;
        const char* why;
    } cases[] = {{"ward_fabric.orv", "diffuse", "an SVBRDF with a woven diffuse colour"},
                 {"ggx_sheen_clearcoat.orv", "diffuse", "an SVBRDF with a leather diffuse colour"},
                 {"ep_ggx_tabulated.orv", "diffuse", "brushed metal: a dark but present diffuse colour"},
                 {"ep_ggx_dassault.orv", "diffuse", "brushed metal: a dark but present diffuse colour"},
                 {"layered_coat.orv", "diffuse", "the SVBRDF base layer under the coat has one"},
                 {"car_paint.orv", "-", "the car-paint model has no diffuse colour texture"},
                 {"volumetric_spectral.orv", "-", "a volume has none"},
                 {"ward_pane.orv", "diffuse", "a Ward SVBRDF that also lets light through"},
                 {"ggx_perforated.orv", "diffuse", "a GGX SVBRDF with holes in its alpha"}};
    const auto samples = orv::samples::makeSampleMaterials(8);
    // There must be one sample file per expected row.
    ASSERT_EQ(samples.size(), std::size(cases));
    for (const auto& sample : samples) orv::writer::writeFile(sample.file, dir.path + "/" + sample.fileName);
    for (const auto& c : cases) {
        std::string out;
        ASSERT_EQ(run(std::string(ORV_LIST_MATERIALS) + " " + dir.path + "/" + c.file, &out), 0) << c.file << out;
        // Each of these files lists one material, so the text after the last tab is that line's
        // last column.
        const std::size_t tab = out.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << out;
        EXPECT_EQ(out.substr(tab + 1), std::string(c.column) + "\n") << c.file << ": " << c.why;
    }
}

TEST(ShippedScenes, ReadWithoutErrorAndUseThePluginParameters) {
    for (const char* name : {"default.scene", "texture-patch.scene"}) {
        vrayhost::SceneDescription d;
        std::string error;
        ASSERT_TRUE(vrayhost::readSceneFile(std::string(ORV_SOURCE_DIR) + "/scenes/" + name, d, error)) << error;
        EXPECT_FALSE(d.objects.empty()) << name;
        bool filename = false;
        // A scene passes if any of its parameters is named filename.
        for (const auto& p : d.params) filename = filename || p.name == "filename";
        EXPECT_TRUE(filename) << name;
    }
}

} // namespace
