/*
 * Parses a line-based scene language into a SceneDescription, then turns that description into a
 * Scene backed by plug-in instances. Text comes either whole (parseSceneText) or in blocks from a
 * file descriptor (readSceneFile). Both feed parseLines, which tokenizes each line and hands it to
 * readStatement. Any fail() throws a LineError, which parseLines turns into a "path:line: reason"
 * message before stopping at that line. buildScene works in a fixed order: load libraries, create
 * every plug-in, set all parameters, register materials, add shapes, lights, environment and
 * camera, then collect hooks. Lamberts, supplied materials and plug-ins share one name space.
 */
#include <vrayhost/scenefile.h>

#include <vrayhost/hostmaterials.h>
#include <vrayhost/inputfile.h>
#include <vrayhost/pluginloader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace vrayhost {

SceneDescription::SceneDescription() {
    options.width = options.height = 256;
    options.samplesPerPixel = 16;
    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is kept.
    options.threads = int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Thrown inside the reader only; turned into "<path>:<line>: <reason>".
struct LineError {
    std::string reason;
};

// Only called beneath parseLines, whose catch adds the location. A throw from deep inside Fields
// or the number helpers unwinds straight to it.
[[noreturn]] void fail(const std::string& reason) { throw LineError{reason}; }

// Whitespace-separated tokens; double quotes group (also inside a token: name="a b"), with \" and
// \\ as escapes; '#' outside quotes starts a comment.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::string cur;
    bool inToken = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                cur += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            // Setting inToken makes an empty "" still yield an empty token. It also glues quoted
            // text to its neighbours, so name="a b" becomes the single token name=a b.
            quoted = inToken = true;
        } else if (c == '#') {
            // A '#' inside quotes is kept. Outside quotes it ends the line even in mid-token, so
            // ab#c gives ab.
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // '\r' counts as whitespace, so lines ending in CRLF parse the same as LF lines.
            if (inToken) tokens.push_back(cur);
            cur.clear();
            inToken = false;
        } else {
            cur += c;
            inToken = true;
        }
    }
    if (quoted) fail("unterminated quote");
    if (inToken) tokens.push_back(cur);
    return tokens;
}

float number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // The empty test is needed because strtof on "" leaves end at the terminator and would pass.
    // *end rejects trailing text, and isfinite rejects "inf" and "nan", which strtof accepts.
    if (text.empty() || *end || errno == ERANGE || !std::isfinite(v))
        fail("bad value '" + text + "' for " + what + " (a finite number)");
    return v;
}

int integer(const std::string& text, const std::string& what, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    // The range is checked while the value is still a long, so the int cast cannot overflow for
    // the bounds used here, all of which fit in int.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE || v < lo || v > hi)
        fail("bad value '" + text + "' for " + what + " (a whole number in [" + std::to_string(lo) + ", " +
             std::to_string(hi) + "])");
    return int(v);
}

bool onOff(const std::string& text, const std::string& what) {
    if (text == "on" || text == "true" || text == "1") return true;
    if (text == "off" || text == "false" || text == "0") return false;
    // fail is [[noreturn]], so no return statement is needed after it.
    fail("bad value '" + text + "' for " + what + " (on or off)");
}

float nonNegative(const std::string& text, const std::string& what) {
    const float v = number(text, what);
    if (v < 0.0f) fail("bad value '" + text + "' for " + what + " (not negative)");
    return v;
}

