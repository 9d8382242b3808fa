#pragma once

// Evaluation context; the stand-in evaluates in the normal context only.
class MDGContext {
public:
    MDGContext() = default;
    bool isNormal() const { return true; }
    static const MDGContext fsNormal;
};
