/*
 * Parameter block descriptions are built from variadic tag lists that give each parameter's type,
 * default, range and controls, and they record the first problem in error_ instead of failing. A
 * block created from a description holds one value per parameter. For animatable parameters that
 * value can instead be a time-sorted list of keys, which reads interpolate. Setters check ranges,
 * add keys when animating, then notify attached maps and dependents. Save writes a header chunk
 * and one chunk per parameter, and Load matches parameter chunks by id and type.
 */
#include "maxsdk_internal.h"

#include <maxsdk/classdesc.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/parammap2.h>
#include <maxsdk/paramblock2.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace {

// A process-wide switch behind SetAnimateMode and AnimateOn; while it is on, setting an animatable
// parameter creates or updates a key.
bool animateMode = false;

constexpr USHORT kChunkBlockHeader = 0x0100;
constexpr USHORT kChunkParam = 0x0110;
// Any block flag outside this set is recorded as an error by the constructor.
constexpr USHORT kKnownBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION;

// Converts each wide character to one char by plain conversion, and is used only to build error_
// text.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

template <class T>
IOResult writeValue(ISave* save, const T& value) {
    ULONG written = 0;
    return save->Write(&value, sizeof(T), &written);
}

template <class T>
IOResult readValue(ILoad* load, T& value) {
    ULONG read = 0;
    return load->Read(&value, sizeof(T), &read);
}

// Whether a stored number converts to int: finite and within int's range (NaN is neither).
bool holdsInt(double number) {
    // NaN fails both comparisons, and infinities fall outside the bounds.
    return number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max());
}

IOResult writePoint(ISave* save, const Point3& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    ULONG written = 0;
    return save->Write(xyz, sizeof(xyz), &written);
}

IOResult readPoint(ILoad* load, Point3& p) {
    float xyz[3];
    ULONG read = 0;
    if (load->Read(xyz, sizeof(xyz), &read) != IO_OK) return IO_ERROR;
    p = Point3(xyz[0], xyz[1], xyz[2]);
    return IO_OK;
}

} // namespace

void SetAnimateMode(BOOL on) { animateMode = on != FALSE; }
BOOL AnimateOn() { return animateMode ? TRUE : FALSE; }

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* name, StringResID local, ClassDesc2* owner, USHORT blockFlags,
                                 ...)
    : ID(id), internalName(name ? name : L""), localName(local), cd(owner), flags(blockFlags) {
    va_list args;
    va_start(args, blockFlags);
    // The error is recorded but parsing goes on, so the later arguments are still consumed.
    if (blockFlags & ~kKnownBlockFlags) error_ = "unknown block flags";
    // The arguments must come in this order: version, reference number, map specs, then p_end.
    // Each one is read only when its flag is set.
    if (blockFlags & P_VERSION) version = va_arg(args, int);
    if (blockFlags & P_AUTO_CONSTRUCT) refNo = va_arg(args, int);
    if (blockFlags & P_AUTO_UI) {
        const bool multi = (blockFlags & P_MULTIMAP) != 0;
        // Without P_MULTIMAP there is no count argument and exactly one map with id 0; at most 64
        // specs are read.
        const int count = multi ? va_arg(args, int) : 1;
        for (int i = 0; i < count && i < 64; ++i) {
            ParamMapSpec spec;
            spec.id = multi ? static_cast<MapID>(va_arg(args, int)) : 0;
            spec.dialogTemplate = va_arg(args, int);
            spec.title = va_arg(args, int);
            spec.flagMask = va_arg(args, int);
            spec.rollupFlags = va_arg(args, int);
            spec.proc = va_arg(args, ParamMap2UserDlgProc*);
            maps.push_back(spec);
        }
    }
    // Only the first error is kept, so an earlier flag error stays in place.
    if (va_arg(args, int) != p_end && error_.empty()) error_ = "block arguments do not end with p_end";
    va_end(args);
    // The block registers with its owner even when error_ is set.
    if (owner) owner->AddParamBlockDesc(this);
}

ParamBlockDesc2::~ParamBlockDesc2() = default;

