// Writes the small material file that the shell test of maya-host reads: one material,
// "Shell Fixture", whose second representation is the supported one.
#include <OrvFixtures.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_shell_fixture FILE\n");
        return 2;
    }
    namespace w = orv::writer;
    w::Representation future = fixtures::svbrdf();
    future.description = L"future kind";
    future.compatibilityClass = "OrvFuture";
    w::Representation supported = fixtures::svbrdf();
    supported.description = L"GGX fixture";
    w::File file;
    w::Material material;
    material.displayName = L"Shell Fixture";
    material.representations = {future, supported};
    file.materials = {material};
    w::writeFile(file, argv[1]);
    return 0;
}
