#pragma once
// The plugin's string table: every text the plugin shows (apart from the server's own)
// by numeric id, in Chinese or English, chosen once per process from the user's first
// preferred language.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // The text of the id with its placeholder marks filled in (see formatText).
  std::string getStringById(int id, const std::vector<std::string>& args) const;

  // Fills a table text's marks: each "%@" and each "%d" takes the next argument, in
  // order, as it stands; "%%" is one "%". A mark left without an argument shows nothing,
  // and arguments beyond the marks are dropped, so a table that lost or gained a mark
  // never shows a raw mark or someone else's text. Any other "%" sequence stays as it is.
  static std::string formatText(std::string_view format, const std::vector<std::string>& args);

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
