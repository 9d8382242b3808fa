// Parameter blocks: a class descriptor owns one ParamBlockDesc2 per block (the definitions, added
// with variable argument lists of tags), and every object holds an IParamBlock2 made from it that
// stores, animates, saves and loads the values and tells the object about changes.
#pragma once

#include <maxsdk/assets.h>
#include <maxsdk/geom.h>
#include <maxsdk/iface.h>
#include <maxsdk/reference.h>
#include <maxsdk/types.h>

#include <string>
#include <vector>

class ClassDesc2;
class IParamMap2;
class ParamMap2UserDlgProc;

enum ParamType2 : int { TYPE_FLOAT = 0, TYPE_INT = 1, TYPE_POINT3 = 3, TYPE_BOOL = 4, TYPE_FILENAME = 9 };

// Parameter flags.
constexpr int P_ANIMATABLE = 0x0001;

// Block flags; each calls for arguments, in this order: version (P_VERSION); reference number
// (P_AUTO_CONSTRUCT); with P_AUTO_UI and P_MULTIMAP the map count, then per map its id, dialog
// template, title string, flag mask, rollup flags and dialog procedure (P_AUTO_UI alone: one map
// without the id).
constexpr USHORT P_AUTO_CONSTRUCT = 0x0002;
constexpr USHORT P_AUTO_UI = 0x0004;
constexpr USHORT P_MULTIMAP = 0x0020;
constexpr USHORT P_VERSION = 0x0200;

// Tags of a parameter definition, each followed by its values.
constexpr int p_default = static_cast<int>(0xC0000000);  // the default: double, int, Point3 or text
constexpr int p_range = static_cast<int>(0xC0000002);  // low and high: doubles or ints
constexpr int p_ui = static_cast<int>(0xC0000003);  // map id, control kind, the kind's values
constexpr int p_items = static_cast<int>(0xC0000006);  // one value per combo-box item
constexpr int p_file_types = static_cast<int>(0xC0000012);  // string id of the open dialog's types
constexpr int p_tooltip = static_cast<int>(0xC0000016);  // string id
constexpr int p_assetTypeID = static_cast<int>(0xC0000017);  // asset type

// Control kinds of p_ui.
constexpr int TYPE_SPINNER = 0;  // edit type, then edit and spinner id per component, then scale
constexpr int TYPE_SINGLECHECKBOX = 2;  // control id
constexpr int TYPE_FILEOPENBUTTON = 11;  // control id
constexpr int TYPE_INT_COMBOBOX = 13;  // control id, item count, item string ids
constexpr int EDITTYPE_INT = 0;
constexpr int EDITTYPE_FLOAT = 1;
constexpr double SPIN_AUTOSCALE = -1.0;

struct ParamDef {
    ParamID id = -1;
    std::wstring internalName;
    ParamType2 type = TYPE_INT;
    int flags = 0;
    StringResID localName = 0;

    double defaultFloat = 0.0;
    int defaultInt = 0;
    Point3 defaultPoint3;
    std::wstring defaultText;

    bool hasRange = false;
    double rangeLow = 0.0, rangeHigh = 0.0;

    bool hasUI = false;
    MapID mapId = 0;
    int controlType = -1;
    int editType = -1;
    std::vector<int> controlIds;  // spinners: edit, spinner per component
    double scale = 0.0;
    std::vector<StringResID> itemStrings;
    std::vector<int> itemValues;

    StringResID tooltip = 0;
    StringResID fileTypes = 0;
    int assetType = -1;

    std::vector<int> tags;  // as given, for checking the encoding
};

struct ParamMapSpec {
    MapID id = 0;
    int dialogTemplate = 0;
    StringResID title = 0;
    int flagMask = 0;
    int rollupFlags = 0;
    ParamMap2UserDlgProc* proc = nullptr;
};

class MAXSDK_EXPORT ParamBlockDesc2 {
public:
    ParamBlockDesc2(BlockID id, const MCHAR* internalName, StringResID localName, ClassDesc2* owner, USHORT flags,
                    ...);
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;
    ~ParamBlockDesc2();

    void AddParam(ParamID id, const MCHAR* internalName, ParamType2 type, int flags, StringResID localName, ...);