void ParamBlockDesc2::AddParam(ParamID id, const MCHAR* name, ParamType2 type, int paramFlags, StringResID local,
                               ...) {
    ParamDef d;
    d.id = id;
    d.internalName = name ? name : L"";
    d.type = type;
    d.flags = paramFlags;
    d.localName = local;
    std::string problem;
    // Checked before params_ grows, so this finds only an earlier parameter with the same id; a
    // duplicate is then rejected without reading its tags.
    if (GetParamDef(id) != nullptr) problem = "duplicate parameter id";

    va_list args;
    va_start(args, local);
    for (int n = 0; problem.empty(); ++n) {
        // After 257 tags without p_end, the list counts as unterminated.
        if (n > 256) {
            problem = "no p_end";
            break;
        }
        const int tag = va_arg(args, int);
        if (tag == p_end) break;
        d.tags.push_back(tag);
        if (tag == p_default) {
            switch (type) {
            // Float defaults are read as double, the type a float argument is promoted to in a
            // variadic call.
            case TYPE_FLOAT: d.defaultFloat = va_arg(args, double); break;
            case TYPE_INT:
            // Types without a case read no default argument, so the next tag follows p_default
            // directly.
            case TYPE_BOOL: d.defaultInt = va_arg(args, int); break;
            case TYPE_POINT3: d.defaultPoint3 = va_arg(args, Point3); break;
            case TYPE_FILENAME: {
                const MCHAR* text = va_arg(args, const MCHAR*);
                d.defaultText = text ? text : L"";
                break;
            }
            }
        } else if (tag == p_range) {
            d.hasRange = true;
            if (type == TYPE_FLOAT) {
                d.rangeLow = va_arg(args, double);
                d.rangeHigh = va_arg(args, double);
            } else if (type == TYPE_INT || type == TYPE_BOOL) {
                // Int ranges are read as ints and stored in the same double fields that floats
                // use.
                d.rangeLow = va_arg(args, int);
                d.rangeHigh = va_arg(args, int);
            } else {
                problem = "range on a parameter without one";
            }
        } else if (tag == p_ui) {
            d.hasUI = true;
            // The map id argument exists only in multi-map blocks; otherwise the parameter belongs
            // to map 0.
            d.mapId = (flags & P_MULTIMAP) ? static_cast<MapID>(va_arg(args, int)) : 0;
            d.controlType = va_arg(args, int);
            if (d.controlType == TYPE_SPINNER) {
                d.editType = va_arg(args, int);
                const int components = type == TYPE_POINT3 ? 3 : 1;
                // Two control ids per component, so a point spinner takes six ids and a float or
                // int spinner takes two.
                for (int c = 0; c < 2 * components; ++c) d.controlIds.push_back(va_arg(args, int));
                d.scale = va_arg(args, double);
            } else if (d.controlType == TYPE_SINGLECHECKBOX || d.controlType == TYPE_FILEOPENBUTTON) {
                d.controlIds.push_back(va_arg(args, int));
            } else if (d.controlType == TYPE_INT_COMBOBOX) {
                d.controlIds.push_back(va_arg(args, int));
                const int count = va_arg(args, int);
                // The item count comes first, then that many string resource ids, of which at most
                // 256 are read.
                for (int i = 0; i < count && i < 256; ++i) d.itemStrings.push_back(va_arg(args, int));
            } else {
                problem = "unknown control kind";
            }
        } else if (tag == p_items) {
            if (d.controlType != TYPE_INT_COMBOBOX) {
                problem = "item values before a combo box";
            } else {
                // p_items must follow the combo-box p_ui, and it supplies one value for each item
                // string read there.
                for (std::size_t i = 0; i < d.itemStrings.size(); ++i) d.itemValues.push_back(va_arg(args, int));
            }
        } else if (tag == p_file_types) {
            d.fileTypes = va_arg(args, int);
        } else if (tag == p_tooltip) {
            d.tooltip = va_arg(args, int);
        } else if (tag == p_assetTypeID) {
            d.assetType = va_arg(args, int);
        } else {
            problem = "unknown tag";
        }
    }
    va_end(args);
    if (!problem.empty()) {
        // Only the block's first problem is kept, prefixed with the parameter's internal name, and
        // the parameter is not added.
        if (error_.empty()) error_ = narrow(d.internalName) + ": " + problem;
        return;
    }
    params_.push_back(std::move(d));
}

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
    const int index = IDtoIndex(id);
    // Null for an unknown id; the pointer points into params_ and becomes invalid if params_ grows
    // and reallocates.
    return index < 0 ? nullptr : &params_[static_cast<std::size_t>(index)];
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (params_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker*) {
    return desc ? new IParamBlock2(desc) : nullptr;
}

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc) : desc_(desc) {
    values_.resize(static_cast<std::size_t>(desc_->Count()));
    // Values start at the description's defaults.
    ResetAll(FALSE, FALSE);
}

