// The sample materials decode through the public API the way the callers ask
// for them, and the two tools behave on good and bad files.
#include "Fixtures.h"
#include "SampleMaterials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

using namespace orvtest;
using namespace orv::decoding::v1_9;

namespace {

// Writes each sample material to a temporary file, opens it through the C decoding API, and checks
// two things: its best representation must pass a profile check, and it must decode to finite
// texture data. RGB samples are also evaluated and sampled on the CPU. A second test runs the
// sample-writing tool into a per-process scratch directory. It then runs the dump tool on two
// written files, on a file that is not an orv file and on a path that does not exist, checking
// exit codes and output text. run captures a child's combined output and exit status for those
// checks.
const VersionedCompatibilityProfile kProfiles[] = {
    {"OrvVolumetric", 1}, {"OrvSvbrdfWard", 3}, {"OrvSvbrdfGGX", 3}, {"OrvEPSvbrdfGGX", 3}, {"OrvCarPaint2", 2}};
// The count 4 passed with this array in each compatibility check must stay equal to its four
// entries.
const VersionedCompatibilityProfile kExtras[] = {
    {"OrvSvbsdfGGX", 1}, {"OrvSvbsdfGGXDirac", 1}, {"CCRefract", 1}, {"CCNoRefract", 1}};

struct RunResult {
    int exitCode;
    std::string output;
};

RunResult run(const std::string& command) {
    RunResult r{-1, ""};
    // Appending 2>&1 folds the child's standard error into the pipe, so error messages printed by
    // the tools land in output as well.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    // pclose returns the wait status; a child ended by a signal, like a failed popen, leaves
    // exitCode at -1.
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(Samples, EveryKindDecodesAsItsCallerAsks) {
    const auto samples = orv::samples::makeSampleMaterials(16);
    // Exactly nine materials are expected, so adding or removing a sample means updating this
    // count.
    ASSERT_EQ(samples.size(), 9u);
    for (const auto& s : samples) {
        SCOPED_TRACE(s.fileName);
        TempFile f(s.fileName);
        f.write(s.file);
        FileCloser h;
        h.file = orvOpenFileW(f.widePath().c_str(), false, true);
        ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
        OrvMaterialHandle m = orvGetDefaultMaterial(h.file);
        ASSERT_NE(m, nullptr);
        OrvRepresentationHandle r = orvGetBestSDKSupportedRepresentation(m);
        ASSERT_NE(r, nullptr);
        // Every sample is among the kinds the shading code handles.
        bool compatible = false;
        // Each profile is tried alone with all four extras; the OR keeps an earlier match from
        // being cleared by a later miss.
        for (const auto& p : kProfiles) compatible |= orvCheckRepresentationCompatibility(r, &p, 1, kExtras, 4);
        EXPECT_TRUE(compatible);

        // Thirty-one evenly spaced values from 400 to 700 in steps of 10, handed to the spectral
        // decoder as its band list; the count 31 passed with it must match.
        static const float kBands[31] = {400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 500,
                                         510, 520, 530, 540, 550, 560, 570, 580, 590, 600, 610,
                                         620, 630, 640, 650, 660, 670, 680, 690, 700};
        const bool spectral = orvGetRepresentationIsSpectral(r);
        TextureDecoder* d = spectral ? TextureDecoder::createSpectral(r, kBands, 31, 1, 0, nullptr, nullptr)
                                     : TextureDecoder::create(r, "sRGB,E", 1, 0, nullptr, nullptr);
        ASSERT_NE(d, nullptr) << orvGetLastErrorText();
        // Textures are counted over the top decoder and every layer decoder, so a layered material
        // whose top level holds none still passes when some layer has one.
        int textures = d->getNumTextures();
        for (int l = 0; l < d->getNumLayers(); ++l) {
            TextureDecoder* layer = d->createLayerDecoder(l, nullptr, nullptr);
            ASSERT_NE(layer, nullptr);
            textures += layer->getNumTextures();
            layer->destroy();
        }
        EXPECT_GE(textures, 1);
        // Only the top decoder's textures are sized and read; layer decoders are destroyed right
        // after counting.
        for (int i = 0; i < d->getNumTextures(); ++i) {
            int w = 0, hgt = 0, depth = 0, c = 0;
            float wmm = 0, hmm = 0;
            ASSERT_TRUE(d->getTextureSize(i, 0, &w, &hgt, &depth, &c, nullptr));
            ASSERT_TRUE(d->getTextureSizeMM(i, &wmm, &hmm));
            EXPECT_GT(wmm, 1.0f) << "physical sizes are real millimetres";
            // Room for width times height times depth times channels floats, the whole image at
            // level 0.
            std::vector<float> data(std::size_t(w * hgt * depth * c));
            ASSERT_TRUE(d->getTextureData(i, 0, 4, data.data()));
            for (float v : data) {
                ASSERT_TRUE(std::isfinite(v));
            }
            if (spectral) {
                // A spectral texture holds either one channel or one per band.
                EXPECT_TRUE(c == 31 || c == 1);
            }
        }
        d->destroy();

        // The CPU evaluator and sampler are exercised only for RGB representations.
        if (!spectral) {
            CPUDecoder* cpu = CPUDecoder::create(r, "sRGB,E", 1, nullptr, nullptr);
            ASSERT_NE(cpu, nullptr) << orvGetLastErrorText();
            Sampler* smp = Sampler::create(r, cpu, nullptr, nullptr);
            ASSERT_NE(smp, nullptr) << orvGetLastErrorText();
            // Both directions are unit length (0.09 + 0.01 + 0.9 and 0.04 + 0.96) with positive
            // third components, and uv lies inside the unit square, so a positive value and pdf
            // are expected.
            const float wi[3] = {0.3f, 0.1f, 0.948683f}, wo[3] = {-0.2f, 0.0f, 0.979796f}, uv[2] = {0.25f, 0.75f};
            float value[3];
            ASSERT_TRUE(cpu->eval(value, nullptr, wi, wo, uv, nullptr, 0));
            for (float v : value) EXPECT_GT(v, 0.0f);
            EXPECT_GT(smp->pdf(wi, wo, uv), 0.0f);
            // The sampler goes before the CPU decoder it was created from.
            smp->destroy();
            cpu->destroy();
        }
    }
}

// Removes the tool's output directory however the test ends.
struct ScratchDir {
    // Falls back to /tmp when TMPDIR is unset; the process id keeps concurrent runs from sharing
    // one directory.
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/orvdec-samples-" +
                       std::to_string(::getpid());
    // Runs on scope exit, including when a failed ASSERT returns early; the path is single-quoted
    // for the shell.
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(Samples, ToolsWriteAndDumpSamplesAndRefuseBadFiles) {
    const ScratchDir scratch;
    const std::string& dir = scratch.path;
    // The tool takes the output directory as its only argument and must create car_paint.orv and
    // layered_coat.orv there.
    const RunResult made = run(std::string(ORV_MAKE_SAMPLES_EXE) + " " + dir);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const RunResult dumped = run(std::string(ORV_DUMP_EXE) + " " + dir + "/car_paint.orv");
    EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
    EXPECT_NE(dumped.output.find("Metallic Blue Car Paint"), std::string::npos);
    EXPECT_NE(dumped.output.find("texture ClearcoatNormal: 512 x 512"), std::string::npos) << dumped.output;
    const RunResult layered = run(std::string(ORV_DUMP_EXE) + " " + dir + "/layered_coat.orv");
    EXPECT_NE(layered.output.find("class: SVBSDF"), std::string::npos);

    TempFile bad("not-orv.orv");
    // One hundred bytes all equal to 7 carry no valid header, so the dump tool must stop at the
    // magic check and exit with 1.
    bad.write(std::vector<std::uint8_t>(100, 7));
    const RunResult refused = run(std::string(ORV_DUMP_EXE) + " " + bad.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("error: "), std::string::npos);
    EXPECT_NE(refused.output.find("wrong magic"), std::string::npos) << refused.output;
    // A path that was never written also gives exit code 1.
    const RunResult missing = run(std::string(ORV_DUMP_EXE) + " " + dir + "/missing.orv");
    EXPECT_EQ(missing.exitCode, 1);
}
