// Basic types of the 3D application's SDK: text, time and intervals, class and interface ids,
// and the result codes of references and scene I/O.
#pragma once

#include <winapi/types.h>

#include <climits>
#include <string>

#if defined(__GNUC__)
// With GCC or Clang, marked symbols get default visibility so that they stay visible outside the
// shared module; other compilers get an empty mark.
#define MAXSDK_EXPORT __attribute__((visibility("default")))
#else
#define MAXSDK_EXPORT
#endif

using MCHAR = wchar_t;

// Wide text of the SDK.
class WStr {
public:
    WStr() = default;
    // A null pointer is stored as empty text, so data() and the conversion below never return
    // null.
    WStr(const MCHAR* text) : text_(text ? text : L"") {}
    WStr(std::wstring text) : text_(std::move(text)) {}
    const MCHAR* data() const { return text_.c_str(); }
    // The pointer belongs to the stored string, and stays valid only while this WStr lives and is
    // not changed, for example by +=.
    operator const MCHAR*() const { return text_.c_str(); }
    int Length() const { return static_cast<int>(text_.size()); }
    // True for any empty text, including text that was built from a null pointer.
    bool isNull() const { return text_.empty(); }
    const std::wstring& str() const { return text_; }
    WStr& operator+=(const WStr& other) {
        text_ += other.text_;
        return *this;
    }
    bool operator==(const WStr& other) const { return text_ == other.text_; }

private:
    std::wstring text_;
};
using MSTR = WStr;

// Time in ticks.
using TimeValue = int;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;
// A frame of 160 ticks puts frame 3 at tick 480.
constexpr int kTicksPerFrame = 160;

// A closed range of times; empty when its start lies after its end.
class Interval {
public:
    // Start after end makes the default interval empty; it equals NEVER.
    constexpr Interval() : start_(TIME_PosInfinity), end_(TIME_NegInfinity) {}
    constexpr Interval(TimeValue start, TimeValue end) : start_(start), end_(end) {}
    TimeValue Start() const { return start_; }
    TimeValue End() const { return end_; }
    bool Empty() const { return start_ > end_; }
    // An empty interval contains no time, not even its own bounds.
    bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
    void SetInfinite() {
        start_ = TIME_NegInfinity;
        end_ = TIME_PosInfinity;
    }
    void SetEmpty() {
        start_ = TIME_PosInfinity;
        end_ = TIME_NegInfinity;
    }
    void SetInstant(TimeValue t) { start_ = end_ = t; }
    // Intersection keeps the later start and the earlier end. [0,100] &= [50,200] gives [50,100].
    // [0,10] &= [20,30] gives start 20 and end 10, which is then reset to the standard empty
    // bounds.
    Interval& operator&=(const Interval& other) {
        start_ = start_ > other.start_ ? start_ : other.start_;
        end_ = end_ < other.end_ ? end_ : other.end_;
        if (Empty()) SetEmpty();
        return *this;
    }
    bool operator==(const Interval& other) const {
        // Any two empty intervals compare equal, whatever bounds they hold.
        return (Empty() && other.Empty()) || (start_ == other.start_ && end_ == other.end_);
    }
    bool operator!=(const Interval& other) const { return !(*this == other); }

private:
    TimeValue start_, end_;
};

// FOREVER covers every TimeValue, from INT_MIN to INT_MAX.
constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER;

using SClass_ID = ULONG;

class Class_ID {
public:
    // A default Class_ID has both parts all ones, so it differs from Class_ID(0, 0), which
    // Animatable::ClassID answers by default.
    constexpr Class_ID() : a_(0xFFFFFFFF), b_(0xFFFFFFFF) {}
    constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    ULONG PartA() const { return a_; }
    ULONG PartB() const { return b_; }
    bool operator==(const Class_ID& other) const { return a_ == other.a_ && b_ == other.b_; }
    bool operator!=(const Class_ID& other) const { return !(*this == other); }

private:
    ULONG a_, b_;
};

class Interface_ID {
public:
    constexpr Interface_ID() : a_(0), b_(0) {}
    constexpr Interface_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    ULONG PartA() const { return a_; }
    ULONG PartB() const { return b_; }
    bool operator==(const Interface_ID& other) const { return a_ == other.a_ && b_ == other.b_; }
    bool operator!=(const Interface_ID& other) const { return !(*this == other); }

private:
    ULONG a_, b_;
};

// Super classes of the objects this SDK knows.
constexpr SClass_ID MATERIAL_SUPER_CLASS = 0xC00;
constexpr SClass_ID TEXMAP_SUPER_CLASS = 0xC10;
constexpr SClass_ID RENDERER_SUPER_CLASS = 0xC20;
constexpr SClass_ID PARAMETER_BLOCK2_SUPER_CLASS = 0x82;
constexpr SClass_ID REF_TARGET_SUPER_CLASS = 0x1;

enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

// Only REF_SUCCEED makes NotifyDependents pass a message on to the answering dependent's own
// dependents.
enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3 };

using RefMessage = unsigned int;
// A parameter or sub-object of the sender changed.
constexpr RefMessage REFMSG_CHANGE = 80;
// The sender is being deleted; the receiver drops its reference.
constexpr RefMessage REFMSG_TARGET_DELETED = 16;

using PartID = ULONG;
// Every bit is set, so PART_ALL names every part.
constexpr PartID PART_ALL = 0xFFFFFFFF;

using ParamID = short;
using BlockID = short;
using MapID = short;
using StringResID = int;
