// A fixed table from names to their positions, built once when the module loads.
#pragma once

#include <boost/thread/shared_mutex.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class NameRegistry {
public:
    struct Entry {
        std::wstring name;
        std::size_t index;  // position of the name's first occurrence
    };

    // Names are Windows-1252; a repeated name shares the entry of its first occurrence.
    explicit NameRegistry(const std::vector<std::string>& names);

    NameRegistry(const NameRegistry&) = delete;
    NameRegistry& operator=(const NameRegistry&) = delete;

    std::size_t size() const { return byPosition_.size(); }
    const Entry& at(std::size_t position) const { return *byPosition_.at(position); }
    // Null when the name is not registered.
    const Entry* find(const std::wstring& name) const;

private:
    mutable boost::shared_mutex mutex_;
    std::vector<const Entry*> byPosition_;
    std::unordered_map<std::wstring, std::unique_ptr<Entry>> byName_;
};

// The module's two registries, built when the module loads (once, thread-safely) and destroyed
// at module unload: "Orv", "decode" and the six log severities.
const NameRegistry& channelNames();
const NameRegistry& severityNames();

// How many of the two registries exist, without building either. C linkage: the library makes
// every binary that links it keep this symbol, and with it the load-time initialiser beside it,
// and a loader can ask a module by this name.
extern "C" int orvNameRegistriesBuilt();
