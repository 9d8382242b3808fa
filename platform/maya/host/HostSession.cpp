#include <mayahost/HostSession.h>

#include <mayahost/CapturedStream.h>

#include <mayastandin/Objects.h>
#include <mayastandin/StandIn.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace mayahost {

// Words are split on unquoted blanks. Quotes toggle quoting and are dropped, and a backslash keeps
// the next character as it is. Example: `set "a b" c\"d` gives set, a b, c"d. A bare `""` gives
// one empty word, because a quote marks the word as started.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// A failed initializePlugin is reported, but the call still returns true because the library stays
// loaded and can later be unloaded.
bool HostSession::loadPlugin(const std::string& path, std::ostream& errors) {
    if (!loader_.load(path)) {
        errors << loader_.error() << "\n";
        return false;
    }
    if (!loader_.initializeStatus()) {
        errors << "initializePlugin failed: " << loader_.initializeStatus().errorString() << "\n";
    }
    return true;
}

MStatus HostSession::unloadPlugin() { return loader_.unload(); }

namespace {

// The split is made at the first dot, so "n.a.b" gives node "n" and attribute "a.b". An empty node
// or attribute part is rejected, as in ".a" or "n.".
bool splitPlug(const std::string& text, std::string& node, std::string& attribute) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    node = text.substr(0, dot);
    attribute = text.substr(dot + 1);
    return true;
}

// The whole word must be a number. "1.5x" fails because end stops at x, and "" fails because end
// stays at the start.
bool parseNumber(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == 0;
}

// How the plug-in's line about a material it could not load begins.
constexpr const char* kLoadErrorLine = "Error loading Orv file ";

// rfind with position 0 tests only whether the line begins with `start`.
bool hasLineStarting(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

bool fail(std::ostream& errors, const std::string& message) {
    errors << message << "\n";
    return false;
}

} // namespace

bool HostSession::runLine(const std::string& line, std::ostream& out, std::ostream& errors) {
    const std::vector<std::string> words = splitWords(line);
    // Blank lines and lines whose first word begins with # succeed without doing anything.
    if (words.empty() || words[0][0] == '#') return true;
    return runWords(words, out, errors);
}

