#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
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
    // Why the last write of the stored values failed, in the user's words; none once one worked
    // (every write holds all the values) or for a store that is not written.
    virtual std::optional<std::string> saveError() const { return std::nullopt; }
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

// One JSON object in a file (mode 0600), rewritten atomically on every change, which also
// makes any missing folders. A missing or damaged file reads as empty and is left alone
// until the first change, which keeps the damaged original beside it as "<name>.corrupt". Members of other JSON types
// (arrays, objects, null) read as absent but are written back unchanged.
// A change that cannot be written still holds in memory; the next change retries.
class JsonFilePreferences : public Preferences {
public:
    explicit JsonFilePreferences(std::filesystem::path file);
    ~JsonFilePreferences() override;
    std::optional<PreferenceValue> value(const std::string& key) const override;
    // Throws std::invalid_argument for a text that is not UTF-8 (nothing is changed).
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;
    // Whether the last write to the file failed.
    bool lastSaveFailed() const;
    std::optional<std::string> saveError() const override;
    // Removes the temporary files that saves of `file` cut short by a crash left beside it.
    static void removeLeftoverFiles(const std::filesystem::path& file) noexcept;

private:
    void saveLocked();
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    // Held apart so that the JSON library stays out of every file that reads preferences.
    std::unique_ptr<nlohmann::json> document_;
    bool damaged_ = false;
    bool lastSaveFailed_ = false;
    std::string saveError_;
};

// <config folder>/preferences.json
std::filesystem::path defaultPreferencesFile();

// The user's defaults (<config folder>/preferences.json), one store for the whole process so
// that no two writers of the file overwrite each other's keys.
std::shared_ptr<Preferences> defaultPreferences();

} // namespace tarnwell