    BlockID ID = 0;
    std::wstring internalName;
    StringResID localName = 0;
    ClassDesc2* cd = nullptr;
    USHORT flags = 0;
    int version = 0;
    int refNo = -1;  // reference of automatically constructed blocks
    std::vector<ParamMapSpec> maps;

    int Count() const { return static_cast<int>(params_.size()); }
    const ParamDef& ParamAt(int index) const { return params_[static_cast<std::size_t>(index)]; }
    const ParamDef* GetParamDef(ParamID id) const;
    int IDtoIndex(ParamID id) const;
    // Empty unless an argument list could not be read; the definitions stop at that point.
    const std::string& Error() const { return error_; }

private:
    std::vector<ParamDef> params_;
    std::string error_;
};

MAXSDK_EXPORT void SetAnimateMode(BOOL on);
MAXSDK_EXPORT BOOL AnimateOn();

// The values of one object. Animatable parameters that have keys interpolate between them
// (linearly; integers and switches step); others are constant over time.
class MAXSDK_EXPORT IParamBlock2 : public ReferenceTarget {
public:
    explicit IParamBlock2(ParamBlockDesc2* desc);
    ~IParamBlock2() override;

    Class_ID ClassID() override { return Class_ID(0x82, 0); }
    SClass_ID SuperClassFromDesc() override { return PARAMETER_BLOCK2_SUPER_CLASS; }
    IOResult Save(ISave* save) override;
    IOResult Load(ILoad* load) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    BlockID ID() const { return desc_->ID; }
    ParamBlockDesc2* GetDesc() const { return desc_; }
    int NumParams() const { return desc_->Count(); }

    // False for an unknown id or a value of another type; `valid` narrows to the value's validity.
    BOOL GetValue(ParamID id, TimeValue t, float& value, Interval& valid, int tab = 0);
    BOOL GetValue(ParamID id, TimeValue t, int& value, Interval& valid, int tab = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& value, Interval& valid, int tab = 0);
    // The text stays valid until the parameter changes.
    BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& value, Interval& valid, int tab = 0);
    float GetFloat(ParamID id, TimeValue t = 0);
    int GetInt(ParamID id, TimeValue t = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0);
    const MCHAR* GetStr(ParamID id, TimeValue t = 0);

    // False, changing nothing, for an unknown id, a value of another type or one outside the
    // parameter's range. Otherwise the value is stored (as a key at t when the parameter is
    // animated or animation is on) and every dependent is sent REFMSG_CHANGE for [t, t].
    BOOL SetValue(ParamID id, TimeValue t, float value, int tab = 0);
    BOOL SetValue(ParamID id, TimeValue t, int value, int tab = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Point3& value, int tab = 0);
    BOOL SetValue(ParamID id, TimeValue t, const MCHAR* value, int tab = 0);

    // The asset of a file-name parameter at t.
    MaxSDK::AssetManagement::AssetUser GetAssetUser(ParamID id, TimeValue t = 0, int tab = 0);

    // Id of the parameter of the last change message; -1 after a reset.
    ParamID LastNotifyParamID() const { return lastNotified_; }
    // Every parameter back to its default and unanimated, then one change message.
    void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    int KeyCount(ParamID id) const;

    // Maps that show this block (kept up to date by the maps).
    void attachMap(IParamMap2* map);
    void detachMap(IParamMap2* map);

    struct Key {
        TimeValue t;
        double number;
        Point3 point;
    };
    struct Value {
        double number = 0.0;  // floats, ints and switches
        Point3 point;
        std::wstring text;
        std::vector<Key> keys;  // sorted by time
    };

private:
    int indexOf(ParamID id, ParamType2 a, ParamType2 b) const;
    BOOL setNumber(ParamID id, TimeValue t, double value, ParamType2 a, ParamType2 b);
    void changed(ParamID id, TimeValue t);
    double numberAt(const Value& v, TimeValue t, bool stepped, Interval& valid) const;

    ParamBlockDesc2* desc_;
    std::vector<Value> values_;
    ParamID lastNotified_ = -1;
    std::vector<IParamMap2*> maps_;
};

// The application makes blocks from their definitions.
MAXSDK_EXPORT IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
