/*
 * Draws a surface shading override off screen and writes the picture as a PNG. The override names
 * a shade fragment whose XML is parsed into parameters, outputs and implementations. prepareShader
 * declares each non-varying parameter under a resolved name and lets the override fill the values.
 * stitchFragmentShader wraps the fragment's GLSL in a main that calls its function with those
 * uniforms and the host's varyings. drawPreview renders a plane or sphere into a float framebuffer
 * of an OSMesa 3.3 core context, and writePng turns the float image into 8-bit RGBA.
 */
#include <mayahost/Preview.h>

#include <maya/MShaderManager.h>
#include <maya/MStateManager.h>
#include <maya/MViewport2Renderer.h>

// The macro must come before the GL headers so that glext.h declares the 3.x entry points, such as
// glGenFramebuffers, as prototypes that can be called directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <png.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <sstream>

// Mesa's offscreen library keeps the state of every buffer it was made current with until the
// process ends; that is not ours to free. Read by LeakSanitizer in the programs that draw.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace mayahost {

// ---------------------------------------------------------------- fragment

const FragmentImplementation* ShadeFragment::implementation(const std::string& language) const {
    // Returns the first implementation whose language matches exactly, or null when there is none.
    for (const auto& i : implementations) {
        if (i.language == language) return &i;
    }
    return nullptr;
}

// The caller's fragment is reset only after the root element is found, so a parse error leaves it
// untouched. Each property's element name becomes its type: <float3 name="color"/> gives type
// "float3". Outputs keep only their type and name.
bool parseShadeFragment(const std::string& xml, ShadeFragment& fragment, std::string& error) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
    if (!parsed) {
        error = std::string("fragment XML: ") + parsed.description();
        return false;
    }
    const pugi::xml_node root = document.child("fragment");
    if (!root) {
        error = "fragment XML: no <fragment> element";
        return false;
    }
    fragment = ShadeFragment();
    fragment.name = root.attribute("name").as_string();
    for (const pugi::xml_node p : root.child("properties").children()) {
        fragment.properties.push_back({p.name(), p.attribute("name").as_string(), p.attribute("semantic").as_string(),
                                       p.attribute("flags").as_string()});
    }
    for (const pugi::xml_node p : root.child("outputs").children()) {
        fragment.outputs.push_back({p.name(), p.attribute("name").as_string(), "", ""});
    }
    // Implementations are read from <implementation> elements nested inside the outer
    // <implementation> element.
    for (const pugi::xml_node i : root.child("implementation").children("implementation")) {
        fragment.implementations.push_back({i.attribute("render").as_string(), i.attribute("language").as_string(),
                                            i.attribute("lang_version").as_string(),
                                            i.child("function_name").attribute("val").as_string(),
                                            i.child("source").text().as_string()});
    }
    return true;
}

namespace {

// A parameter is varying when its flags text contains "varyingInputParam" anywhere.
bool isVarying(const FragmentParameter& p) { return p.flags.find("varyingInputParam") != std::string::npos; }

// texture2 has no GLSL type here because the sampler uniform stands for it. Unknown types give
// null, which the caller reports.
const char* glslType(const std::string& type) {
    if (type == "float") return "float";
    if (type == "float2") return "vec2";
    if (type == "float3") return "vec3";
    if (type == "float4") return "vec4";
    if (type == "sampler") return "sampler2D";
    return nullptr;
}

// What the renderer feeds a varying input of the given semantic.
const char* varyingSource(const std::string& semantic) {
    // Only these four semantics are fed. Any other varying semantic makes stitching fail.
    if (semantic == "Nw") return "normalize(vNormal)";
    if (semantic == "Lw") return "normalize(hostLightDirection)";
    if (semantic == "diffuseI") return "hostLightIntensity";
    if (semantic == "mayaUvCoordSemantic") return "vUv";
    return nullptr;
}

// A parameter with no resolved name keeps its fragment name.
std::string resolvedName(const std::map<std::string, std::string>& names, const std::string& parameter) {
    auto found = names.find(parameter);
    return found == names.end() ? parameter : found->second;
}

} // namespace

