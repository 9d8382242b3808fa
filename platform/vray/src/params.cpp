/*
 * Describes a plug-in's parameters and holds their values. VRayParameterListDesc collects
 * ParamDesc entries through the addParam methods, and each of them goes through add, which rejects
 * empty names, duplicate names and an injected failure. newParameterList then builds a
 * VRayParameterList with one Slot per description, in the same order. Each slot starts from its
 * description's defaults and takes new values from setParameter. Whenever a slot's value changes,
 * it is copied into every caller variable bound with setParamCache. DefaultParameter is the value
 * type a slot holds; it can also parse that value from text.
 */
#include <vray/params.h>
#include <vray/pluginhost.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace VUtils {

const char* paramTypeName(ParamType type) {
    switch (type) {
    case ParamType::String: return "string";
    case ParamType::Float: return "float";
    case ParamType::Bool: return "bool";
    case ParamType::Int: return "int";
    case ParamType::Plugin: return "plugin";
    }
    return "?";
}

// ---- VRayParameterListDesc ----

VRayParameterListDesc::VRayParameterListDesc() = default;
VRayParameterListDesc::~VRayParameterListDesc() = default;

namespace {
// Process-wide failure injection: setParamAdditionFailure stores a name and add throws when that
// name is added; an empty name means no failure is injected.
std::mutex failureMutex;
std::string failingParamName;

bool additionFails(const std::string& name) {
    std::lock_guard<std::mutex> lock(failureMutex);
    return !failingParamName.empty() && name == failingParamName;
}

// Null strings become empty ones; hasUiGuides keeps whether guides were passed at all, which an
// empty uiGuides string alone cannot tell.
ParamDesc makeDesc(const char* name, ParamType type, int extra, const char* description, const char* uiGuides) {
    ParamDesc d;
    d.name = name ? name : "";
    d.type = type;
    d.extra = extra;
    d.description = description ? description : "";
    d.hasUiGuides = uiGuides != nullptr;
    d.uiGuides = uiGuides ? uiGuides : "";
    return d;
}
} // namespace

// Checks run in this order: empty name, duplicate, injected failure. params_ is untouched when any
// of them throws. The duplicate check is a linear search, so adding n parameters costs O(n²)
// comparisons.
void VRayParameterListDesc::add(ParamDesc&& desc) {
    if (desc.name.empty()) throw std::invalid_argument("parameter without a name");
    if (find(desc.name.c_str())) throw std::invalid_argument("duplicate parameter '" + desc.name + "'");
    if (additionFails(desc.name)) throw std::runtime_error("injected failure adding parameter '" + desc.name + "'");
    params_.push_back(std::move(desc));
}

void setParamAdditionFailure(const char* name) {
    std::lock_guard<std::mutex> lock(failureMutex);
    failingParamName = name ? name : "";
}

void VRayParameterListDesc::addParamString(const char* name, const char* defaultValue, int extra,
                                           const char* description, const char* uiGuides) {
    ParamDesc d = makeDesc(name, ParamType::String, extra, description, uiGuides);
    d.defaultString = defaultValue ? defaultValue : "";
    add(std::move(d));
}

void VRayParameterListDesc::addParamFloat(const char* name, float defaultValue, int extra, const char* description,
                                          const char* uiGuides) {
    ParamDesc d = makeDesc(name, ParamType::Float, extra, description, uiGuides);
    d.defaultFloat = defaultValue;
    add(std::move(d));
}

void VRayParameterListDesc::addParamBool(const char* name, bool defaultValue, int extra, const char* description,
                                         const char* uiGuides) {
    ParamDesc d = makeDesc(name, ParamType::Bool, extra, description, uiGuides);
    // Bools are stored in defaultInt as 1 or 0, the same field ints use.
    d.defaultInt = defaultValue ? 1 : 0;
    add(std::move(d));
}

void VRayParameterListDesc::addParamInt(const char* name, int defaultValue, int extra, const char* description,
                                        const char* uiGuides) {
    ParamDesc d = makeDesc(name, ParamType::Int, extra, description, uiGuides);
    d.defaultInt = defaultValue;
    add(std::move(d));
}

void VRayParameterListDesc::addParamPlugin(const char* name, InterfaceID requiredInterface, int extra,
                                           const char* description, const char* uiGuides) {
    ParamDesc d = makeDesc(name, ParamType::Plugin, extra, description, uiGuides);
    d.pluginInterface = requiredInterface;
    add(std::move(d));
}

const ParamDesc* VRayParameterListDesc::find(const char* name) const {
    const int i = indexOf(name);
    return i < 0 ? nullptr : &params_[size_t(i)];
}

// Linear search that returns the first match; a null name gives -1. The index is also the slot
// index in every VRayParameterList built from this description.
int VRayParameterListDesc::indexOf(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].name == name) return int(i);
    return -1;
}

// The caller owns the returned list; the list keeps a pointer to this description, so the
// description must outlive it.
VRayParameterList* VRayParameterListDesc::newParameterList() const { return new VRayParameterList(this); }

void VRayParameterListDesc::registerParameters(VRayPluginHostInterface* host, PluginDesc* desc) const {
    // Without a host this does nothing.
    if (host) host->registerParameterList(desc, this);
}

// ---- DefaultParameter ----

DefaultParameter::DefaultParameter(const char* name, ParamType type) : name_(name ? name : ""), type_(type) {}

// Both numeric defaults are copied whatever the type; only the string default depends on the type
// being String.
DefaultParameter DefaultParameter::fromDesc(const ParamDesc& desc) {
    DefaultParameter p(desc.name.c_str(), desc.type);
    p.intValue_ = desc.defaultInt;
    p.floatValue_ = desc.defaultFloat;
    if (desc.type == ParamType::String) p.stringValue_.set(desc.defaultString.c_str());
    return p;
}

