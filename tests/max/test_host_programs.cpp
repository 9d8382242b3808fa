// max-host and vray-render as a user or a script runs them: which modules max-host renders with,
// what they do with a path that is not a regular file or a number that does not fit, the exit
// status of a render in which the plug-in could not load its material or its texture, and outputs
// that cannot be written.
#include "OrvPluginFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvplugin;

std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

struct Outcome {
    bool exited = false;   // false: killed by a signal (a crash)
    int status = -1;
    std::string output;    // stdout and stderr
};

// Runs the command under a time limit (status 124 when it had to be stopped).
Outcome run(const std::string& command) {
    Outcome r;
    FILE* pipe = ::popen(("timeout -s KILL 60 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    const int raw = ::pclose(pipe);
    r.exited = WIFEXITED(raw);
    r.status = r.exited ? WEXITSTATUS(raw) : -1;
    // timeout reports a command killed by a signal (a crash, or its own kill) as 128 + signal.
    if (r.exited && r.status > 128) r.exited = false;
    return r;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The file at `path` with one byte flipped in the first texel that holds `value`: it opens and
// lists, and that texture fails the data checksum when the material loads. Empty when no texel
// holds the value.
std::string flipTexel(const std::string& path, float value) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Texture data follows the 40-byte header, as little-endian floats.
    const std::string texel(reinterpret_cast<const char*>(&value), sizeof value);
    const std::size_t at = bytes.find(texel, 40);
    if (at == std::string::npos) return std::string();
    bytes[at + 2] = char(bytes[at + 2] ^ 0x01);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? path : std::string();
}

// A material file whose textures hold 0.25, the first of them damaged: the plug-in cannot load it.
std::string corruptMaterial() { return flipTexel(narrow(writeMaterial("corrupt_texture.orv", {})), 0.25f); }

std::string maxHostRender(const std::string& file, const std::string& out, const std::string& module) {
    return std::string(MAX_HOST_PATH) + " render '" + file + "' 0 '" + out + "' --module '" + module +
           "' --width 8 --height 8 --spp 1 --threads 1";
}

TEST(MaxHostRender, RefusesModulesOfAnotherRendererVersion) {
    const std::string file = narrow(writeMaterial("plain.orv", {}));
    const std::string dir = directoryOf(file);
    struct Case {
        const char* module;
        const char* reason;
    };
    const Case cases[] = {{ORV_MODULE_V4_PATH, "built for renderer version 4, not 6"},
                          {ORV_MODULE_V5_PATH, "built for renderer version 5, not 6"},
                          {MAX_TEST_MODULE_PATH, "does not name the renderer version"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string out = dir + "/refused.png";
        const Outcome r = run(maxHostRender(file, out, c.module));
        EXPECT_TRUE(r.exited) << "max-host crashed:\n" << r.output;
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        EXPECT_FALSE(exists(out));
    }
    // A max-host of renderer version 4 refuses the version 6 module the same way.
    {
        const std::string out = dir + "/refused_by_v4.png";
        const Outcome r = run(std::string(MAX_HOST_V4_PATH) + " render '" + file + "' 0 '" + out + "' --module '" +
                              ORV_PLUGIN_MODULE_PATH + "' --width 8 --height 8 --spp 1 --threads 1");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("built for renderer version 6, not 4"), std::string::npos) << r.output;
        EXPECT_FALSE(exists(out));
    }
    // The module of its own renderer version renders.
    const Outcome r = run(maxHostRender(file, dir + "/plain.png", ORV_PLUGIN_MODULE_PATH));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(exists(dir + "/plain.png"));
}

TEST(MaxHostRender, RefusesAFifoAsMaterialFileWithoutWaiting) {
    const std::string dir = directoryOf(narrow(writeMaterial("beside_fifo.orv", {})));
    const std::string fifo = dir + "/fifo.orv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Outcome r = run(maxHostRender(fifo, dir + "/fifo.png", ORV_PLUGIN_MODULE_PATH));
    ::unlink(fifo.c_str());
    EXPECT_TRUE(r.exited) << "max-host waited on the FIFO until it was stopped";
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
}

// Every file max-host reads is refused at once, with its path and the reason, when it is not a
// regular file: reading a directory used to end in an uncaught exception (SIGABRT), and opening a
// FIFO waited for a writer for ever.
TEST(MaxHost, RefusesInputsThatAreNotRegularFilesAtOnce) {
    const std::string file = narrow(writeMaterial("beside_special.orv", {}));
    const std::string dir = directoryOf(file);
    const std::string fifo = dir + "/input.fifo", directory = dir + "/input.dir";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const std::string out = dir + "/special.png";
    const std::string load = std::string(MAX_HOST_PATH) + " '" + MAX_TEST_MODULE_PATH + "' --load ";
    const std::string sceneFile = maxHostRender(file, out, ORV_PLUGIN_MODULE_PATH) + " --scene-file ";
    struct Case {
        std::string command;
        std::string path;
    };
    const Case cases[] = {{load, directory}, {load, fifo}, {sceneFile, directory}, {sceneFile, fifo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + c.path);
        const Outcome r = run(c.command + "'" + c.path + "'");
        EXPECT_TRUE(r.exited) << "max-host crashed or waited until it was stopped:\n" << r.output;
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.path), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
        EXPECT_FALSE(exists(out));
    }
    ::unlink(fifo.c_str());
    ::rmdir(directory.c_str());
}

// Integers on the command line are whole numbers that fit an int, or refused with the reason:
// they used to wrap modulo 2^32 (a material index of 2^32 + 1 rendered material 1) and --eval
// took any text as time 0.
TEST(MaxHost, RefusesNumbersThatAreNotWholeIntsWithTheReason) {
    struct Case {
        const char* arguments;
        int status;
        const char* output;
        const char* why;
    };
    const Case cases[] = {
        {"--set material_index=4294967297 --print", 1,
         "cannot set material_index=4294967297: not a whole number in [-2147483648, 2147483647]", "2^32 + 1 wraps to 1"},
        {"--set reflect_subdivs=4294967298", 1, "cannot set reflect_subdivs=4294967298: not a whole number",
         "2^32 + 2 wraps to 2, inside the range 1..100"},
        {"--set GBufferID=4294967295", 1, "cannot set GBufferID=4294967295: not a whole number",
         "2^32 - 1 wraps to -1, which the range allows"},
        {"--set material_index=-2147483649", 1, "not a whole number", "one below the smallest int"},
        {"--set material_index=2147483647 --print", 0, "material_index = 2147483647", "the largest int is kept"},
        {"--set GBufferID=131073", 1, "cannot set GBufferID=131073: outside the parameter's range [-1, 131072]",
         "an int outside the parameter's range says so"},
        {"--eval abc", 2, "--eval needs a time in ticks, a whole number in [-2147483648, 2147483647], not 'abc'",
         "not a number was time 0"},
        {"--eval 160x", 2, "not '160x'", "trailing text"},
        {"--eval 4294967456", 2, "not '4294967456'", "2^32 + 160 wraps to 160"},
        {"--set reflect_subdivs=7 --eval 160 --print", 0, "reflect_subdivs = 7", "a time in ticks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome r = run(std::string(MAX_HOST_PATH) + " '" + MAX_TEST_MODULE_PATH + "' --create TestOrvMaterial " +
                              c.arguments);
        EXPECT_TRUE(r.exited) << r.output;
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
    // The material index of a render, given with --set: material 1 of a file of two is not
    // rendered under the name of material 0.
    const std::string file = narrow(writeMaterials("two_materials.orv", 2, 1));
    const std::string out = directoryOf(file) + "/wrapped.png";
    const Outcome r = run(maxHostRender(file, out, ORV_PLUGIN_MODULE_PATH) + " --set material_index=4294967297");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot set material_index=4294967297: not a whole number"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(out));
}

// The material's texture fails its checksum: the plug-in logs the error and shades the error
// material. Both programs end with status 3 and write no image.
TEST(HostPrograms, APluginErrorDuringTheRenderEndsWithItsOwnStatus) {
    const std::string file = corruptMaterial();
    ASSERT_FALSE(file.empty());
    const std::string dir = directoryOf(file);

    const Outcome viaModule = run(maxHostRender(file, dir + "/corrupt.max.png", ORV_PLUGIN_MODULE_PATH));
    EXPECT_EQ(viaModule.status, 3) << viaModule.output;
    EXPECT_NE(viaModule.output.find("Cannot load"), std::string::npos) << viaModule.output;
    EXPECT_FALSE(exists(dir + "/corrupt.max.png"));

    const Outcome viaLibrary = run(std::string(VRAY_RENDER_PATH) + " --scene-file '" + ORV_DEFAULT_SCENE_PATH +
                               "' --library '" + ORV_LIBRARY_PATH + "' --set 'orv.filename=" + file +
                               "' --width 8 --height 8 --spp 1 --threads 1 --out '" + dir + "/corrupt.png'");
    EXPECT_EQ(viaLibrary.status, 3) << viaLibrary.output;
    EXPECT_NE(viaLibrary.output.find("Cannot load"), std::string::npos) << viaLibrary.output;
    EXPECT_FALSE(exists(dir + "/corrupt.png"));

    // --help tells the status.
    const Outcome help = run(std::string(VRAY_RENDER_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("exits 3"), std::string::npos) << help.output;
    const Outcome maxHelp = run(std::string(MAX_HOST_PATH) + " --help");
    EXPECT_EQ(maxHelp.status, 0);
    EXPECT_NE(maxHelp.output.find("3 when a plug-in reported an error"), std::string::npos) << maxHelp.output;
}

// max-host writes its image the way vray-render writes its own: an output that cannot be written
// is refused before the render, with the user's path and the system's reason, and the status of
// that error (1), not that of the material that could not have loaded either (3).
TEST(MaxHostRender, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRender) {
    const std::string file = corruptMaterial();
    ASSERT_FALSE(file.empty());
    const std::string dir = directoryOf(file), folder = dir + "/folder.png";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/nodir/x.png", "error: cannot open '" + dir + "/nodir/x.png' for writing: No such file or directory"},
        {folder, "error: cannot write '" + folder + "': it is a directory"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(maxHostRender(file, c.first, ORV_PLUGIN_MODULE_PATH));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.second), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("[Orv]"), std::string::npos) << "the material was loaded:\n" << r.output;
    }
    struct stat st {};
    EXPECT_TRUE(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// vray-render on the shipped texture patch: a texture plug-in that shows nothing of what the scene
// asked for (no file, a damaged diffuse colour texture, a material or a texture id the file does
// not have) tells so in one error line naming the plug-in and the file, and the render ends with
// status 3 and no image. A patch whose texture loads is the control.
TEST(VrayRender, ATextureRenderThatLostItsTextureEndsWithStatusThree) {
    const std::string good = narrow(writeMaterial("patch_good.orv", {}));
    // The diffuse colour texture alone holds 0.8125.
    const std::string damaged = flipTexel(
        narrow(writeMaterial("patch_damaged.orv", {{"DiffuseColor", 2, 2, 3, 10.0f, 10.0f,
                                                    [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.8125f; }}})),
        0.8125f);
    ASSERT_FALSE(damaged.empty());
    const std::string dir = directoryOf(good), missing = dir + "/patch_missing.orv";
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
        {good, "", nullptr, "the control: the texture loads"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string out = dir + "/patch" + std::to_string(n++) + ".png";
        const Outcome r = run(std::string(VRAY_RENDER_PATH) + " --scene-file '" + ORV_TEXTURE_PATCH_SCENE_PATH +
                              "' --library '" + ORV_LIBRARY_PATH + "' --set 'tex.filename=" + c.file + "' " + c.options +
                              " --width 8 --height 8 --spp 1 --threads 1 --out '" + out + "'");
        if (c.words == nullptr) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
            EXPECT_TRUE(exists(out));
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.output;
        for (const std::string& words : {std::string("[error] [Orv] VRayOrvTexture"), "'" + c.file + "'",
                                         std::string(c.words), std::string("no image written")})
            EXPECT_NE(r.output.find(words), std::string::npos) << words << "\n" << r.output;
        EXPECT_FALSE(exists(out));
    }
}

// A FIFO as the Orv file of the material or of the texture is named as a FIFO (the file search
// finds regular files only); a file that is not there keeps the search's own message.
TEST(VrayRender, AFifoAsTheOrvFileIsNamedForWhatItIs) {
    const std::string dir = directoryOf(narrow(writeMaterial("beside_orv_fifo.orv", {})));
    const std::string fifo = dir + "/orv.fifo", missing = dir + "/orv_missing.orv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* scene;
        const char* parameter;
        std::string file;
        std::string expected;
        const char* absent;
    } cases[] = {
        {ORV_DEFAULT_SCENE_PATH, "orv.filename", fifo, "'" + fifo + "' is a FIFO, not a regular file", "Can't find"},
        {ORV_TEXTURE_PATCH_SCENE_PATH, "tex.filename", fifo, "'" + fifo + "' is a FIFO, not a regular file", "Can't find"},
        {ORV_DEFAULT_SCENE_PATH, "orv.filename", missing,
         "Can't find '" + missing + "'! Environment variable ORV_FILE_PATH set?", "regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.file);
        const std::string out = dir + "/orv_fifo.png";
        const Outcome r = run(std::string(VRAY_RENDER_PATH) + " --scene-file '" + c.scene + "' --library '" +
                              ORV_LIBRARY_PATH + "' --set '" + c.parameter + "=" + c.file +
                              "' --width 8 --height 8 --spp 1 --threads 1 --out '" + out + "'");
        EXPECT_EQ(r.status, 3) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(c.absent), std::string::npos) << r.output;
        EXPECT_FALSE(exists(out));
    }
    ::unlink(fifo.c_str());
}

// An output in a directory that does not exist is refused before the render: the library never
// opens its file (no line of it), and the status is the output's error (1), not that of the
// material that could not have loaded either (3).
TEST(VrayRender, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRender) {
    const std::string dir = directoryOf(narrow(writeMaterial("beside_nodir.orv", {})));
    const std::string out = dir + "/nodir/x.png";
    const Outcome r = run(std::string(VRAY_RENDER_PATH) + " --scene-file '" + ORV_DEFAULT_SCENE_PATH + "' --library '" +
                          ORV_LIBRARY_PATH + "' --set 'orv.filename=" + dir + "/nodir_missing.orv' --exr" +
                          " --width 8 --height 8 --spp 1 --threads 1 --out '" + out + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("error: cannot open '" + out + "' for writing: No such file or directory"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("[Orv]"), std::string::npos) << r.output;
}

} // namespace