IParamBlock2::~IParamBlock2() {
    const std::vector<IParamMap2*> maps = maps_;
    // Loops over a copy, so the loop stays valid even if BlockDeleted detaches the map from maps_.
    for (IParamMap2* map : maps) map->BlockDeleted(this);
}

int IParamBlock2::indexOf(ParamID id, ParamType2 a, ParamType2 b) const {
    const int index = desc_->IDtoIndex(id);
    if (index < 0) return -1;
    const ParamType2 type = desc_->ParamAt(index).type;
    // Returns -1 both for an unknown id and for a type other than the two accepted ones, so
    // callers treat a type mismatch as a missing parameter.
    return (type == a || type == b) ? index : -1;
}

double IParamBlock2::numberAt(const Value& v, TimeValue t, bool stepped, Interval& valid) const {
    const auto& keys = v.keys;
    // Without keys the plain number applies at every time and valid is left unchanged; a single
    // key likewise holds for all time.
    if (keys.empty()) return v.number;
    if (keys.size() == 1) return keys.front().number;
    if (t <= keys.front().t) {
        // Before the first key the value is held, and valid is narrowed to everything up to that
        // key's time.
        valid &= Interval(TIME_NegInfinity, keys.front().t);
        return keys.front().number;
    }
    if (t >= keys.back().t) {
        valid &= Interval(keys.back().t, TIME_PosInfinity);
        return keys.back().number;
    }
    // Finds the last key at or before t; the search cannot run off the end because t is below the
    // last key's time.
    std::size_t k = 0;
    while (keys[k + 1].t <= t) ++k;
    const Key& a = keys[k];
    const Key& b = keys[k + 1];
    if (stepped) {
        // Stepped values hold until the tick before the next key, so keys at 0 and 100 give valid
        // 0..99 at any time between them.
        valid &= Interval(a.t, b.t - 1);
        return a.number;
    }
    valid &= Interval(t, t);
    const double f = double(t - a.t) / double(b.t - a.t);
    // Linear between the two neighbours and valid only at t itself: numbers 0 and 2 at times 0 and
    // 100 give 0.5 at time 25.
    return a.number + f * (b.number - a.number);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& value, Interval& valid, int) {
    const int index = indexOf(id, TYPE_FLOAT, TYPE_FLOAT);
    if (index < 0) return FALSE;
    value = static_cast<float>(numberAt(values_[static_cast<std::size_t>(index)], t, false, valid));
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& value, Interval& valid, int) {
    const int index = indexOf(id, TYPE_INT, TYPE_BOOL);
    if (index < 0) return FALSE;
    // Ints and bools use stepped keys, so they never take in-between values.
    value = static_cast<int>(numberAt(values_[static_cast<std::size_t>(index)], t, true, valid));
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& value, Interval& valid, int) {
    const int index = indexOf(id, TYPE_POINT3, TYPE_POINT3);
    if (index < 0) return FALSE;
    const Value& v = values_[static_cast<std::size_t>(index)];
    if (v.keys.empty()) {
        value = v.point;
        return TRUE;
    }
    // Each component interpolates like a float; the keys share their times.
    Value component;
    Point3 out;
    for (int c = 0; c < 3; ++c) {
        component.keys.clear();
        // Each component copies the key times and uses that component's value as the number.
        for (const Key& k : v.keys) component.keys.push_back({k.t, k.point[c], Point3()});
        out[c] = static_cast<float>(numberAt(component, t, false, valid));
    }
    value = out;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, const MCHAR*& value, Interval&, int) {
    const int index = indexOf(id, TYPE_FILENAME, TYPE_FILENAME);
    if (index < 0) return FALSE;
    // Points into the block's own string, so it stays usable only until this text is set again or
    // the block is destroyed.
    value = values_[static_cast<std::size_t>(index)].text.c_str();
    return TRUE;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t) {
    float v = 0.0f;
    Interval valid = FOREVER;
    // If the read fails, the zero initial value remains, so an unknown id or wrong type reads as
    // 0.
    GetValue(id, t, v, valid);
    return v;
}

int IParamBlock2::GetInt(ParamID id, TimeValue t) {
    int v = 0;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid);
    return v;
}

Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t) {
    Point3 v;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid);
    return v;
}

const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t) {
    const MCHAR* v = nullptr;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid);
    // Null when the id is unknown or not a file name.
    return v;
}