// The fields after a keyword: `name value...` pairs, each name known with its value count.
class Fields {
public:
    // Reads tokens from first onward as a name followed by its arity count of values. An unknown
    // name, a repeated name or too few values fails at once. Example with arity
    // {"center",3},{"radius",1}: "center 1 2 3 radius 2" stores center → {1,2,3} and radius → {2}.
    Fields(const std::vector<std::string>& tokens, size_t first, const std::string& keyword,
           const std::map<std::string, int>& arity)
        : keyword_(keyword) {
        for (size_t i = first; i < tokens.size();) {
            const std::string& name = tokens[i];
            const auto a = arity.find(name);
            if (a == arity.end()) fail("unknown field '" + name + "' of '" + keyword + "'");
            if (values_.count(name)) fail("field '" + name + "' of '" + keyword + "' given twice");
            // The last value would sit at index i + arity. Example: tokens "sphere center 1 2"
            // with i = 1 give 1 + 3 = 4 ≥ 4, so the vector is reported as one value short.
            if (i + size_t(a->second) >= tokens.size())
                fail("'" + name + "' of '" + keyword + "' needs " + std::to_string(a->second) + " value" +
                     (a->second == 1 ? "" : "s"));
            // Numbers are checked here, so that a vector one value short is reported as such.
            if (name != "material" && name != "texture")
                for (size_t k = 1; k <= size_t(a->second); ++k) number(tokens[i + k], what(name));
            values_[name] = std::vector<std::string>(tokens.begin() + long(i + 1), tokens.begin() + long(i + 1 + size_t(a->second)));
            i += 1 + size_t(a->second);
        }
    }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // at() throws std::out_of_range for an absent name, so this is used only after has() or
    // require().
    const std::string& text(const std::string& name) const { return values_.at(name).at(0); }
    std::string what(const std::string& name) const { return "'" + name + "' of '" + keyword_ + "'"; }
    Vector3f vector(const std::string& name, const Vector3f& fallback) const {
        if (!has(name)) return fallback;
        const auto& v = values_.at(name);
        // The values were already validated in the constructor; they are parsed again here only to
        // convert them.
        return Vector3f(number(v[0], what(name)), number(v[1], what(name)), number(v[2], what(name)));
    }
    Color3f color(const std::string& name, const Color3f& fallback) const {
        if (!has(name)) return fallback;
        const auto& v = values_.at(name);
        // Colour components must also be non-negative, which the constructor's number check does
        // not enforce.
        return Color3f(nonNegative(v[0], what(name)), nonNegative(v[1], what(name)), nonNegative(v[2], what(name)));
    }
    float scalar(const std::string& name, float fallback) const { return has(name) ? number(text(name), what(name)) : fallback; }
    void require(const std::string& name) const {
        if (!has(name)) fail("'" + keyword_ + "' needs '" + name + "'");
    }

private:
    std::string keyword_;
    std::map<std::string, std::vector<std::string>> values_;
};

// Colour times intensity; both are finite but their product may not be.
Color3f scaled(const Color3f& color, float intensity, const std::string& keyword) {
    // Example: colour 1e30 times intensity 1e10 overflows float to infinity.
    const Color3f c = color * intensity;
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b))
        fail("'color' times 'intensity' of '" + keyword + "' is not finite");
    return c;
}

// Whether two vectors are neither zero nor parallel: the sine of their angle is clearly above
// float rounding, so the camera's right vector (their cross product) has a direction.
bool spansAPlane(const Vector3f& a, const Vector3f& b) {
    // Computed in double so that squaring large float components neither overflows nor swamps a
    // small cross product. The test crossSq > 1e-12·|a|²|b|² means sin² of the angle exceeds
    // 1e-12, that is, the sine is above 1e-6.
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double crossSq = cx * cx + cy * cy + cz * cz;
    const double lengthsSq = (ax * ax + ay * ay + az * az) * (bx * bx + by * by + bz * bz);
    return lengthsSq > 0.0 && crossSq > 1e-12 * lengthsSq;
}

void needCount(const std::vector<std::string>& t, size_t n, const std::string& form) {
    // t[0] always exists because readStatement is only called with non-empty tokens.
    if (t.size() != n) fail("'" + t[0] + "' takes the form: " + form);
}

// Names exclude '.', '=' and spaces; a name containing '.' could not be reached by set, which
// splits at the first '.'. The unsigned char cast keeps isalnum defined for bytes above 127.
bool validName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

void readParamAssignment(const std::string& plugin, const std::string& token, int line, SceneDescription& out) {
    const size_t eq = token.find('=');
    // Splits at the first '='. The value may be empty or contain further '=' signs, so "a=b=c"
    // gives a the value "b=c".
    if (eq == std::string::npos || eq == 0) fail("bad parameter '" + token + "' (PARAM=VALUE)");
    // The assignment is only recorded here. buildScene applies it after every plug-in exists, and
    // the plug-in name is checked only then.
    out.params.push_back({line, plugin, token.substr(0, eq), token.substr(eq + 1)});
}

