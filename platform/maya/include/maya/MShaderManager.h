#pragma once

#include <maya/MFloatVector.h>
#include <maya/MStateManager.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTextureManager.h>

#include <map>
#include <string>

namespace MHWRender {

// A built shader with named parameters. Setting a parameter it does not have fails with
// kInvalidParameter; setting one of another kind fails likewise.
class MShaderInstance {
public:
    enum ParameterType { kInvalid = 0, kFloat, kFloat2, kFloat3, kTexture2, kSampler };

    struct Value {
        ParameterType type = kInvalid;
        float values[3] = {0.0f, 0.0f, 0.0f};
        MTexture* texture = nullptr;
        const MSamplerState* sampler = nullptr;
        int setCount = 0;
    };

    MStatus setParameter(const MString& name, const MSamplerState& sampler);
    MStatus setParameter(const MString& name, MTextureAssignment& texture);
    MStatus setParameter(const MString& name, float value);
    MStatus setParameter(const MString& name, const MFloatVector& value);

    // The renderer's side.
    void declareParameter(const std::string& name, ParameterType type);
    const Value* parameter(const std::string& name) const;

private:
    Value* find(const MString& name, ParameterType type, MStatus& status);
    std::map<std::string, Value> parameters_;
};

} // namespace MHWRender
