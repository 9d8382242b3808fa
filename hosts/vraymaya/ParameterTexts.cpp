/*
 * Turns the renderer's UTF-8 text parameters into key fields, mapping a decoding failure to a
 * BadParameterText that names the parameter.
 */
#include "ParameterTexts.h"

#include "Utf8Text.h"

#include <materialdata/TextConversion.h>

#include <string>

BadParameterText::BadParameterText(const char* parameter)
    : std::range_error(std::string("parameter '") + parameter + "' is not valid UTF-8"), parameter_(parameter) {}

namespace {

std::wstring decodedParameter(const VUtils::CharString& text, const char* parameter) {
    try {
        return wideFromUtf8(text.ptr());
    } catch (const std::range_error&) {
        throw BadParameterText(parameter);
    }
}

} // namespace

void setKeyFromTexts(MaterialKey& key, const VUtils::CharString& filename, const VUtils::CharString& colorSpace) {
    std::wstring path = decodedParameter(filename, "filename");
    const std::wstring space = decodedParameter(colorSpace, "color_space");
    // Assigned only after both texts decoded, so a throw from either leaves the key untouched.
    key.path = std::move(path);
    key.setColorSpace(toLatin1(space));
}

void logBadParameterText(VUtils::LogSink* log, const BadParameterText& bad, const char* what) {
    if (log == nullptr) return;
    log->error("[Orv] Parameter '%s' is not valid UTF-8 text: the %s is not loaded", bad.parameter(), what);
}