void readStatement(const std::vector<std::string>& t, int line, SceneDescription& out) {
    const std::string& k = t[0];
    // Serves keywords that take exactly one argument; any other count fails with the given form.
    auto single = [&](const std::string& form) {
        needCount(t, 2, form);
        return t[1];
    };
    if (k == "library") {
        out.libraries.push_back({line, single("library PATH")});
    } else if (k == "plugin") {
        // Three tokens are the minimum, so a plug-in without parameters is accepted.
        if (t.size() < 3) fail("'plugin' takes the form: plugin NAME TYPE [PARAM=VALUE]...");
        if (!validName(t[1])) fail("bad plug-in name '" + t[1] + "' (letters, digits, '_' and '-')");
        out.plugins.push_back({line, t[1], t[2]});
        for (size_t i = 3; i < t.size(); ++i) readParamAssignment(t[1], t[i], line, out);
    } else if (k == "set") {
        const std::string v = single("set NAME.PARAM=VALUE");
        // Splits at the first '.', so the parameter part may contain dots: "x.a.b=1" sets
        // parameter "a.b" on x.
        const size_t dot = v.find('.');
        if (dot == std::string::npos || dot == 0) fail("bad assignment '" + v + "' (NAME.PARAM=VALUE)");
        readParamAssignment(v.substr(0, dot), v.substr(dot + 1), line, out);
    } else if (k == "lambert") {
        // The size test comes first so t[1] is only read when it exists.
        if (t.size() < 2 || !validName(t[1])) fail("'lambert' takes the form: lambert NAME color R G B");
        const Fields f(t, 2, k, {{"color", 3}});
        // An omitted colour gives a grey albedo of 0.5.
        out.lamberts.push_back({line, t[1], f.color("color", Color3f(0.5f))});
    } else if (k == "sphere" || k == "plane" || k == "patch") {
        // The Object's own defaults for center, normal, halfU and halfV apply to any field that is
        // left out.
        SceneDescription::Object o;
        o.line = line;
        if (k == "sphere") {
            const Fields f(t, 1, k, {{"center", 3}, {"radius", 1}, {"material", 1}});
            f.require("material");
            o.kind = ShapeKind::Sphere;
            o.center = f.vector("center", o.center);
            o.radius = f.scalar("radius", 1.0f);
            // Zero is rejected as well as negative values.
            if (!(o.radius > 0.0f)) fail("bad value for 'radius' of 'sphere' (positive)");
            o.material = f.text("material");
        } else if (k == "plane") {
            const Fields f(t, 1, k, {{"point", 3}, {"normal", 3}, {"material", 1}});
            f.require("material");
            o.kind = ShapeKind::Plane;
            o.center = f.vector("point", o.center);
            o.normal = f.vector("normal", o.normal);
            // Only a zero normal is refused here; Scene::addPlane normalizes the rest.
            if (VUtils::simd::dot(o.normal, o.normal) == 0.0f) fail("'normal' of 'plane' is zero");
            o.material = f.text("material");
        } else {
            const Fields f(t, 1, k, {{"center", 3}, {"u", 3}, {"v", 3}, {"material", 1}, {"texture", 1}});
            // Equal answers mean both fields were given or neither was, and each case fails.
            if (f.has("material") == f.has("texture")) fail("'patch' needs either 'material' or 'texture'");
            o.kind = ShapeKind::Patch;
            o.center = f.vector("center", o.center);
            o.halfU = f.vector("u", o.halfU);
            o.halfV = f.vector("v", o.halfV);
            const Vector3f n = VUtils::simd::cross(o.halfU, o.halfV);
            // Only an exactly zero cross product is refused, so nearly parallel axes pass.
            if (VUtils::simd::dot(n, n) == 0.0f) fail("'u' and 'v' of 'patch' span no area");
            if (f.has("material")) o.material = f.text("material");
            else o.texture = f.text("texture");
        }
        out.objects.push_back(o);
    } else if (k == "camera") {
        const Fields f(t, 1, k, {{"position", 3}, {"target", 3}, {"up", 3}, {"fov", 1}});
        out.camera.position = f.vector("position", out.camera.position);
        out.camera.target = f.vector("target", out.camera.target);
        out.camera.up = f.vector("up", out.camera.up);
        // Each camera statement changes only the fields it names, starting from the current
        // camera, so several statements add up. The checks below then test the combined result.
        out.camera.verticalFovDeg = f.scalar("fov", out.camera.verticalFovDeg);
        if (!(out.camera.verticalFovDeg > 0.0f && out.camera.verticalFovDeg < 180.0f))
            fail("bad value for 'fov' of 'camera' (degrees in (0, 180))");
        const Vector3f view = out.camera.target - out.camera.position;
        if (VUtils::simd::dot(view, view) == 0.0f) fail("'camera' looks nowhere: position equals target");
        if (!spansAPlane(view, out.camera.up))
            fail("'up' of 'camera' is zero or parallel to the view: the image would have no orientation");
    } else if (k == "environment") {
        if (t.size() < 2) fail("'environment' takes the form: environment none|constant|gradient ...");
        Environment& e = out.environment;
        if (t[1] == "none") {
            needCount(t, 2, "environment none");
            e.kind = Environment::Kind::None;
        } else if (t[1] == "constant") {
            const Fields f(t, 2, "environment constant", {{"color", 3}, {"intensity", 1}});
            e.kind = Environment::Kind::Constant;
            e.zenith = e.nadir = f.color("color", Color3f(1.0f));
            out.environmentIntensity = f.has("intensity") ? nonNegative(f.text("intensity"), f.what("intensity")) : 1.0f;
            // The result is discarded. The call only fails if colour times intensity is not
            // finite; the intensity itself is applied in buildScene.
            scaled(e.zenith, out.environmentIntensity, "environment");
        } else if (t[1] == "gradient") {
            const Fields f(t, 2, "environment gradient", {{"zenith", 3}, {"nadir", 3}, {"intensity", 1}});
            e.kind = Environment::Kind::Gradient;
            e.zenith = f.color("zenith", Color3f(1.0f));
            e.nadir = f.color("nadir", Color3f(1.0f));
            out.environmentIntensity = f.has("intensity") ? nonNegative(f.text("intensity"), f.what("intensity")) : 1.0f;
            scaled(e.zenith, out.environmentIntensity, "environment");
            scaled(e.nadir, out.environmentIntensity, "environment");
        } else {
            fail("unknown environment '" + t[1] + "' (none, constant or gradient)");
        }
    } else if (k == "area_light") {
        const Fields f(t, 1, k, {{"center", 3}, {"radius", 1}, {"color", 3}, {"intensity", 1}});
        SphereLight l;
        // Unlike the shape keywords, area_light requires no field. The defaults are center
        // (0,0,5), radius 1 and white.
        l.center = f.vector("center", Vector3f(0.0f, 0.0f, 5.0f));
        l.radius = f.scalar("radius", 1.0f);
        if (!(l.radius > 0.0f)) fail("bad value for 'radius' of 'area_light' (positive)");
        const float intensity = f.has("intensity") ? nonNegative(f.text("intensity"), f.what("intensity")) : 1.0f;
        // Intensity is folded into the radiance here, whereas the environment keeps it separate
        // until buildScene.
        l.radiance = scaled(f.color("color", Color3f(1.0f)), intensity, k);
        out.areaLights.push_back(l);
    } else if (k == "directional_light") {
        const Fields f(t, 1, k, {{"direction", 3}, {"color", 3}, {"intensity", 1}});
        // require makes the default below unreachable; it only fills the parameter.
        f.require("direction");
        DirectionalLight l;
        const Vector3f d = f.vector("direction", Vector3f(0.0f, 0.0f, 1.0f));
        if (VUtils::simd::dot(d, d) == 0.0f) fail("'direction' of 'directional_light' is zero");
        l.towardsLight = VUtils::simd::normalize(d);
        const float intensity = f.has("intensity") ? nonNegative(f.text("intensity"), f.what("intensity")) : 1.0f;
        l.irradiance = scaled(f.color("color", Color3f(1.0f)), intensity, k);
        out.directionalLights.push_back(l);
    } else if (k == "resolution") {
        needCount(t, 3, "resolution WIDTH HEIGHT");
        out.options.width = integer(t[1], "the width", 1, 8192);
        out.options.height = integer(t[2], "the height", 1, 8192);
    } else if (k == "samples") {
        out.options.samplesPerPixel = integer(single("samples N"), "'samples'", 1, 65536);
    } else if (k == "seed") {
        // Limited to the non-negative int range because integer returns an int.
        out.options.seed = uint64_t(integer(single("seed N"), "'seed'", 0, 2147483647));
    } else if (k == "threads") {
        const int n = integer(single("threads N"), "'threads' (0: every core)", 0, 1024);
        // 0 asks for every core, with at least one when the core count is unknown.
        out.options.threads = n > 0 ? n : int(std::max(1u, std::thread::hardware_concurrency()));
    } else if (k == "lighting") {
        const std::string v = single("lighting mis|light|bsdf");
        if (v == "mis") out.options.lighting = LightingMode::Mis;
        else if (v == "light") out.options.lighting = LightingMode::LightSamplingOnly;
        else if (v == "bsdf") out.options.lighting = LightingMode::BsdfSamplingOnly;
        else fail("bad value '" + v + "' for 'lighting' (mis, light or bsdf)");
    } else if (k == "max_depth") {
        out.options.maxDepth = integer(single("max_depth N"), "'max_depth'", 1, 64);
    } else if (k == "reflections") {
        out.options.settings.reflectionsOn = onOff(single("reflections on|off"), "'reflections'") ? 1 : 0;
    } else if (k == "reflect_depth") {
        out.options.settings.maxReflectDepth = integer(single("reflect_depth N"), "'reflect_depth'", 0, 64);
    } else if (k == "refract_depth") {
        out.options.settings.maxRefractDepth = integer(single("refract_depth N"), "'refract_depth'", 0, 64);
    } else if (k == "gi_depth") {
        out.options.settings.maxGIDepth = integer(single("gi_depth N"), "'gi_depth'", 0, 64);
    } else if (k == "depth_cap") {
        const int cap = integer(single("depth_cap N"), "'depth_cap' (0: off)", 0, 64);
        // 0 both turns the cap off and stores 0 as the cap.
        out.options.settings.depthCapOn = cap > 0 ? 1 : 0;
        out.options.settings.depthCap = cap;
    } else if (k == "exposure") {
        out.exposure = number(single("exposure STOPS"), "'exposure'");
    } else if (k == "element") {
        out.options.elements.push_back(integer(single("element ALIAS"), "'element'", 0, 100000));
    } else if (k == "light_groups") {
        out.options.lightGroups = onOff(single("light_groups on|off"), "'light_groups'");
    } else if (k == "output") {
        out.output = single("output FILE.png");
        // single guarantees one token, but a quoted "" gives an empty one, which is caught here.
        if (out.output.empty()) fail("'output' needs a file name");
    } else if (k == "exr") {
        out.writeExr = onOff(single("exr on|off"), "'exr'");
    } else {
        fail("unknown keyword '" + k + "'");
    }
}

