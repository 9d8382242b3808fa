/*
 * Implements the attribute function sets and the node-type building calls that a plug-in's
 * initialize function makes. Each create call builds an AttributeImpl and wraps it through adopt,
 * and later calls such as setMin or addField edit the attribute that the function set then holds.
 * Two- and three-float attributes get Float components whose names append "0", "1", "2" (or "R",
 * "G", "B" for colors) to the parent's names. MPxNode::addAttribute and attributeAffects write
 * into app().initialising, so they succeed only while a type is being initialised. Most calls
 * first ask injectedStatus under their "Class::function" name and answer an injected failure
 * before changing anything.
 */
#include <maya/MFnAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxNode.h>

#include "Application.h"

#include <algorithm>

using mayastandin::AttributeImpl;
using mayastandin::injectedStatus;
using mayastandin::ValueKind;

namespace {

// Writes only when the caller passed a place for the status; a null pointer is allowed everywhere.
void setStatus(MStatus* status, MStatus value) {
    if (status) *status = value;
}

std::shared_ptr<AttributeImpl> newAttribute(const MString& longName, const MString& shortName, ValueKind kind) {
    auto a = std::make_shared<AttributeImpl>();
    a->longName = longName.str();
    a->shortName = shortName.str();
    a->kind = kind;
    a->keyable = false;
    return a;
}

// The component takes the parent's names plus the suffix and its position among its siblings;
// parent is a raw back-pointer into the attribute that owns it.
void addComponent(AttributeImpl& parent, const std::string& suffix, ValueKind kind) {
    auto c = std::make_shared<AttributeImpl>();
    c->longName = parent.longName + suffix;
    c->shortName = parent.shortName + suffix;
    c->kind = kind;
    c->parent = &parent;
    c->childIndex = static_cast<int>(parent.children.size());
    parent.children.push_back(c);
}

} // namespace

// ---------------------------------------------------------------- MFnAttribute

MFnAttribute::MFnAttribute(const MObject& attribute, MStatus* status) {
    // The status tells whether the handle holds an attribute; if it does not, the function set
    // stays empty and its getters answer false or empty names.
    setStatus(status, setObject(attribute));
}

MStatus MFnAttribute::setObject(const MObject& attribute) {
    if (mayastandin::attributeOf(attribute) == nullptr) return MStatus::kInvalidParameter;
    object_ = attribute;
    return MStatus::kSuccess;
}

AttributeImpl* MFnAttribute::attribute() const { return mayastandin::attributeOf(object_); }

// After this, setters called on the same function set edit the new attribute.
MObject MFnAttribute::adopt(std::shared_ptr<mayastandin::ObjectImpl> impl) {
    object_ = MObject(std::move(impl));
    return object_;
}