// Each property becomes an argument in property order. Example: fragment F with color (float3), a
// varying Nw, tex (texture2) and samp (sampler), with function f, declares uniform vec3 F_color
// and uniform sampler2D F_samp. Its main then calls f(F_color, normalize(vNormal), F_samp).
bool stitchFragmentShader(const ShadeFragment& fragment, const std::map<std::string, std::string>& resolvedNames,
                          std::string& source, std::string& error) {
    const FragmentImplementation* glsl = fragment.implementation("GLSL");
    if (glsl == nullptr) {
        error = "fragment " + fragment.name + " has no GLSL implementation";
        return false;
    }
    // main wraps the call in vec4(..., 1.0), so the first output must be a float3.
    if (fragment.outputs.empty() || fragment.outputs[0].type != "float3") {
        error = "fragment " + fragment.name + " has no float3 output";
        return false;
    }
    std::ostringstream s;
    s << "#version 330 core\n"
         "in vec3 vNormal;\n"
         "in vec2 vUv;\n"
         "uniform vec3 hostLightDirection;\n"
         "uniform vec3 hostLightIntensity;\n"
         "out vec4 hostColor;\n";
    std::ostringstream call;
    call << glsl->functionName << "(";
    bool first = true;
    for (const FragmentParameter& p : fragment.properties) {
        std::string argument;
        if (isVarying(p)) {
            const char* from = varyingSource(p.semantic);
            if (from == nullptr) {
                error = "no varying input for semantic '" + p.semantic + "'";
                return false;
            }
            argument = from;
        } else if (p.type == "texture2") {
            continue;  // GLSL: the sampler stands for its texture
        } else {
            const char* type = glslType(p.type);
            if (type == nullptr) {
                error = "unsupported parameter type '" + p.type + "'";
                return false;
            }
            argument = resolvedName(resolvedNames, p.name);
            s << "uniform " << type << " " << argument << ";\n";
        }
        call << (first ? "" : ", ") << argument;
        first = false;
    }
    call << ")";
    s << glsl->source << "\n"
      << "void main()\n{\n    hostColor = vec4(" << call.str() << ", 1.0);\n}\n";
    source = s.str();
    return true;
}

// ---------------------------------------------------------------- drawing

namespace {

// The projection is orthographic with w = 1. hostScale scales only x and y, and depth is -0.5·z,
// so a point facing the camera (z = 1) gets depth -0.5 and wins over the back (0.5) under the
// default depth test.
const char* const kVertexShader = R"GLSL(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform float hostScale;
out vec3 vNormal;
out vec2 vUv;
void main()
{
    vNormal = normal;
    vUv = uv;
    gl_Position = vec4(hostScale * position.xy, -0.5 * position.z, 1.0);
}
)GLSL";

// The field order matches attribute locations 0, 1 and 2 in the vertex shader and the offsetof
// calls at the draw.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Two triangles cover all of clip space, with uv running from 0 to 1 across it.
std::vector<Vertex> planeTriangles() {
    const Vertex corners[4] = {{{-1, -1, 0}, {0, 0, 1}, {0, 0}},
                               {{1, -1, 0}, {0, 0, 1}, {1, 0}},
                               {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                               {{-1, 1, 0}, {0, 0, 1}, {0, 1}}};
    return {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
}

// A unit sphere, y up, u around (0 facing the camera), v from the bottom pole up.
std::vector<Vertex> sphereTriangles() {
    // 48 rings by 96 segments, at six vertices per quad, gives 27648 vertices. Segment 96 repeats
    // phi = 2π with u = 1, so the last column does not wrap u back to 0. On the unit sphere, each
    // normal equals its position.
    const int rings = 48;
    const int segments = 96;
    const double pi = 3.14159265358979323846;
    auto at = [&](int ring, int segment) {
        const double theta = pi * ring / rings;
        const double phi = 2.0 * pi * segment / segments;
        const float x = static_cast<float>(std::sin(theta) * std::sin(phi));
        const float y = static_cast<float>(std::cos(theta));
        const float z = static_cast<float>(std::sin(theta) * std::cos(phi));
        return Vertex{{x, y, z}, {x, y, z}, {static_cast<float>(segment) / segments, 1.0f - static_cast<float>(ring) / rings}};
    };
    std::vector<Vertex> v;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const Vertex a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            v.insert(v.end(), {a, b, c, a, c, d});
        }
    }
    return v;
}

// Lets a unique_ptr destroy the context on every return from drawPreview.
struct ContextDeleter {
    void operator()(osmesa_context* c) const { OSMesaDestroyContext(c); }
};

