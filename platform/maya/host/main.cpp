// maya-host: loads the node plug-in through its entry points and drives it from a shell.
//
//   maya-host [--plugin PATH] COMMAND ARGS...   run a registered command, one result per line
//   maya-host [--plugin PATH] script FILE|-     run host lines (createNode, setAttr, getAttr,
//                                               postEvaluation, deleteNode, preview, commands)
//   maya-host [--plugin PATH] preview FILE OUT.png [sphere|plane] [SIZE]
//                                               draw the viewport preview of a material file
#include <mayahost/HostSession.h>

#include <mayastandin/StandIn.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exit status of a preview whose material the plug-in could not load: no image is written.
constexpr int kPluginErrorStatus = 3;

int usage() {
    std::cerr << "usage: maya-host [--plugin PATH] COMMAND ARGS...\n"
                 "       maya-host [--plugin PATH] script FILE|-\n"
                 "       maya-host [--plugin PATH] preview FILE OUT.png [sphere|plane] [SIZE]\n"
                 "A script is a regular file, or - for the standard input. Errors exit 1 (2 for usage errors;\n"
                 "3 when the plug-in could not load the material of a preview: no image is written).\n";
    return 2;
}

// A script is read to its end: a directory would read as empty, and a FIFO would wait for a writer.
bool isRegularFile(const std::string& path, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string pluginPath = mayahost::defaultPluginPath();
    if (args.size() >= 2 && args[0] == "--plugin") {
        pluginPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage();

    mayastandin::setConsoleEcho(true);
    mayahost::HostSession session;
    if (!session.loadPlugin(pluginPath, std::cerr)) return 1;
    if (!session.plugin().initializeStatus()) return 1;

    bool ok = true;
    if (args[0] == "script") {
        if (args.size() != 2) return usage();
        std::ifstream file;
        if (args[1] != "-") {
            std::string reason;
            if (isRegularFile(args[1], reason)) {
                file.open(args[1]);
                if (!file) reason = std::strerror(errno);
            }
            if (!reason.empty()) {
                std::cerr << "cannot read " << args[1] << ": " << reason << "\n";
                return 1;
            }
        }
        std::istream& in = args[1] == "-" ? std::cin : file;
        std::string line;
        while (ok && std::getline(in, line)) ok = session.runLine(line, std::cout, std::cerr);
    } else if (args[0] == "preview") {
        // A node for the file, then its preview.
        if (args.size() < 3 || args.size() > 5) return usage();
        std::ostringstream ignored;
        ok = session.runWords({"createNode", "OrvMaterial", "previewNode"}, ignored, std::cerr)
            && session.runWords({"setAttr", "previewNode.OrvFilename", args[1]}, ignored, std::cerr);
        std::vector<std::string> words{"preview", "previewNode"};
        words.insert(words.end(), args.begin() + 2, args.end());
        ok = ok && session.runWords(words, std::cout, std::cerr);
    } else {
        ok = session.runWords(args, std::cout, std::cerr);
    }
    std::cout.flush();
    const MStatus unloaded = session.unloadPlugin();
    if (session.pluginReportedError()) return kPluginErrorStatus;
    return ok && unloaded ? 0 : 1;
}