std::string where(const std::string& path, int line) {
    // A line of 0 or less marks a statement from the command line rather than from a file.
    if (line <= 0) return "command line: ";
    return (path.empty() ? std::string("scene") : path) + ":" + std::to_string(line) + ": ";
}

// Reads statements from `nextLine` (which answers false after the last line, and may throw a
// LineError for the line it could not read) until one fails.
template <class NextLine>
bool parseLines(NextLine nextLine, const std::string& path, SceneDescription& out, std::string& error) {
    out.path = path;
    std::string line;
    // Blank and comment-only lines are counted too, so the numbers in messages match the file.
    for (int number = 1;; ++number) {
        try {
            // nextLine runs inside the try, so the LineError from lineTooLong also gets the line
            // number.
            if (!nextLine(line)) return true;
            const std::vector<std::string> tokens = tokenize(line);
            if (!tokens.empty()) readStatement(tokens, number, out);
        } catch (const LineError& e) {
            error = where(path, number) + e.reason;
            return false;
        }
    }
}

[[noreturn]] void lineTooLong() {
    fail("the line is longer than " + std::to_string(kMaxSceneLineBytes) + " bytes");
}

// Lines of a file read in blocks through a descriptor; a line is never held beyond the bound.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // False at the end of the file or on a read error (readError() then says which).
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                // At end of input a final line without a newline is still returned, and an empty
                // remainder ends input. A file ending in "\n" therefore yields no extra empty
                // line.
                if (end_) return !line.empty();
                // A read error also answers false, which looks like the end of input.
                // readSceneFile tells the two apart through readError().
                if (!fill()) return false;
                continue;
            }
            const char* start = buffer_ + at_;
            const char* newline = static_cast<const char*>(std::memchr(start, '\n', size_ - at_));
            const size_t n = newline ? size_t(newline - start) : size_ - at_;
            // Checked before appending, so a line never grows past kMaxSceneLineBytes, even when
            // it spans several blocks.
            if (line.size() + n > kMaxSceneLineBytes) lineTooLong();
            line.append(start, n);
            at_ += n;
            if (newline) {
                ++at_;
                return true;
            }
        }
    }
    int readError() const { return readError_; }

