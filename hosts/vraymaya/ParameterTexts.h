// The two text parameters of both plug-ins (file name and colour space) copied into the
// record's key, and the report of a text that cannot be read.
#pragma once

#include <materialdata/MaterialKey.h>
#include <vray/charstring.h>
#include <vray/log.h>

#include <stdexcept>

// A parameter whose text is not valid UTF-8.
class BadParameterText : public std::range_error {
public:
    explicit BadParameterText(const char* parameter);
    const char* parameter() const { return parameter_; }

private:
    const char* parameter_;
};

// The key's path from `filename` (UTF-8) and its colour space from `colorSpace` (UTF-8, then
// Latin-1, stored through MaterialKey::setColorSpace). Unset texts count as empty. Throws
// BadParameterText and leaves the key unchanged when either text is not valid UTF-8.
void setKeyFromTexts(MaterialKey& key, const VUtils::CharString& filename, const VUtils::CharString& colorSpace);

// One error line naming the parameter; `what` says what goes without it ("material", "texture").
void logBadParameterText(VUtils::LogSink* log, const BadParameterText& bad, const char* what);
