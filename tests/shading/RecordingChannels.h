// A render-element set whose channels record every write in one shared log, in order.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <vray/renderelements.h>

namespace orv_test {

// count keeps the count that was passed even above six, but only the first six values are copied;
// unused slots stay zero.
struct ElementWrite {
    int alias = 0;
    int count = 0;
    float values[6] = {0, 0, 0, 0, 0, 0};
};

class ElementLog {
public:
    // Reserving space means the first 256 writes do not reallocate.
    ElementLog() { writes_.reserve(256); }
    void add(int alias, const float* values, int count) {
        ElementWrite w;
        w.alias = alias;
        w.count = count;
        for (int i = 0; i < count && i < 6; ++i) w.values[i] = values[i];
        writes_.push_back(w);
    }
    void clear() { writes_.clear(); }
    // Sums the mode arguments of every reset on any channel sharing this log, not the number of
    // calls; clear() leaves it untouched.
    int resets = 0;
    const std::vector<ElementWrite>& writes() const { return writes_; }

private:
    std::vector<ElementWrite> writes_;
};

class RecordingChannel : public VUtils::RenderChannel {
public:
    // The log is held by reference and must outlive the channel.
    RecordingChannel(int alias, ElementLog& log) : alias_(alias), log_(log) {}
    int aliasId() const override { return alias_; }
    void write(const VUtils::VRayContext&, const float* values, int count) override { log_.add(alias_, values, count); }
    void reset(int mode) override { log_.resets += mode; }

private:
    int alias_;
    ElementLog& log_;
};

// One channel per alias given.
struct RecordingSet {
    // Members are destroyed in reverse order, so set goes first, then the channels its raw
    // pointers name, then the log they write to.
    ElementLog log;
    std::vector<std::unique_ptr<RecordingChannel>> channels;
    VUtils::RenderElementSet set;

    template <class Aliases>
    explicit RecordingSet(const Aliases& aliases) {
        // Duplicate aliases yield separate channels with the same alias.
        for (int a : aliases) {
            channels.push_back(std::make_unique<RecordingChannel>(a, log));
            set.addChannel(channels.back().get());
        }
    }
};

}  // namespace orv_test