private:
    bool fill() {
        // Reset first, so a failed read leaves an empty buffer.
        at_ = size_ = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            // Reads interrupted by a signal are retried.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                readError_ = errno;
                return false;
            }
            size_ = size_t(n);
            // A zero-byte read marks the end. The emptied buffer then makes next() take the end_
            // branch.
            end_ = n == 0;
            return true;
        }
    }

    int fd_;
    // This 64 KiB buffer lives inside the object, which readSceneFile allocates with make_unique
    // rather than on the stack.
    char buffer_[65536];
    size_t at_ = 0, size_ = 0;
    bool end_ = false;
    int readError_ = 0;
};

} // namespace

bool parseSceneText(const std::string& text, const std::string& path, SceneDescription& out, std::string& error) {
    size_t at = 0;
    auto nextLine = [&](std::string& line) {
        if (at >= text.size()) return false;
        // Lines are split at '\n' only; a trailing '\r' is later dropped by tokenize as
        // whitespace.
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Uses the same bound as the file reader.
        if (end - at > kMaxSceneLineBytes) lineTooLong();
        line.assign(text, at, end - at);
        // at can step one past the end when the text has no final newline; the at >= size test
        // then ends input.
        at = end + 1;
        return true;
    };
    return parseLines(nextLine, path, out, error);
}