BOOL IParamBlock2::setNumber(ParamID id, TimeValue t, double value, ParamType2 a, ParamType2 b) {
    const int index = indexOf(id, a, b);
    if (index < 0) return FALSE;
    const ParamDef& def = desc_->ParamAt(index);
    if (def.hasRange) {
        // Floats compare in single precision, the precision they are stored and typed in. Asked
        // as "inside", so that NaN, which compares false with everything, is outside.
        const bool inside = def.type == TYPE_FLOAT
                                ? float(value) >= float(def.rangeLow) && float(value) <= float(def.rangeHigh)
                                : value >= def.rangeLow && value <= def.rangeHigh;
        // A value outside the range is refused outright, not clamped, and nothing is notified.
        if (!inside) return FALSE;
    }
    Value& v = values_[static_cast<std::size_t>(index)];
    // Keys are used once animate mode is on or the parameter already has keys; otherwise the plain
    // number is replaced.
    if ((def.flags & P_ANIMATABLE) && (animateMode || !v.keys.empty())) {
        // The first key away from time 0 keeps the value it had as a key at 0, as animating does.
        if (v.keys.empty() && t != 0) v.keys.push_back(Key{0, v.number, v.point});
        // lower_bound keeps the keys sorted by time, and an existing key at t is overwritten
        // rather than duplicated.
        auto at = std::lower_bound(v.keys.begin(), v.keys.end(), t, [](const Key& k, TimeValue time) { return k.t < time; });
        if (at != v.keys.end() && at->t == t) {
            at->number = value;
        } else {
            v.keys.insert(at, Key{t, value, Point3()});
        }
    } else {
        v.number = value;
    }
    // Every accepted set notifies, even when the value did not change.
    changed(id, t);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float value, int) {
    return setNumber(id, t, value, TYPE_FLOAT, TYPE_FLOAT);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int value, int) {
    return setNumber(id, t, value, TYPE_INT, TYPE_BOOL);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& value, int) {
    const int index = indexOf(id, TYPE_POINT3, TYPE_POINT3);
    if (index < 0) return FALSE;
    Value& v = values_[static_cast<std::size_t>(index)];
    if ((desc_->ParamAt(index).flags & P_ANIMATABLE) && (animateMode || !v.keys.empty())) {
        // Keys work as in setNumber but on the point field, new keys carry number 0, and no range
        // check applies to points.
        if (v.keys.empty() && t != 0) v.keys.push_back(Key{0, v.number, v.point});
        auto at = std::lower_bound(v.keys.begin(), v.keys.end(), t, [](const Key& k, TimeValue time) { return k.t < time; });
        if (at != v.keys.end() && at->t == t) {
            at->point = value;
        } else {
            v.keys.insert(at, Key{t, 0.0, value});
        }
    } else {
        v.point = value;
    }
    changed(id, t);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const MCHAR* value, int) {
    const int index = indexOf(id, TYPE_FILENAME, TYPE_FILENAME);
    if (index < 0) return FALSE;
    // Text is never keyed, and null is stored as an empty string.
    values_[static_cast<std::size_t>(index)].text = value ? value : L"";
    changed(id, t);
    return TRUE;
}

MaxSDK::AssetManagement::AssetUser IParamBlock2::GetAssetUser(ParamID id, TimeValue, int) {
    const int index = indexOf(id, TYPE_FILENAME, TYPE_FILENAME);
    if (index < 0) return {};
    const ParamDef& def = desc_->ParamAt(index);
    // The asset type comes from the parameter's p_assetTypeID tag; an unknown id or wrong type
    // gives a default AssetUser.
    return MaxSDK::AssetManagement::IAssetManager::GetInstance()->GetAsset(
        values_[static_cast<std::size_t>(index)].text.c_str(), def.assetType);
}

void IParamBlock2::changed(ParamID id, TimeValue t) {
    lastNotified_ = id;
    // Maps receive the changed id, and dependents receive an interval covering only t.
    for (IParamMap2* map : maps_) map->Invalidate(id);
    NotifyDependents(Interval(t, t), PART_ALL, REFMSG_CHANGE);
}