bool DefaultParameter::setFromText(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    switch (type_) {
    case ParamType::String:
        stringValue_.set(s);
        return true;
    case ParamType::Bool:
        // Exactly six case-sensitive spellings are accepted; "TRUE" or "yes" returns false and
        // leaves the value unchanged.
        if (text == "1" || text == "true" || text == "on") { intValue_ = 1; return true; }
        if (text == "0" || text == "false" || text == "off") { intValue_ = 0; return true; }
        return false;
    case ParamType::Int: {
        errno = 0;
        // Base 10. Rejected cases: empty text, trailing characters ("12abc" stops at 'a'),
        // overflow of long, and values outside the 32-bit int range ("3000000000" fails where long
        // is 64-bit). Leading whitespace is accepted by strtol.
        const long v = std::strtol(s, &end, 10);
        if (text.empty() || *end || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
        intValue_ = int(v);
        return true;
    }
    case ParamType::Float: {
        errno = 0;
        const float v = std::strtof(s, &end);
        // Text such as "inf" or "nan" parses but fails the isfinite test; "1e40" overflows and
        // sets ERANGE, and so can an underflow such as "1e-50".
        if (text.empty() || *end || errno == ERANGE || !std::isfinite(v)) return false;
        floatValue_ = v;
        return true;
    }
    case ParamType::Plugin:
        return false;   // plug-ins are connected by object, not by text
    }
    return false;
}

// ---- VRayParameterList ----

struct VRayParameterList::Slot {
    // The value starts from the description's defaults; each cache pointer stays null until
    // setParamCache binds a caller variable.
    explicit Slot(const ParamDesc& d) : value(DefaultParameter::fromDesc(d)) {}
    DefaultParameter value;
    int* intCache = nullptr;
    float* floatCache = nullptr;
    CharString* stringCache = nullptr;
    PluginBase** pluginCache = nullptr;
};

// Slots follow the description's order, so indexOf's result indexes slots_ directly. A null
// description gives a list with no slots.
VRayParameterList::VRayParameterList(const VRayParameterListDesc* desc) : desc_(desc) {
    if (!desc_) return;
    for (int i = 0; i < desc_->count(); ++i) slots_.push_back(std::make_unique<Slot>(desc_->param(i)));
}

VRayParameterList::~VRayParameterList() = default;

VRayParameterList::Slot* VRayParameterList::slotFor(const char* name) {
    const int i = desc_ ? desc_->indexOf(name) : -1;
    return i < 0 ? nullptr : slots_[size_t(i)].get();
}

// Copies the current value into every bound cache; a bound variable must stay valid as long as the
// list can write to it.
void VRayParameterList::writeCache(Slot& s) {
    if (s.intCache) *s.intCache = s.value.getInt();
    if (s.floatCache) *s.floatCache = s.value.getFloat();
    if (s.stringCache) s.stringCache->set(s.value.getString());
    if (s.pluginCache) *s.pluginCache = s.value.getPlugin();
}

bool VRayParameterList::setParamCache(const char* name, int* cache) {
    Slot* s = slotFor(name);
    // An int cache also accepts Bool parameters, which hold their value as an int.
    if (!s || !cache || (s->value.type() != ParamType::Int && s->value.type() != ParamType::Bool)) return false;
    s->intCache = cache;
    // Binding writes the current value at once, so the caller's variable is right before any
    // setParameter.
    writeCache(*s);
    return true;
}

bool VRayParameterList::setParamCache(const char* name, float* cache) {
    Slot* s = slotFor(name);
    if (!s || !cache || s->value.type() != ParamType::Float) return false;
    s->floatCache = cache;
    writeCache(*s);
    return true;
}

bool VRayParameterList::setParamCache(const char* name, CharString* cache, int) {
    Slot* s = slotFor(name);
    if (!s || !cache || s->value.type() != ParamType::String) return false;
    s->stringCache = cache;
    writeCache(*s);
    return true;
}

bool VRayParameterList::setParamCache(const char* name, PluginBase** cache) {
    Slot* s = slotFor(name);
    if (!s || !cache || s->value.type() != ParamType::Plugin) return false;
    s->pluginCache = cache;
    writeCache(*s);
    return true;
}

// Returns 1 when the value is stored, and 0 for a null parameter, an unknown name or a type
// mismatch.
int VRayParameterList::setParameter(VRayPluginParameter* param) {
    if (!param) return 0;
    Slot* s = slotFor(param->name());
    if (!s) return 0;
    const ParamType want = s->value.type();
    const ParamType got = param->type();
    // Ints and bools carry the same 32-bit value; other kinds must match.
    const bool intLike = (want == ParamType::Int || want == ParamType::Bool) &&
                         (got == ParamType::Int || got == ParamType::Bool);
    if (want != got && !intLike) return 0;
    switch (want) {
    case ParamType::String: s->value.setString(param->getString()); break;
    case ParamType::Float: s->value.setFloat(param->getFloat()); break;
    // An Int given to a Bool parameter is reduced to 0 or 1; for example, 5 is stored as 1.
    case ParamType::Bool: s->value.setBool(param->getInt() != 0); break;
    case ParamType::Int: s->value.setInt(param->getInt()); break;
    case ParamType::Plugin: s->value.setPlugin(param->getPlugin()); break;
    }
    // Every cache bound to this slot sees the new value right away.
    writeCache(*s);
    return 1;
}

VRayPluginParameter* VRayParameterList::getParam(const char* name) {
    Slot* s = slotFor(name);
    return s ? &s->value : nullptr;
}

} // namespace VUtils