// Line by line from the file: the scene text is never held whole, and a line only up to the
// bound, so reading a scene needs little more memory than the description it fills. The file is
// opened without waiting: a FIFO, a directory or a device is refused at once.
bool readSceneFile(const std::string& path, SceneDescription& out, std::string& error) {
    std::string reason;
    const int fd = openRegularFile(path, reason);
    if (fd < 0) {
        error = "cannot open scene file '" + path + "': " + reason;
        return false;
    }
    auto reader = std::make_unique<LineReader>(fd);
    const bool parsed = parseLines([&](std::string& line) { return reader->next(line); }, path, out, error);
    ::close(fd);
    if (!parsed) return false;
    // The descriptor has already been closed. Because a read error looks like end of input to the
    // parser, a successful parse is checked against it here.
    if (reader->readError() != 0) {
        error = "cannot read scene file '" + path + "': " + std::strerror(reader->readError());
        return false;
    }
    return true;
}

bool loadLibraries(const SceneDescription& desc, PluginManager& plugins, std::string& error) {
    for (const SceneDescription::Library& library : desc.libraries) {
        std::string why;
        if (!plugins.loadLibrary(library.path, why)) {
            // Libraries with no file line came from a --library option, hence the different
            // prefix.
            error = (library.line > 0 ? where(desc.path, library.line) : std::string("--library: ")) + why;
            return false;
        }
    }
    return true;
}

