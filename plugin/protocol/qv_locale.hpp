#pragma once
// The plugin's string table: every text the plugin shows (apart from the server's own)
// by numeric id, in Chinese or English, chosen once per process from the user's first
// preferred language.
#include <memory>
#include <span>
#include <string>

struct LocaleEntry {
  int id;
  const char* text;
};

class QVLocale {
 public:
  virtual ~QVLocale() = default;

  // The table of the first preferred language ("zh..." in any case gives Chinese, any
  // other or no language English), created on the first call.
  static std::shared_ptr<QVLocale> instance();
  static void destory();

  // The text of the id, or the empty text when this language holds none.
  std::string getStringById(int id) const;

 protected:
  // Entries sorted by id; the base class holds none.
  virtual std::span<const LocaleEntry> entries() const { return {}; }
};

class QVLocaleCN : public QVLocale {
 protected:
  std::span<const LocaleEntry> entries() const override;
};

class QVLocaleEN : public QVLocale {
 protected:
  std::span<const LocaleEntry> entries() const override;
};
