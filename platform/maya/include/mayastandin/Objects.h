// What stands behind MObject handles: attributes, node types, nodes, data and the plug-in.
// The application's side of the stand-in; plug-ins see only the maya/ headers.
#pragma once

#include <maya/MFnPlugin.h>
#include <maya/MNodeMessage.h>
#include <maya/MObject.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MPxNode;

namespace mayastandin {

struct ObjectImpl : std::enable_shared_from_this<ObjectImpl> {
    virtual ~ObjectImpl() = default;
};

enum class ValueKind { None, Bool, Int, Enum, Double, Float, Float2, Float3, String };

struct Value {
    bool b = false;
    int i = 0;
    double d = 0.0;
    float f[3] = {0.0f, 0.0f, 0.0f};
    std::string s;
};

struct AttributeImpl : ObjectImpl {
    std::string longName;
    std::string shortName;
    ValueKind kind = ValueKind::None;
    Value defaultValue;
    bool hasMin = false;
    bool hasMax = false;
    double minValue = 0.0;
    double maxValue = 0.0;
    bool keyable = false;
    bool storable = true;
    bool readable = true;
    bool writable = true;
    bool hidden = false;
    bool usedAsColor = false;
    std::vector<std::pair<std::string, short>> enumFields;
    // Components of two- and three-float attributes; their value lives in the parent's.
    std::vector<std::shared_ptr<AttributeImpl>> children;
    AttributeImpl* parent = nullptr;
    int childIndex = -1;

    bool isNumeric() const { return kind != ValueKind::None && kind != ValueKind::String; }
    const AttributeImpl* root() const { return parent ? parent : this; }
};

struct StringDataImpl : ObjectImpl {
    std::string text;
};

struct PluginImpl : ObjectImpl {
    std::string path;
};

struct NodeType {
    std::string name;
    unsigned int id = 0;
    MCreatorFunction creator = nullptr;
    std::string classification;
    std::vector<std::shared_ptr<AttributeImpl>> attributes;  // in the order they were added
    std::vector<std::pair<const AttributeImpl*, const AttributeImpl*>> affects;  // (input, output) in order

    // By long or short name, components included.
    const AttributeImpl* find(const std::string& name) const;
    bool owns(const AttributeImpl* attribute) const;
    bool affects_(const AttributeImpl* input, const AttributeImpl* output) const;
};

struct NodeImpl : ObjectImpl {
    std::string name;
    std::shared_ptr<NodeType> type;
    MPxNode* user = nullptr;  // owned; null once deleted
    std::map<const AttributeImpl*, Value> values;  // top-level attributes only
    std::set<const AttributeImpl*> clean;           // outputs whose value is current

    Value& value(const AttributeImpl* attribute);
};

} // namespace mayastandin