// Returns 0 on failure, with the info log, truncated to 4095 characters, placed in `error`.
GLuint compile(GLenum kind, const std::string& source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {0};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLint glFilter(MHWRender::MSamplerState::TextureFilter filter) {
    // One mip level is uploaded, so every filter but point is plain bilinear.
    return filter == MHWRender::MSamplerState::kMinMagMipPoint ? GL_NEAREST : GL_LINEAR;
}

// Any address mode not listed here falls back to repeat.
GLint glAddress(MHWRender::MSamplerState::TextureAddress address) {
    switch (address) {
    case MHWRender::MSamplerState::kTexMirror: return GL_MIRRORED_REPEAT;
    case MHWRender::MSamplerState::kTexClamp: return GL_CLAMP_TO_EDGE;
    case MHWRender::MSamplerState::kTexBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// `shader` holds the values the override sets. `resolved` is also what stitching uses for uniform
// names, so both sides name each parameter the same way.
struct ShaderInputs {
    MHWRender::MShaderInstance shader;
    std::map<std::string, std::string> resolved;  // fragment parameter -> shader parameter
};

// The renderer's half of the parameter protocol: declare the shader's parameters under
// resolved names, let the override map and set them.
bool prepareShader(MHWRender::MPxSurfaceShadingNodeOverride& o, const ShadeFragment& fragment, ShaderInputs& in,
                   std::string& error) {
    // Each non-varying parameter is declared as fragmentName_parameterName, for example color in
    // fragment F becomes F_color. Mappings whose parameter name matches are pointed at that name,
    // and mappings for unknown parameters are left as they are. The override is then refreshed and
    // asked to set values through the mappings.
    MHWRender::MAttributeParameterMappingList mappings;
    o.addParameterMappings(mappings);
    for (const FragmentParameter& p : fragment.properties) {
        if (isVarying(p)) continue;
        const std::string resolved = fragment.name + "_" + p.name;
        in.resolved[p.name] = resolved;
        using T = MHWRender::MShaderInstance;
        const T::ParameterType type = p.type == "float" ? T::kFloat
            : p.type == "float2"                        ? T::kFloat2
            : p.type == "float3"                        ? T::kFloat3
            : p.type == "texture2"                      ? T::kTexture2
            : p.type == "sampler"                       ? T::kSampler
                                                        : T::kInvalid;
        // Any one unsupported type fails the whole preparation.
        if (type == T::kInvalid) {
            error = "unsupported parameter type '" + p.type + "'";
            return false;
        }
        in.shader.declareParameter(resolved, type);
    }
    for (unsigned int i = 0; i < mappings.length(); ++i) {
        MHWRender::MAttributeParameterMapping* m = mappings.getMapping(i);
        auto found = in.resolved.find(m->parameterName().str());
        if (found != in.resolved.end()) m->setResolvedParameterName(found->second);
    }
    o.refreshFromNode();
    o.applyShaderParameters(in.shader, mappings);
    return true;
}

} // namespace

PreviewResult drawPreview(MHWRender::MPxSurfaceShadingNodeOverride& shadingOverride, const PreviewSettings& settings) {
    PreviewResult result;
    const std::string fragmentName = shadingOverride.shadeFragmentName().str();
    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer();
    MHWRender::MFragmentManager* fragments = renderer ? renderer->getFragmentManager() : nullptr;
    const std::string* xml = fragments ? fragments->fragmentText(fragmentName) : nullptr;
    // The fragment must have a name, and its XML must be registered with the renderer's fragment
    // manager.
    if (fragmentName.empty() || xml == nullptr) {
        result.error = "the override names no registered fragment";
        return result;
    }
    ShadeFragment fragment;
    ShaderInputs inputs;
    // Each step runs only if the previous one succeeded. result.fragmentShader keeps the stitched
    // source even if compiling it fails later.
    if (!parseShadeFragment(*xml, fragment, result.error) || !prepareShader(shadingOverride, fragment, inputs, result.error)
        || !stitchFragmentShader(fragment, inputs.resolved, result.fragmentShader, result.error)) {
        return result;
    }

    const int size = settings.size;
    // RGBA with a 24-bit depth buffer in a 3.3 core profile. The list ends with 0.
    const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_PROFILE, OSMESA_CORE_PROFILE,
                              OSMESA_CONTEXT_MAJOR_VERSION, 3, OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
    std::unique_ptr<osmesa_context, ContextDeleter> context(OSMesaCreateContextAttribs(attributes, nullptr));
    // The window buffer only backs the context's default buffer, size·size·4 bytes (262144 for
    // size 256). Drawing goes to the framebuffer made below.
    std::vector<unsigned char> window(static_cast<std::size_t>(size) * size * 4);
    if (!context || !OSMesaMakeCurrent(context.get(), window.data(), GL_UNSIGNED_BYTE, size, size)) {
        result.error = "no OpenGL 3.3 core context from OSMesa";
        return result;
    }

    // A float target, so that tests read the shaded values unquantised.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        result.error = "float framebuffer incomplete";
        return result;
    }

    const GLuint vertexShader = compile(GL_VERTEX_SHADER, kVertexShader, result.error);
    // The fragment shader is compiled only if the vertex shader compiled, so `error` holds the
    // first failing log.
    const GLuint pixelShader = vertexShader ? compile(GL_FRAGMENT_SHADER, result.fragmentShader, result.error) : 0;
    if (pixelShader == 0) return result;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[4096] = {0};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        result.error = std::string("link: ") + log;
        return result;
    }
    glUseProgram(program);
    // The plane fills the view, while the sphere is drawn at 0.9 to leave a margin around it.
    glUniform1f(glGetUniformLocation(program, "hostScale"), settings.shape == PreviewShape::Plane ? 1.0f : 0.9f);
    glUniform3fv(glGetUniformLocation(program, "hostLightDirection"), 1, settings.lightDirection.data());
    glUniform3fv(glGetUniformLocation(program, "hostLightIntensity"), 1, settings.lightIntensity.data());

    // Parameters as the override set them.
    MHWRender::MTexture* texture = nullptr;
    const MHWRender::MSamplerStateDesc* sampler = nullptr;
    std::string samplerUniform;
    for (const FragmentParameter& p : fragment.properties) {
        if (isVarying(p)) continue;
        // prepareShader entered every non-varying property into `resolved`, so this lookup finds
        // the name it declared.
        const std::string& name = inputs.resolved[p.name];
        const MHWRender::MShaderInstance::Value* v = inputs.shader.parameter(name);
        // Location is -1 when the compiler dropped an unused uniform. Those values are skipped by
        // the location checks below.
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (p.type == "texture2") {
            texture = v->texture;
        } else if (p.type == "sampler") {
            sampler = v->sampler ? MHWRender::MStateManager::describe(v->sampler) : nullptr;
            samplerUniform = name;
        } else if (location >= 0 && p.type == "float") {
            glUniform1f(location, v->values[0]);
        } else if (location >= 0 && p.type == "float2") {
            glUniform2f(location, v->values[0], v->values[1]);
        } else if (location >= 0 && p.type == "float3") {
            glUniform3f(location, v->values[0], v->values[1], v->values[2]);
        }
    }
    // Preview needs exactly the texture and sampler pair. Without either one, the fragment cannot
    // be drawn.
    if (texture == nullptr || sampler == nullptr) {
        result.error = "the override assigned no texture or no sampler";
        return result;
    }
    MHWRender::MTextureDescription d;
    texture->textureDescription(d);
    GLuint glTexture = 0;
    glGenTextures(1, &glTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length is counted in pixels, so padded rows are skipped: fBytesPerRow 1040 for width 256
    // gives 260, which passes over 16 padding bytes per row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(d.fBytesPerRow / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(d.fWidth), static_cast<GLsizei>(d.fHeight), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, texture->bytes().data());
    // Only level 0 is uploaded, so capping the level at 0 keeps the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(sampler->filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(sampler->filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glAddress(sampler->addressU));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glAddress(sampler->addressV));
    // The sampler uniform points at unit 0, where the texture was just bound.
    glUniform1i(glGetUniformLocation(program, samplerUniform.c_str()), 0);

    const std::vector<Vertex> vertices = settings.shape == PreviewShape::Plane ? planeTriangles() : sphereTriangles();
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);

    glViewport(0, 0, size, size);
    glEnable(GL_DEPTH_TEST);
    // The background is cleared to alpha 0, which writePng writes as fully transparent.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    glFinish();

    // GL returns rows bottom-up. The loop flips them so that image row 0 is the top: with size 4,
    // row 0 copies GL row 3.
    std::vector<float> bottomUp(static_cast<std::size_t>(size) * size * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, bottomUp.data());
    result.image.width = size;
    result.image.height = size;
    result.image.rgba.resize(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(size) * 4;
    for (int y = 0; y < size; ++y) {
        std::copy_n(&bottomUp[(size - 1 - y) * row], row, &result.image.rgba[y * row]);
    }
    // The error flag is read before the deletes, so only errors from setup and drawing are
    // reported, one code at most.
    const GLenum glError = glGetError();
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &glTexture);
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(pixelShader);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &framebuffer);
    if (glError != GL_NO_ERROR) {
        result.error = "OpenGL error " + std::to_string(glError);
        return result;
    }
    result.ok = true;
    return result;
}

// ---------------------------------------------------------------- PNG

bool writePng(const std::string& path, const PreviewImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 4);  // before setjmp: nothing to unwind
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng longjmps back here when it fails during encoding, and this branch then frees its
    // structures and closes the file.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "PNG encoding failed for " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                // Alpha becomes 0 or 255 by coverage alone. Colours are clamped to [0, 1] and
                // rounded, so 0.5 becomes lround(127.5) = 128.
                const float v = c == 3 ? (p[3] > 0.0f ? 1.0f : 0.0f) : p[c];
                row[static_cast<std::size_t>(x) * 4 + c] =
                    static_cast<png_byte>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

} // namespace mayahost
