/*
 * Holds the standard defaults as one in-memory dictionary guarded by a mutex. The dictionary is
 * loaded from a property-list file in the current sandbox's preferences folder at first use and on
 * each reload. Each set or remove builds a changed copy, writes it whole as a binary list, and
 * swaps it in only when the write succeeds, so memory never runs ahead of the file. Reads fall
 * back to the device's preferred languages for the languages key when nothing is stored there, and
 * typed reads turn a value of another type into nullopt.
 */
#include "platform/storage/user_defaults.hpp"

#include "platform/foundation/device.hpp"
#include "platform/storage/sandbox.hpp"

namespace platform {

namespace {
constexpr std::string_view kLanguagesKey = "AppleLanguages";
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults* defaults = [] {
    auto* d = new UserDefaults();
    d->reload();
    return d;
  }();
  return *defaults;
}

std::filesystem::path UserDefaults::file() const {
  return AppSandbox::current().preferencesDirectory() / "standard-defaults.plist";
}

void UserDefaults::reload() {
  // The file is read outside the lock. A missing or malformed file, or one whose top level is not
  // a dictionary, leaves the defaults empty rather than failing.
  auto stored = readPropertyList(file());
  std::lock_guard lock(mutex_);
  const auto* dictionary = stored ? stored->get<PlistDictionary>() : nullptr;
  values_ = dictionary ? *dictionary : PlistDictionary{};
}

std::optional<PlistValue> UserDefaults::object(std::string_view key) const {
  {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) return it->second;
  }
  // The fallback is built fresh on every read, so it follows later changes to the device profile
  // until the key is set.
  if (key == kLanguagesKey) {
    PlistArray languages;
    for (const auto& language : Device::profile().preferredLanguages) languages.emplace_back(language);
    return PlistValue(std::move(languages));
  }
  return std::nullopt;
}

namespace {
template <class T>
std::optional<T> typed(const std::optional<PlistValue>& value) {
  if (!value) return std::nullopt;
  if (const T* v = value->get<T>()) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> UserDefaults::string(std::string_view key) const { return typed<std::string>(object(key)); }
std::optional<bool> UserDefaults::boolean(std::string_view key) const { return typed<bool>(object(key)); }
std::optional<PlistArray> UserDefaults::array(std::string_view key) const { return typed<PlistArray>(object(key)); }
std::optional<PlistDictionary> UserDefaults::dictionary(std::string_view key) const {
  return typed<PlistDictionary>(object(key));
}

std::optional<double> UserDefaults::number(std::string_view key) const {
  auto value = object(key);
  if (!value) return std::nullopt;
  // Integers widen to double, so a stored 3 reads as 3.0; every other type falls through to
  // typed<double>.
  if (auto* i = value->get<std::int64_t>()) return static_cast<double>(*i);
  return typed<double>(value);
}

std::vector<std::string> UserDefaults::preferredLanguages() const {
  std::vector<std::string> out;
  if (auto languages = array(kLanguagesKey)) {
    for (const auto& item : *languages) {
      if (auto* s = item.get<std::string>()) out.push_back(*s);
    }
  }
  return out;
}

// The file is replaced before set() returns, without waiting for the device: a later
// read, a normal exit and going to the background find the value, as with the phone's
// defaults, and a set costs no flush to storage.
bool UserDefaults::persist(const PlistDictionary& values) const {
  return writePropertyList(file(), PlistValue(values), PlistFormat::Binary, WriteDurability::Replaced);
}

bool UserDefaults::set(std::string_view key, PlistValue value) {
  std::lock_guard lock(mutex_);
  // The file already holds it: hosts clear their keys on every exit.
  if (auto it = values_.find(key); it != values_.end() && it->second == value) return true;
  PlistDictionary next = values_;
  next.insert_or_assign(std::string(key), std::move(value));
  if (!persist(next)) return false;
  values_ = std::move(next);
  return true;
}

bool UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  PlistDictionary next = values_;
  auto it = next.find(key);
  // A missing key counts as removed and leaves the file untouched.
  if (it == next.end()) return true;
  next.erase(it);
  if (!persist(next)) return false;
  values_ = std::move(next);
  return true;
}

}  // namespace platform