bool buildScene(const SceneDescription& desc, PluginManager& plugins, BuiltScene& out, std::string& error,
                bool skipLibraries, const SuppliedMaterials& supplied) {
    auto failAt = [&](int line, const std::string& reason) {
        error = where(desc.path, line) + reason;
        return false;
    };
    // skipLibraries lets a caller that has already loaded desc's libraries skip loading them
    // again.
    if (!skipLibraries && !loadLibraries(desc, plugins, error)) return false;

    // Lambert names must be unique and must not clash with supplied materials. Plug-in names are
    // then checked against both sets.
    std::set<std::string> lambertNames;
    for (const auto& l : desc.lamberts)
        if (!lambertNames.insert(l.name).second || supplied.count(l.name))
            return failAt(l.line, "the name '" + l.name + "' is taken");
    for (const auto& p : desc.plugins) {
        if (lambertNames.count(p.name) || supplied.count(p.name))
            return failAt(p.line, "the name '" + p.name + "' is taken");
        // The type is checked first so an unknown type gets its own message before createPlugin is
        // tried.
        if (!plugins.findType(p.type)) return failAt(p.line, "unknown plug-in type '" + p.type + "'");
        std::string why;
        if (!plugins.createPlugin(p.type, why, p.name)) return failAt(p.line, why);
    }
    // Every plug-in exists before any parameter is set, so references may point forward.
    for (const auto& p : desc.params) {
        PluginInstance* target = plugins.findInstance(p.plugin);
        if (!target) return failAt(p.line, "no plug-in named '" + p.plugin + "'");
        std::string why;
        if (!plugins.setParameter(*target, p.name, p.value, why)) return failAt(p.line, why);
    }

    Scene& s = out.scene;
    std::map<std::string, int> materialIndex;
    for (const auto& l : desc.lamberts) {
        out.hostMaterials.push_back(std::make_unique<HostLambertMaterial>(l.albedo));
        // Lamberts are registered first, so their material indices run from 0 in declaration
        // order, whether or not any object uses them.
        materialIndex[l.name] = s.addMaterial(out.hostMaterials.back().get());
    }
    // Resolves an object's material index in this order: a texture wraps a new material every
    // time; otherwise a name already indexed, then a supplied material, then a plug-in's BSDF.
    // Supplied and plug-in materials are added on first use and cached in materialIndex, so
    // objects sharing a name share one index.
    auto materialFor = [&](const SceneDescription::Object& o, int& index) {
        if (!o.texture.empty()) {
            const PluginInstance* p = plugins.findInstance(o.texture);
            if (!p) return failAt(o.line, "no plug-in named '" + o.texture + "'");
            VUtils::TextureInterface* texture = p->texture();
            if (!texture) return failAt(o.line, "plug-in '" + o.texture + "' (" + p->typeName + ") is not a texture");
            out.hostMaterials.push_back(std::make_unique<TextureSurfaceMaterial>(texture));
            index = s.addMaterial(out.hostMaterials.back().get());
            return true;
        }
        const auto known = materialIndex.find(o.material);
        if (known != materialIndex.end()) {
            index = known->second;
            return true;
        }
        const auto given = supplied.find(o.material);
        // A supplied entry holding a null pointer falls through to the plug-in lookup.
        if (given != supplied.end() && given->second) {
            index = materialIndex[o.material] = s.addMaterial(given->second);
            return true;
        }
        const PluginInstance* p = plugins.findInstance(o.material);
        if (!p) return failAt(o.line, "no material or plug-in named '" + o.material + "'");
        VUtils::BSDFInterface* bsdf = p->bsdf();
        if (!bsdf) return failAt(o.line, "plug-in '" + o.material + "' (" + p->typeName + ") is not a material");
        index = materialIndex[o.material] = s.addMaterial(bsdf);
        return true;
    };
    for (const auto& o : desc.objects) {
        int m = -1;
        if (!materialFor(o, m)) return false;
        if (o.kind == ShapeKind::Sphere) s.addSphere(o.center, o.radius, m);
        else if (o.kind == ShapeKind::Plane) s.addPlane(o.center, o.normal, m);
        else s.addPatch(o.center, o.halfU, o.halfV, m);
    }
    for (const auto& l : desc.areaLights) s.addSphereLight(l.center, l.radius, l.radiance);
    for (const auto& l : desc.directionalLights) s.addDirectionalLight(l.towardsLight, l.irradiance);
    // The environment is copied whole, then the intensity is applied to both colours; parsing
    // already checked that these products are finite.
    s.environment = desc.environment;
    s.environment.zenith = s.environment.zenith * desc.environmentIntensity;
    s.environment.nadir = s.environment.nadir * desc.environmentIntensity;
    s.camera = desc.camera;

    // Hooks from plug-in instances come first, in instances() order, followed by every host
    // material.
    for (const auto& p : plugins.instances())
        if (VUtils::VRayPluginInterface* h = p->hooks()) out.hooks.push_back(h);
    for (const auto& m : out.hostMaterials) out.hooks.push_back(m.get());
    return true;
}

} // namespace vrayhost
