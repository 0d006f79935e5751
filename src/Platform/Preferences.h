#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace tarnwell {

using PreferenceValue = std::variant<bool, std::int64_t, double, std::string>;

// The user's defaults: typed values by dotted key. A typed getter reads a value of
// another type as absent (a stored text is not a Boolean).
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<PreferenceValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, PreferenceValue value) = 0;
    virtual void remove(const std::string& key) = 0;

    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    bool contains(const std::string& key) const { return value(key).has_value(); }
};

class MemoryPreferences : public Preferences {
public:
    std::optional<PreferenceValue> value(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PreferenceValue> values_;
};

// One JSON object in a file, rewritten atomically on every change. A missing or
// unreadable file reads as empty.
class JsonFilePreferences : public Preferences {
public:
    explicit JsonFilePreferences(std::filesystem::path file);
    std::optional<PreferenceValue> value(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;

private:
    void save();
    std::filesystem::path file_;
    MemoryPreferences cache_;
    mutable std::mutex mutex_;
    std::map<std::string, PreferenceValue> values_;
};

} // namespace tarnwell
