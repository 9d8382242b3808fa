// Result of an API call. The codes are the API's; a status converts to true on success.
#pragma once

class MString;

class MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kLicenseFailure = 4,
        kUnknownParameter = 5,
        kNotImplemented = 6,
        kNotFound = 7,
        kEndOfFile = 8,
    };

    MStatus() = default;
    MStatus(MStatusCode code) : code_(code) {}  // NOLINT: implicit, as the API's

    MStatusCode statusCode() const { return code_; }
    bool error() const { return code_ != kSuccess; }
    explicit operator bool() const { return code_ == kSuccess; }
    bool operator==(const MStatus& other) const { return code_ == other.code_; }
    bool operator!=(const MStatus& other) const { return code_ != other.code_; }
    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(MStatusCode code) const { return code_ != code; }

    // Writes "text: (kCode): description" to the script editor (the stand-in's console).
    void perror(const MString& text) const;
    MString errorString() const;

private:
    MStatusCode code_ = kSuccess;
};
