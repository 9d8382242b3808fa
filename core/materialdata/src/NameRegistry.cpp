/*
 * Holds fixed lists of names, converted from Windows-1252 to wide strings, that can be looked up
 * by name or by their place in the list. Two process-wide registries, one of channels and one of
 * severities, are each built once behind a once-flag, both at module load and on first access, so
 * callers get the same instance whichever comes first.
 */
#include "materialdata/NameRegistry.h"

#include "materialdata/TextConversion.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/once.hpp>

// A repeated name keeps its first entry: for {"a", "b", "a"} byPosition_ holds three pointers, and
// the first and third point to the entry with position 0.
NameRegistry::NameRegistry(const std::vector<std::string>& names) {
    byPosition_.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::wstring name = fromWindows1252(names[i]);
        auto it = byName_.find(name);
        if (it == byName_.end()) {
            auto entry = std::make_unique<Entry>(Entry{name, i});
            it = byName_.emplace(std::move(name), std::move(entry)).first;
        }
        byPosition_.push_back(it->second.get());
    }
}

const NameRegistry::Entry* NameRegistry::find(const std::wstring& name) const {
    // A shared lock, so many lookups may run at once.
    boost::shared_lock<boost::shared_mutex> lock(mutex_);
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

namespace {

boost::once_flag channelsOnce = BOOST_ONCE_INIT;
boost::once_flag severitiesOnce = BOOST_ONCE_INIT;
const NameRegistry* channelRegistry = nullptr;
const NameRegistry* severityRegistry = nullptr;

// Function-local statics: each is built once and destroyed when the module unloads.
void buildChannels() {
    static const NameRegistry channels({"Orv", "decode"});
    channelRegistry = &channels;
}

void buildSeverities() {
    static const NameRegistry severities({"trace", "debug", "info", "warning", "error", "fatal"});
    severityRegistry = &severities;
}

// Built at module load, as the hosts expect nothing to be lazily initialised later.
struct RegistriesAtLoad {
    RegistriesAtLoad() {
        boost::call_once(channelsOnce, &buildChannels);
        boost::call_once(severitiesOnce, &buildSeverities);
    }
} registriesAtLoad;

} // namespace

// Yields 0, 1 or 2, the number of registries built so far.
extern "C" int orvNameRegistriesBuilt() {
    return (channelRegistry != nullptr ? 1 : 0) + (severityRegistry != nullptr ? 1 : 0);
}

const NameRegistry& channelNames() {
    // call_once here as well covers a caller in another translation unit's static initialisers,
    // which may run before registriesAtLoad is constructed.
    boost::call_once(channelsOnce, &buildChannels);
    return *channelRegistry;
}

const NameRegistry& severityNames() {
    boost::call_once(severitiesOnce, &buildSeverities);
    return *severityRegistry;
}
