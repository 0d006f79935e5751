/*
 * Stores preferences behind a Preferences interface whose typed getters are all built on the
 * virtual value(key). MemoryPreferences keeps a map guarded by a mutex. JsonFilePreferences reads
 * its JSON object once, in the constructor, and answers reads from the document in memory. After
 * each change it rewrites the whole file atomically, recording file errors instead of throwing
 * them. A file that does not parse as an object is marked damaged and renamed aside on the first
 * save rather than overwritten. defaultPreferences hands out a single shared file-backed instance.
 */
#include "Platform/Preferences.h"

#include "Platform/Paths.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileError.h"
#include "Platform/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace tarnwell {
namespace {

// Only scalars become values; null, arrays and objects give nullopt, so an entry of another type
// reads as absent.
std::optional<PreferenceValue> fromJson(const nlohmann::json& value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::boolean: return PreferenceValue(value.get<bool>());
    case Type::number_integer: return PreferenceValue(value.get<std::int64_t>());
    // Unsigned numbers above INT64_MAX, e.g. 18446744073709551615, become doubles and lose exact
    // digits; smaller ones read as integers.
    case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return PreferenceValue(static_cast<std::int64_t>(number));
        return PreferenceValue(static_cast<double>(number));
    }
    case Type::number_float: return PreferenceValue(value.get<double>());
    case Type::string: return PreferenceValue(value.get<std::string>());
    default: return std::nullopt;
    }
}

nlohmann::json toJson(const PreferenceValue& value)
{
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

// Free name for the damaged file: "<name>.corrupt", then "<name>.corrupt.1", ...
std::filesystem::path corruptName(const std::filesystem::path& file)
{
    std::filesystem::path candidate = file;
    candidate += ".corrupt";
    std::error_code error;
    // symlink_status makes a dangling link count as taken; if file.corrupt and file.corrupt.1 both
    // exist, the result is file.corrupt.2.
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n) {
        candidate = file;
        candidate += ".corrupt." + std::to_string(n);
    }
    return candidate;
}

template <class T>
std::optional<T> only(const std::optional<PreferenceValue>& stored)
{
    // There is no conversion: a stored 1.5 gives nullopt for integer(), and a stored 3 gives
    // nullopt for text().
    if (stored && std::holds_alternative<T>(*stored)) return std::get<T>(*stored);
    return std::nullopt;
}

} // namespace

std::optional<bool> Preferences::boolean(const std::string& key) const { return only<bool>(value(key)); }

std::optional<std::int64_t> Preferences::integer(const std::string& key) const
{
    return only<std::int64_t>(value(key));
}

std::optional<double> Preferences::real(const std::string& key) const
{
    // A whole number is a number too; a Boolean is not.
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (std::holds_alternative<double>(*stored)) return std::get<double>(*stored);
    // A stored integer 3 reads as 3.0.
    if (std::holds_alternative<std::int64_t>(*stored)) return static_cast<double>(std::get<std::int64_t>(*stored));
    return std::nullopt;
}

std::optional<std::string> Preferences::text(const std::string& key) const { return only<std::string>(value(key)); }

std::optional<PreferenceValue> MemoryPreferences::value(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void MemoryPreferences::set(const std::string& key, PreferenceValue value)
{
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(value));
}

void MemoryPreferences::remove(const std::string& key)
{
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file)
    : file_(std::move(file)), document_(std::make_unique<nlohmann::json>(nlohmann::json::object()))
{
    std::error_code error;
    // A missing file gives an empty object that is not marked damaged.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_, error))) return;
    // Something that is not a file (a folder) reads as empty and is left alone; its saves fail aloud.
    if (!std::filesystem::is_regular_file(file_, error)) return;
    // A file that cannot be opened leaves contents empty, as does an empty file; both fail to
    // parse and are marked damaged.
    std::ifstream in(file_, std::ios::binary);
    std::string contents;
    try {
        if (in) contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        contents.clear();
    }
    // With exceptions off, bad input parses to a discarded value, so the constructor does not
    // throw on bad contents.
    auto parsed = nlohmann::json::parse(contents, nullptr, /*allow_exceptions=*/false);
    // A valid JSON array or number at the top level is also treated as damaged.
    if (parsed.is_object()) {
        *document_ = std::move(parsed);
    } else {
        damaged_ = true;
    }
}

std::optional<PreferenceValue> JsonFilePreferences::value(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto found = document_->find(key);
    if (found == document_->end()) return std::nullopt;
    return fromJson(*found);
}

void JsonFilePreferences::set(const std::string& key, PreferenceValue value)
{
    nlohmann::json entry = toJson(value);
    // Refuse what could not be written back as JSON before anything changes.
    static_cast<void>(json::compact(nlohmann::json{{key, entry}}));
    std::lock_guard lock(mutex_);
    (*document_)[key] = std::move(entry);
    // The change stays in memory even when the save fails; lastSaveFailed and saveError report the
    // failure.
    saveLocked();
}

void JsonFilePreferences::remove(const std::string& key)
{
    std::lock_guard lock(mutex_);
    // Removing an absent key writes nothing, so it does not move a damaged file aside either.
    if (document_->erase(key) == 0) return;
    saveLocked();
}

JsonFilePreferences::~JsonFilePreferences() = default;

bool JsonFilePreferences::lastSaveFailed() const
{
    std::lock_guard lock(mutex_);
    return lastSaveFailed_;
}

std::optional<std::string> JsonFilePreferences::saveError() const
{
    std::lock_guard lock(mutex_);
    if (!lastSaveFailed_) return std::nullopt;
    return saveError_;
}

void JsonFilePreferences::removeLeftoverFiles(const std::filesystem::path& file) noexcept
{
    std::error_code ignored; // what cannot go now goes with the next start
    removeTemporaryFiles(file, ignored);
}

void JsonFilePreferences::saveLocked()
{
    try {
        if (damaged_) {
            // Keep what we could not read rather than write over it.
            std::filesystem::rename(file_, corruptName(file_));
            damaged_ = false;
        }
        // On a fresh machine the config folder does not exist yet; made private, as the data folder.
        if (file_.has_parent_path()) paths::createPrivateFolders(file_.parent_path());
        // Each save writes the whole document, pretty-printed with sorted keys, with mode 0600.
        writeFileAtomically(file_, json::pretty(*document_), 0600);
        lastSaveFailed_ = false;
        saveError_.clear();
    } catch (const std::filesystem::filesystem_error& error) {
        lastSaveFailed_ = true;
        saveError_ = FileError::describe("The settings could not be saved", error.code());
    }
}

std::filesystem::path defaultPreferencesFile() { return paths::configFolder() / "preferences.json"; }

std::shared_ptr<Preferences> defaultPreferences()
{
    // Created once, on the first call, in a thread-safe way; the file path is fixed at that
    // moment, so a later overrideForTesting does not move it.
    static const std::shared_ptr<Preferences> shared = std::make_shared<JsonFilePreferences>(defaultPreferencesFile());
    return shared;
}

} // namespace tarnwell
