// Parameter descriptions of a plug-in type, parameter values handed in by the renderer, and the
// per-instance parameter list that writes values straight into fields bound as caches.
#pragma once

#include <vray/charstring.h>
#include <vray/ids.h>
#include <vray/pluginbase.h>

#include <memory>
#include <string>
#include <vector>

namespace VUtils {

class PluginDesc;
class VRayPluginHostInterface;
class VRayParameterList;

// The parameter kinds plug-ins declare.
enum class ParamType { String, Float, Bool, Int, Plugin };

const char* paramTypeName(ParamType type);

struct ParamDesc {
    std::string name;
    ParamType type = ParamType::Int;
    std::string defaultString;
    float defaultFloat = 0.0f;
    int defaultInt = 0;                 // Int and Bool
    InterfaceID pluginInterface = 0;    // Plugin: the interface the connected plug-in must offer
    int extra = -1;                     // passed through unchanged
    std::string description;
    bool hasUiGuides = false;
    std::string uiGuides;
};

// Description of one plug-in type's parameters, in declaration order.
// Every add throws std::invalid_argument for an empty or duplicate name.
class VRayParameterListDesc {
public:
    VRayParameterListDesc();
    ~VRayParameterListDesc();
    VRayParameterListDesc(const VRayParameterListDesc&) = delete;
    VRayParameterListDesc& operator=(const VRayParameterListDesc&) = delete;

    void addParamString(const char* name, const char* defaultValue, int extra, const char* description,
                        const char* uiGuides = nullptr);
    void addParamFloat(const char* name, float defaultValue, int extra, const char* description,
                       const char* uiGuides = nullptr);
    void addParamBool(const char* name, bool defaultValue, int extra, const char* description,
                      const char* uiGuides = nullptr);
    void addParamInt(const char* name, int defaultValue, int extra, const char* description,
                     const char* uiGuides = nullptr);
    void addParamPlugin(const char* name, InterfaceID requiredInterface, int extra, const char* description,
                        const char* uiGuides = nullptr);

    int count() const { return int(params_.size()); }
    const ParamDesc& param(int index) const { return params_.at(size_t(index)); }
    // Null when no parameter has that name.
    const ParamDesc* find(const char* name) const;
    int indexOf(const char* name) const;

    // A fresh list holding the defaults; the caller owns it.
    VRayParameterList* newParameterList() const;
    // Makes the descriptions known to the host under the given plug-in descriptor.
    void registerParameters(VRayPluginHostInterface* host, PluginDesc* desc) const;

private:
    void add(ParamDesc&& desc);
    std::vector<ParamDesc> params_;
};

// Failure injection for tests of plug-in libraries: from now on every addition of a parameter of
// this name throws std::runtime_error, as a failed allocation would, also during a library's
// static initialisation. Null or "" ends it. Process-wide.
void setParamAdditionFailure(const char* name);

// A parameter value as the renderer hands it to a plug-in. The first five operations are the
// interface identity; `update` follows them: a plug-in calls it before it reads the value, so an
// animated value is brought to the current frame.
class VRayPluginParameter : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return EXT_PLUGIN_PARAMETER; }
    const char* interfaceName() const override { return "EXT_PLUGIN_PARAMETER"; }
    virtual void update() = 0;
    virtual const char* name() const = 0;
    virtual ParamType type() const = 0;
    virtual int getInt() const = 0;
    virtual float getFloat() const = 0;
    virtual bool getBool() const = 0;
    // Null for an unset string.
    virtual const char* getString() const = 0;
    virtual PluginBase* getPlugin() const = 0;
};

// Concrete value used by the render host and by parameter lists.
class DefaultParameter : public VRayPluginParameter {
public:
    DefaultParameter(const char* name, ParamType type);
    static DefaultParameter fromDesc(const ParamDesc& desc);

    void update() override { ++updates_; }
    const char* name() const override { return name_.c_str(); }
    ParamType type() const override { return type_; }
    int getInt() const override { return intValue_; }
    float getFloat() const override { return floatValue_; }
    bool getBool() const override { return intValue_ != 0; }
    const char* getString() const override { return stringValue_.ptr(); }
    PluginBase* getPlugin() const override { return pluginValue_; }

    void setInt(int v) { intValue_ = v; }
    void setBool(bool v) { intValue_ = v ? 1 : 0; }
    void setFloat(float v) { floatValue_ = v; }
    void setString(const char* v) { stringValue_.set(v); }
    void setPlugin(PluginBase* v) { pluginValue_ = v; }
    // Parses text by the parameter's kind (true/false/1/0 for bools); false on bad text.
    bool setFromText(const std::string& text);
    int updateCount() const { return updates_; }

private:
    std::string name_;
    ParamType type_;
    int intValue_ = 0;
    float floatValue_ = 0.0f;
    CharString stringValue_;
    PluginBase* pluginValue_ = nullptr;
    int updates_ = 0;
};

// Per-instance parameter values; fields bound with setParamCache receive every value set.
class VRayParameterList {
public:
    explicit VRayParameterList(const VRayParameterListDesc* desc);
    ~VRayParameterList();
    VRayParameterList(const VRayParameterList&) = delete;
    VRayParameterList& operator=(const VRayParameterList&) = delete;

    // Binding writes the current value (the default until one is set) into the field at once.
    // Answers false for an unknown name or a cache of the wrong kind (bools bind to int).
    bool setParamCache(const char* name, int* cache);
    bool setParamCache(const char* name, float* cache);
    bool setParamCache(const char* name, CharString* cache, int extra = 0);
    bool setParamCache(const char* name, PluginBase** cache);

    // Stores the value and writes it into the bound cache. 1 when accepted; 0 for a null
    // parameter, an unknown name, or a value of another kind.
    int setParameter(VRayPluginParameter* param);
    // The current value; null for an unknown name.
    VRayPluginParameter* getParam(const char* name);

    const VRayParameterListDesc* desc() const { return desc_; }

private:
    struct Slot;
    Slot* slotFor(const char* name);
    void writeCache(Slot& slot);

    const VRayParameterListDesc* desc_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace VUtils
