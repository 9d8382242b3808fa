// vray-render with the plug-in library, run as a user runs it on the shipped scenes: a texture-only
// render whose texture is lost ends with the texture's error line and status 3, a FIFO as the Orv
// file is named for what it is, and an output that cannot be written is refused before the
// library's hooks run.
#include "VrayMayaFixtures.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace vraymaya_test {
namespace {

struct Outcome {
    int status = -1;       // -1: ended by a signal
    std::string output;    // stdout and stderr
};

// The time limit only ends a program that waits (status 137 then).
Outcome run(const std::string& command) {
    Outcome r;
    FILE* pipe = ::popen(("timeout -s KILL 60 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class RenderProgram : public ::testing::Test {
protected:
    fixtures::TempDir dir;

    std::string write(const w::File& file, const std::string& name) { return utf8(dir.write(file, name)); }
    // vray-render on a shipped scene with this library, a tiny image, `options` added.
    static std::string render(const std::string& scene, const std::string& options, const std::string& out) {
        return std::string(VRAY_RENDER_PATH) + " --scene-file '" + ORV_SCENES_DIR + "/" + scene + "' --library '" +
               libraryPath() + "' --width 8 --height 8 --spp 1 --threads 1 " + options + " --out '" + out + "'";
    }
};

// The file with one byte of its diffuse colour texture flipped: it opens and lists, and the
// texture fails the data checksum when the material loads. The texture holds 0.8125
// (00 00 50 3f), which no other part of the file holds.
std::string damageDiffuseTexture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = bytes.find(std::string("\x00\x00\x50\x3f", 4));
    if (at == std::string::npos) return std::string();
    bytes[at + 2] = char(bytes[at + 2] ^ 0x01);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// A texture plug-in that shows nothing of what the scene asked for (no file, a damaged texture,
// a material or a texture id the file does not have) tells so in one error line naming the
// plug-in and the file, and the render ends with status 3 and no image. The colour of a patch
// whose texture loads is the control.
TEST_F(RenderProgram, ATextureRenderThatLostItsTextureEndsWithStatusThree) {
    const std::string good = write(svbrdfFile(), "good.orv");
    const std::string damaged =
        damageDiffuseTexture(write(svbrdfFile({fixtures::constantTexture("DiffuseColor", 3, {0.8125f, 0.8125f, 0.8125f})}),
                                   "damaged.orv"));
    ASSERT_FALSE(damaged.empty());
    const std::string missing = utf8(dir.wpath()) + "/missing.orv";
    const struct {
        std::string file;
        std::string options;
        const char* words;
        const char* why;
    } cases[] = {
        {missing, "", "Can't find", "the file does not exist"},
        {damaged, "", "cannot load texture 0 of material 0", "the diffuse colour texture fails its checksum"},
        {good, "--set tex.material_index=9", "cannot load texture 0 of material 9", "the file has one material"},
        {good, "--set tex.texture_id=99", "texture_id 99", "no texture has that id"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = utf8(dir.wpath()) + "/patch" + std::to_string(n++) + ".png";
        const Outcome r = run(render("texture-patch.scene", "--set 'tex.filename=" + c.file + "' " + c.options, out));
        EXPECT_EQ(r.status, 3) << c.why << "\n" << r.output;
        for (const std::string& words : {std::string("[error] [Orv] VRayOrvTexture"), "'" + c.file + "'", std::string(c.words),
                                         std::string("no image written")})
            EXPECT_NE(r.output.find(words), std::string::npos) << c.why << ": " << words << "\n" << r.output;
        EXPECT_FALSE(exists(out)) << c.why;
    }
    const std::string out = utf8(dir.wpath()) + "/good.png";
    const Outcome r = run(render("texture-patch.scene", "--set 'tex.filename=" + good + "'", out));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
    EXPECT_TRUE(exists(out));
}

// A FIFO as the Orv file of the material or of the texture is named as a FIFO (the file search
// finds regular files only); a file that is not there keeps the search's own message. The FIFO
// lives in the test's directory.
TEST_F(RenderProgram, AFifoAsTheOrvFileIsNamedForWhatItIs) {
    const std::string fifo = utf8(dir.wpath()) + "/pipe.orv", missing = utf8(dir.wpath()) + "/missing.orv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* scene;
        const char* parameter;
        std::string file;
        std::string expected;
        const char* absent;
    } cases[] = {
        {"default.scene", "orv.filename", fifo, "'" + fifo + "' is a FIFO, not a regular file", "Can't find"},
        {"texture-patch.scene", "tex.filename", fifo, "'" + fifo + "' is a FIFO, not a regular file", "Can't find"},
        {"default.scene", "orv.filename", missing,
         "Can't find '" + missing + "'! Environment variable ORV_FILE_PATH set?", "regular file"},
    };
    for (const auto& c : cases) {
        const std::string out = utf8(dir.wpath()) + "/fifo.png";
        const Outcome r = run(render(c.scene, std::string("--set '") + c.parameter + "=" + c.file + "'", out));
        EXPECT_EQ(r.status, 3) << c.scene << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.scene << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.absent), std::string::npos) << c.scene << "\n" << r.output;
        EXPECT_FALSE(exists(out));
    }
}

// An output in a directory that does not exist is refused before the render: the library never
// opens its file (no line of it), and the status is the output's error (1), not that of the
// material that could not have loaded either (3).
TEST_F(RenderProgram, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRender) {
    const std::string out = utf8(dir.wpath()) + "/nodir/x.png";
    const Outcome r = run(render("default.scene", "--exr --set 'orv.filename=" + utf8(dir.wpath()) + "/missing.orv'", out));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("error: cannot open '" + out + "' for writing: No such file or directory"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("[Orv]"), std::string::npos) << r.output;
}

} // namespace
} // namespace vraymaya_test
