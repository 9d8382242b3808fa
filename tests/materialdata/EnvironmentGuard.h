// Sets an environment variable for one test and restores the previous value afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace fixtures {

class EnvironmentGuard {
public:
    // Saves the current value, if there is one, before applying the new value, so that the
    // destructor puts back exactly what was there, unsetting the variable if it had been absent.
    EnvironmentGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        apply(value);
    }
    ~EnvironmentGuard() { apply(previous_); }
    // Copying is deleted, so only one object restores the saved value.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            // A third argument of 1 overwrites a value that is already set.
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace fixtures
