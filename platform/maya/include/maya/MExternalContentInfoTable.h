/*
 * Keeps a node's external files as pairs of key and unresolved location, in the order they were
 * added.
 */
#pragma once

#include <maya/MString.h>

#include <vector>

// Files a node depends on, reported for scene packaging.
class MExternalContentInfoTable {
public:
    struct Entry {
        MString key;
        MString unresolvedLocation;
    };
    // Appends without looking for the key first, so one key can appear twice.
    void addUnresolvedEntry(const MString& key, const MString& unresolvedLocation) {
        entries_.push_back({key, unresolvedLocation});
    }
    unsigned int length() const { return static_cast<unsigned int>(entries_.size()); }
    const Entry& entry(unsigned int i) const { return entries_[i]; }

private:
    std::vector<Entry> entries_;
};