// Generates the five boolean setters; each checks for an injected failure first, then needs the
// function set to hold an attribute.
#define ORV_FLAG_SETTER(Function, field)                                    \
    MStatus MFnAttribute::Function(bool state) {                            \
        const MStatus injected = injectedStatus("MFnAttribute::" #Function); \
        if (!injected) return injected;                                     \
        AttributeImpl* a = attribute();                                     \
        if (a == nullptr) return MStatus::kInvalidParameter;                \
        a->field = state;                                                   \
        return MStatus::kSuccess;                                           \
    }
ORV_FLAG_SETTER(setKeyable, keyable)
ORV_FLAG_SETTER(setStorable, storable)
ORV_FLAG_SETTER(setReadable, readable)
ORV_FLAG_SETTER(setWritable, writable)
ORV_FLAG_SETTER(setHidden, hidden)
#undef ORV_FLAG_SETTER

bool MFnAttribute::isKeyable() const { return attribute() && attribute()->keyable; }
// Each getter answers false, or an empty name, when no attribute is held.
bool MFnAttribute::isStorable() const { return attribute() && attribute()->storable; }
bool MFnAttribute::isReadable() const { return attribute() && attribute()->readable; }
bool MFnAttribute::isWritable() const { return attribute() && attribute()->writable; }
bool MFnAttribute::isHidden() const { return attribute() && attribute()->hidden; }
MString MFnAttribute::name() const { return attribute() ? MString(attribute()->longName) : MString(); }
MString MFnAttribute::shortName() const { return attribute() ? MString(attribute()->shortName) : MString(); }

// ---------------------------------------------------------------- numeric

MObject MFnNumericAttribute::create(const MString& longName, const MString& shortName, MFnNumericData::Type type,
                                    double defaultValue, MStatus* status) {
    // An injected failure sets the status and returns a null MObject before any attribute is
    // built.
    const MStatus injected = injectedStatus("MFnNumericAttribute::create");
    if (!injected) {
        setStatus(status, injected);
        return MObject();
    }
    ValueKind kind = ValueKind::None;
    switch (type) {
    case MFnNumericData::kBoolean: kind = ValueKind::Bool; break;
    case MFnNumericData::kInt: kind = ValueKind::Int; break;
    case MFnNumericData::kFloat: kind = ValueKind::Float; break;
    case MFnNumericData::kDouble: kind = ValueKind::Double; break;
    case MFnNumericData::k2Float: kind = ValueKind::Float2; break;
    case MFnNumericData::k3Float: kind = ValueKind::Float3; break;
    // Any other numeric type is rejected with kInvalidParameter and no attribute.
    default: setStatus(status, MStatus::kInvalidParameter); return MObject();
    }
    auto a = newAttribute(longName, shortName, kind);
    if (kind == ValueKind::Float2) {
        addComponent(*a, "0", ValueKind::Float);
        addComponent(*a, "1", ValueKind::Float);
    } else if (kind == ValueKind::Float3) {
        addComponent(*a, "0", ValueKind::Float);
        addComponent(*a, "1", ValueKind::Float);
        addComponent(*a, "2", ValueKind::Float);
    }
    setStatus(status, MStatus::kSuccess);
    // adopt must come before setDefault, which edits the attribute the function set holds; the one
    // number goes to every float, so create(..., k3Float, 0.5) defaults to (0.5, 0.5, 0.5).
    MObject object = adopt(a);
    setDefault(defaultValue);
    return object;
}

// A color is Float3 with R, G and B components; its default stays all zero because setDefault is
// not called.
MObject MFnNumericAttribute::createColor(const MString& longName, const MString& shortName, MStatus* status) {
    const MStatus injected = injectedStatus("MFnNumericAttribute::createColor");
    if (!injected) {
        setStatus(status, injected);
        return MObject();
    }
    auto a = newAttribute(longName, shortName, ValueKind::Float3);
    a->usedAsColor = true;
    addComponent(*a, "R", ValueKind::Float);
    addComponent(*a, "G", ValueKind::Float);
    addComponent(*a, "B", ValueKind::Float);
    setStatus(status, MStatus::kSuccess);
    return adopt(a);
}

// The bound is only recorded here.
MStatus MFnNumericAttribute::setMin(double value) {
    const MStatus injected = injectedStatus("MFnNumericAttribute::setMin");
    if (!injected) return injected;
    AttributeImpl* a = attribute();
    if (a == nullptr || !a->isNumeric()) return MStatus::kInvalidParameter;
    a->hasMin = true;
    a->minValue = value;
    return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::setMax(double value) {
    const MStatus injected = injectedStatus("MFnNumericAttribute::setMax");
    if (!injected) return injected;
    AttributeImpl* a = attribute();
    if (a == nullptr || !a->isNumeric()) return MStatus::kInvalidParameter;
    a->hasMax = true;
    a->maxValue = value;
    return MStatus::kSuccess;
}

// Fills every representation from one number so any kind can read it: 2.7 gives b true, i 2 (cut
// toward zero), d 2.7 and each float 2.7f. No injected failure is checked.
MStatus MFnNumericAttribute::setDefault(double value) {
    AttributeImpl* a = attribute();
    if (a == nullptr || !a->isNumeric()) return MStatus::kInvalidParameter;
    a->defaultValue.b = value != 0.0;
    a->defaultValue.i = static_cast<int>(value);
    a->defaultValue.d = value;
    a->defaultValue.f[0] = a->defaultValue.f[1] = a->defaultValue.f[2] = static_cast<float>(value);
    return MStatus::kSuccess;
}

// Only Float2 attributes accept the pair; the third float keeps its value.
MStatus MFnNumericAttribute::setDefault(float a0, float a1) {
    AttributeImpl* a = attribute();
    if (a == nullptr || a->kind != ValueKind::Float2) return MStatus::kInvalidParameter;
    a->defaultValue.f[0] = a0;
    a->defaultValue.f[1] = a1;
    return MStatus::kSuccess;
}

// Any attribute kind is accepted, not only Float3.
MStatus MFnNumericAttribute::setUsedAsColor(bool state) {
    AttributeImpl* a = attribute();
    if (a == nullptr) return MStatus::kInvalidParameter;
    a->usedAsColor = state;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- typed, string data, enum

MObject MFnTypedAttribute::create(const MString& longName, const MString& shortName, MFnData::Type type,
                                  const MObject& defaultData, MStatus* status) {
    const MStatus injected = injectedStatus("MFnTypedAttribute::create");
    if (!injected) {
        setStatus(status, injected);
        return MObject();
    }
    // Only string typed attributes exist here; any other data type gives kInvalidParameter.
    if (type != MFnData::kString) {
        setStatus(status, MStatus::kInvalidParameter);
        return MObject();
    }
    auto a = newAttribute(longName, shortName, ValueKind::String);
    // A default object that is empty or is not string data leaves no default text.
    if (auto* text = dynamic_cast<mayastandin::StringDataImpl*>(defaultData.impl())) {
        a->defaultValue.s = text->text;
    }
    setStatus(status, MStatus::kSuccess);
    return adopt(a);
}

MObject MFnStringData::create(const MString& text, MStatus* status) {
    const MStatus injected = injectedStatus("MFnStringData::create");
    if (!injected) {
        setStatus(status, injected);
        return MObject();
    }
    auto data = std::make_shared<mayastandin::StringDataImpl>();
    data->text = text.str();
    // Kept in object_ so that string() can read the text back from this function set.
    object_ = MObject(data);
    setStatus(status, MStatus::kSuccess);
    return object_;
}

MString MFnStringData::string() const {
    auto* data = dynamic_cast<mayastandin::StringDataImpl*>(object_.impl());
    return data ? MString(data->text) : MString();
}

MObject MFnEnumAttribute::create(const MString& longName, const MString& shortName, short defaultValue,
                                 MStatus* status) {
    const MStatus injected = injectedStatus("MFnEnumAttribute::create");
    if (!injected) {
        setStatus(status, injected);
        return MObject();
    }
    auto a = newAttribute(longName, shortName, ValueKind::Enum);
    // The default is stored before any field exists, so it need not match one.
    a->defaultValue.i = defaultValue;
    setStatus(status, MStatus::kSuccess);
    return adopt(a);
}

MStatus MFnEnumAttribute::addField(const MString& fieldName, short value) {
    const MStatus injected = injectedStatus("MFnEnumAttribute::addField");
    if (!injected) return injected;
    AttributeImpl* a = attribute();
    if (a == nullptr || a->kind != ValueKind::Enum) return MStatus::kInvalidParameter;
    // A field is refused when its name or its value is already used: after ("low",1), both
    // ("low",0) and ("off",1) fail.
    const bool taken = std::any_of(a->enumFields.begin(), a->enumFields.end(), [&](const auto& f) {
        return f.first == fieldName.str() || f.second == value;
    });
    if (taken) return MStatus::kInvalidParameter;
    a->enumFields.push_back({fieldName.str(), value});
    return MStatus::kSuccess;
}

// Searches by value in added order; an unknown value or an empty function set gives an empty name
// and kInvalidParameter.
MString MFnEnumAttribute::fieldName(short value, MStatus* status) const {
    AttributeImpl* a = attribute();
    if (a != nullptr) {
        for (const auto& f : a->enumFields) {
            if (f.second == value) {
                setStatus(status, MStatus::kSuccess);
                return MString(f.first);
            }
        }
    }
    setStatus(status, MStatus::kInvalidParameter);
    return MString();
}

// ---------------------------------------------------------------- node type building

MStatus MPxNode::addAttribute(const MObject& attribute) {
    const MStatus injected = injectedStatus("MPxNode::addAttribute");
    if (!injected) return injected;
    // Set only while a type's initialize function runs; when it is null the call answers
    // kInvalidParameter.
    mayastandin::NodeType* type = mayastandin::app().initialising;
    auto* a = mayastandin::attributeOf(attribute);
    // A component cannot be added on its own; it comes with its parent.
    if (type == nullptr || a == nullptr || a->parent != nullptr) return MStatus::kInvalidParameter;
    // Rejects adding the same attribute twice and any long or short name already used by the
    // type's attributes or components, such as a second "color" or a "cR" that clashes with
    // color's red.
    if (type->owns(a) || type->find(a->longName) != nullptr || type->find(a->shortName) != nullptr) {
        return MStatus::kInvalidParameter;
    }
    // The type shares ownership of the AttributeImpl, which keeps it alive after the plug-in's
    // MObject is gone.
    type->attributes.push_back(std::static_pointer_cast<AttributeImpl>(attribute.shared()));
    return MStatus::kSuccess;
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected) {
    const MStatus injected = injectedStatus("MPxNode::attributeAffects");
    if (!injected) return injected;
    mayastandin::NodeType* type = mayastandin::app().initialising;
    auto* input = mayastandin::attributeOf(whenChanges);
    auto* output = mayastandin::attributeOf(isAffected);
    // Both attributes must belong to the type being initialised; a component is recorded as its
    // parent, so an affect from colorR is stored as one from color.
    if (type == nullptr || !type->owns(input) || !type->owns(output)) return MStatus::kInvalidParameter;
    type->affects.push_back({input->root(), output->root()});
    return MStatus::kSuccess;
}
