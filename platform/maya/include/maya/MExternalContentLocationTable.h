/*
 * Records new file locations by key in a list of pairs, which getLocation searches in order.
 */
#pragma once

#include <maya/MString.h>

#include <vector>

// New locations of a node's files after packaging or repathing.
class MExternalContentLocationTable {
public:
    void addEntry(const MString& key, const MString& location) { entries_.push_back({key, location}); }
    // The first matching key wins; with no match, location is left unchanged and the answer is
    // false.
    bool getLocation(const MString& key, MString& location) const {
        for (const auto& e : entries_) {
            if (e.first == key) {
                location = e.second;
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::pair<MString, MString>> entries_;
};