void IParamBlock2::ResetAll(BOOL, BOOL) {
    for (int i = 0; i < desc_->Count(); ++i) {
        const ParamDef& def = desc_->ParamAt(i);
        Value v;
        // Every key is dropped. Int and bool defaults become the number, while the point and text
        // defaults are copied whatever the type.
        v.number = def.type == TYPE_FLOAT ? def.defaultFloat : def.defaultInt;
        v.point = def.defaultPoint3;
        v.text = def.defaultText;
        values_[static_cast<std::size_t>(i)] = std::move(v);
    }
    // Maps receive -1 instead of a parameter id, and dependents are notified with FOREVER.
    lastNotified_ = -1;
    for (IParamMap2* map : maps_) map->Invalidate(-1);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int IParamBlock2::KeyCount(ParamID id) const {
    const int index = desc_->IDtoIndex(id);
    return index < 0 ? 0 : static_cast<int>(values_[static_cast<std::size_t>(index)].keys.size());
}

void IParamBlock2::attachMap(IParamMap2* map) {
    // Attaching the same map twice keeps a single entry.
    if (std::find(maps_.begin(), maps_.end(), map) == maps_.end()) maps_.push_back(map);
}

void IParamBlock2::detachMap(IParamMap2* map) { maps_.erase(std::remove(maps_.begin(), maps_.end(), map), maps_.end()); }

IOResult IParamBlock2::Save(ISave* save) {
    IOResult result = IO_OK;
    save->BeginChunk(kChunkBlockHeader);
    // The header chunk holds the block id as 16 bits and the version as 32 bits; Load skips this
    // chunk.
    if (writeValue(save, std::int16_t(desc_->ID)) != IO_OK || writeValue(save, std::int32_t(desc_->version)) != IO_OK)
        result = IO_ERROR;
    save->EndChunk();
    // Stops after the first parameter that fails, leaving later ones unwritten, though that
    // parameter's chunk is still closed.
    for (int i = 0; i < desc_->Count() && result == IO_OK; ++i) {
        const ParamDef& def = desc_->ParamAt(i);
        const Value& v = values_[static_cast<std::size_t>(i)];
        save->BeginChunk(kChunkParam);
        // Each parameter chunk holds id, type, number, point as three floats, text and key count,
        // then for each key its time, number and point.
        bool ok = writeValue(save, std::int16_t(def.id)) == IO_OK && writeValue(save, std::int32_t(def.type)) == IO_OK
               && writeValue(save, v.number) == IO_OK && writePoint(save, v.point) == IO_OK
               && save->WriteWString(v.text.c_str()) == IO_OK
               && writeValue(save, std::int32_t(v.keys.size())) == IO_OK;
        for (std::size_t k = 0; ok && k < v.keys.size(); ++k) {
            ok = writeValue(save, std::int32_t(v.keys[k].t)) == IO_OK && writeValue(save, v.keys[k].number) == IO_OK
              && writePoint(save, v.keys[k].point) == IO_OK;
        }
        save->EndChunk();
        if (!ok) result = IO_ERROR;
    }
    return result;
}

IOResult IParamBlock2::Load(ILoad* load) {
    IOResult open;
    while ((open = load->OpenChunk()) == IO_OK) {
        if (load->CurChunkID() == kChunkParam) {
            std::int16_t id = 0;
            std::int32_t type = 0, keyCount = 0;
            Value v;
            // Reads the fields in the order Save writes them; a negative key count fails the chunk
            // just like a short read.
            bool ok = readValue(load, id) == IO_OK && readValue(load, type) == IO_OK
                   && readValue(load, v.number) == IO_OK && readPoint(load, v.point) == IO_OK
                   && load->ReadWString(v.text) == IO_OK && readValue(load, keyCount) == IO_OK && keyCount >= 0;
            for (std::int32_t k = 0; ok && k < keyCount; ++k) {
                Key key{};
                std::int32_t t = 0;
                ok = readValue(load, t) == IO_OK && readValue(load, key.number) == IO_OK
                  && readPoint(load, key.point) == IO_OK;
                key.t = t;
                if (ok) v.keys.push_back(key);
            }
            // Closed before the check, so a failure still leaves the open chunks balanced.
            load->CloseChunk();
            if (!ok) return IO_ERROR;
            // An int that no int can hold is damage, not a value to convert.
            if (type == TYPE_INT || type == TYPE_BOOL) {
                bool whole = holdsInt(v.number);
                for (const Key& key : v.keys) whole = whole && holdsInt(key.number);
                if (!whole) return IO_ERROR;
            }
            // Values are matched by id; a parameter that no longer exists or changed type is dropped.
            const int index = desc_->IDtoIndex(id);
            // A parameter that is missing from the stream keeps its current value.
            if (index >= 0 && desc_->ParamAt(index).type == type) values_[static_cast<std::size_t>(index)] = std::move(v);
        } else {
            load->CloseChunk();
        }
    }
    // Chunks with other ids, including the header, are skipped; only running out of chunks cleanly
    // counts as success.
    return open == IO_END ? IO_OK : IO_ERROR;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    auto* copy = new IParamBlock2(desc_);
    // The new block first takes the defaults in its constructor, then the values and keys are
    // copied over; attached maps are not copied.
    copy->values_ = values_;
    BaseClone(this, copy, remap);
    return copy;
}