bool HostSession::runWords(const std::vector<std::string>& words, std::ostream& out, std::ostream& errors) {
    const std::string& verb = words[0];
    std::string nodeName, attribute;
    if (verb == "createNode") {
        if (words.size() < 2 || words.size() > 3) return fail(errors, "usage: createNode TYPE [NAME]");
        MStatus status;
        MObject node = mayastandin::createNode(words[1], words.size() == 3 ? words[2] : std::string(), &status);
        if (!status) return fail(errors, "createNode: unknown node type " + words[1]);
        out << static_cast<mayastandin::NodeImpl*>(node.impl())->name << "\n";
        return true;
    }
    if (verb == "deleteNode" || verb == "postEvaluation") {
        if (words.size() != 2) return fail(errors, "usage: " + verb + " NODE");
        MObject node = mayastandin::findNode(words[1]);
        const MStatus status = verb == "deleteNode" ? mayastandin::deleteNode(node) : mayastandin::postEvaluation(node);
        return status ? true : fail(errors, verb + " " + words[1] + ": " + status.errorString().str());
    }
    if (verb == "setAttr") {
        if (words.size() < 3 || !splitPlug(words[1], nodeName, attribute)) {
            return fail(errors, "usage: setAttr NODE.ATTRIBUTE VALUE...");
        }
        MObject node = mayastandin::findNode(nodeName);
        const MPlug plug = mayastandin::findPlug(node, attribute);
        if (plug.isNull()) return fail(errors, "setAttr: no plug " + words[1]);
        MStatus status;
        // A string plug takes exactly one word. Any other plug takes one or more numbers, and all
        // of them are parsed before setAttr, so one bad word leaves the attribute unchanged.
        if (plug.attributeImpl()->kind == mayastandin::ValueKind::String) {
            if (words.size() != 3) return fail(errors, "setAttr: one text for " + words[1]);
            status = mayastandin::setAttr(node, attribute, words[2]);
        } else {
            std::vector<double> numbers;
            for (std::size_t i = 2; i < words.size(); ++i) {
                double v = 0.0;
                if (!parseNumber(words[i], v)) return fail(errors, "setAttr: not a number: " + words[i]);
                numbers.push_back(v);
            }
            status = mayastandin::setAttr(node, attribute, numbers);
        }
        return status ? true : fail(errors, "setAttr " + words[1] + ": " + status.errorString().str());
    }
    if (verb == "getAttr") {
        if (words.size() != 2 || !splitPlug(words[1], nodeName, attribute)) return fail(errors, "usage: getAttr NODE.ATTRIBUTE");
        MObject node = mayastandin::findNode(nodeName);
        const MPlug plug = mayastandin::findPlug(node, attribute);
        if (plug.isNull()) return fail(errors, "getAttr: no plug " + words[1]);
        MStatus status;
        if (plug.attributeImpl()->kind == mayastandin::ValueKind::String) {
            std::string text;
            status = mayastandin::getAttr(node, attribute, text);
            if (status) out << text << "\n";
        } else {
            std::vector<double> numbers;
            status = mayastandin::getAttr(node, attribute, numbers);
            // Numbers are printed on one line separated by single spaces, for example "0.5 1 0".
            // Nothing is printed if the read fails.
            for (std::size_t i = 0; status && i < numbers.size(); ++i) out << (i ? " " : "") << numbers[i];
            if (status) out << "\n";
        }
        return status ? true : fail(errors, "getAttr " + words[1] + ": " + status.errorString().str());
    }
    if (verb == "preview") {
        if (words.size() < 3 || words.size() > 5) return fail(errors, "usage: preview NODE OUT.png [sphere|plane] [SIZE]");
        PreviewSettings settings;
        // Any shape word other than "plane" selects the sphere. A size that is not a number
        // becomes 0 through atoi and is then rejected by the range check.
        if (words.size() >= 4) settings.shape = words[3] == "plane" ? PreviewShape::Plane : PreviewShape::Sphere;
        if (words.size() == 5) settings.size = std::atoi(words[4].c_str());
        if (settings.size < 1 || settings.size > 4096) return fail(errors, "preview: size out of 1..4096");
        return preview(words[1], words[2], settings, errors);
    }
    // Any other verb must be a command the plug-in registered. Its result lines are printed even
    // when its status is a failure.
    if (!mayastandin::hasCommand(verb)) return fail(errors, "unknown command: " + verb);
    const mayastandin::CommandResult r =
        mayastandin::executeCommand(verb, std::vector<std::string>(words.begin() + 1, words.end()));
    for (const std::string& item : r.result) out << item << "\n";
    return r.status ? true : fail(errors, verb + ": " + r.status.errorString().str());
}

bool HostSession::preview(const std::string& nodeName, const std::string& pngPath, const PreviewSettings& settings,
                          std::ostream& errors) {
    MObject node = mayastandin::findNode(nodeName);
    auto shadingOverride = mayastandin::createShadingOverride(node);
    if (!shadingOverride) return fail(errors, "preview: no viewport override for " + nodeName);
    // The plug-in tells of a material it cannot load only by its "Error loading Orv file" line on
    // the standard output, and draws its red error texel: what it writes while it draws is read
    // here and passed on, and the picture of a material that did not load is not written.
    PreviewResult result;
    std::string printed;
    {
        CapturedStream output(1);
        if (!output.capturing()) return fail(errors, "preview: cannot read what the plug-in prints");
        result = drawPreview(*shadingOverride, settings);
        printed = output.text();
    }
    // The plug-in's output is echoed before any result is checked, so its messages stay visible
    // when drawing fails as well.
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
    if (!result.ok) return fail(errors, "preview: " + result.error);
    // A load-error line from the plug-in outranks a successful draw. The flag records this for the
    // session, and the picture is not written.
    if (hasLineStarting(printed, kLoadErrorLine)) {
        pluginReportedError_ = true;
        return fail(errors, "preview: the plug-in could not load the material of " + nodeName
                                + " (see the message above); no image written");
    }
    std::string error;
    return writePng(pngPath, result.image, error) ? true : fail(errors, "preview: " + error);
}

} // namespace mayahost
