#pragma once
// The standard user defaults: values by key, persisted as a property list in the
// sandbox's preferences. "AppleLanguages" reads the device's preferred languages
// unless it was set.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/property_list.hpp"

namespace platform {

class UserDefaults {
 public:
  static UserDefaults& standard();

  std::optional<PlistValue> object(std::string_view key) const;
  // Typed reads: nullopt when absent or of another type.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;  // integers and reals
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<PlistArray> array(std::string_view key) const;
  std::optional<PlistDictionary> dictionary(std::string_view key) const;
  std::vector<std::string> preferredLanguages() const;  // the texts of "AppleLanguages"

  // Stores and persists at once (the file is replaced before it returns; a value equal
  // to the stored one leaves the file alone); false (nothing changed) when the value has
  // no property-list form or the file cannot be written.
  bool set(std::string_view key, PlistValue value);
  bool remove(std::string_view key);

  // Reads the file again (the sandbox changed or another writer replaced it).
  void reload();

 private:
  UserDefaults() = default;
  std::filesystem::path file() const;
  bool persist(const PlistDictionary& values) const;
  mutable std::mutex mutex_;
  PlistDictionary values_;
};

}  // namespace platform
