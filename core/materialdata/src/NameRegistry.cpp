#include "materialdata/NameRegistry.h"

#include "materialdata/TextConversion.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/once.hpp>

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
    boost::shared_lock<boost::shared_mutex> lock(mutex_);
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

namespace {

boost::once_flag registriesOnce = BOOST_ONCE_INIT;
const NameRegistry* channelRegistry = nullptr;
const NameRegistry* severityRegistry = nullptr;

void buildRegistries() {
    // Function-local statics: destroyed when the module unloads.
    static const NameRegistry channels({"Orv", "decode"});
    static const NameRegistry severities({"trace", "debug", "info", "warning", "error", "fatal"});
    channelRegistry = &channels;
    severityRegistry = &severities;
}

// Built at module load, as the hosts expect nothing to be lazily initialised later.
struct RegistriesAtLoad {
    RegistriesAtLoad() { boost::call_once(registriesOnce, &buildRegistries); }
} registriesAtLoad;

} // namespace

const NameRegistry& channelNames() {
    boost::call_once(registriesOnce, &buildRegistries);
    return *channelRegistry;
}

const NameRegistry& severityNames() {
    boost::call_once(registriesOnce, &buildRegistries);
    return *severityRegistry;
}
