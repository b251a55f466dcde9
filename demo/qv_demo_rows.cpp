/*
 * Builds the demo's rows by joining the fixed per-row table kRows with per-row settings read from
 * the deployment profile's "demo" section on each call. A row's fetch address is its scheme, the
 * host setting of its hostRow and its path, and its detail kind picks what the cell's second line
 * shows.
 */
#include "demo/qv_demo_rows.hpp"

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"

namespace qvpaydemo {
namespace {

// Which text fills a row's detail line.
enum class Detail { None, FetchAddress, Mode, DisplayAddress };

struct RowSpec {
  const char* mode;
  bool https;
  const char* path;  // none for row 0
  Detail detail;
  // Rows 2 and 9 name rows 1 and 7 here, so they share those hosts.
  int hostRow;       // the row whose host the fetch uses
  const char* fixedLabel;
};

// For example row 5: mode "02", http, the host setting of row 5 and path /sim/app.jsp?user=admin;
// its detail line repeats that address.
constexpr RowSpec kRows[kRowCount] = {
    {"00", false, nullptr, Detail::None, 0, nullptr},
    {"00", false, "/sim/app.jsp?user=test", Detail::FetchAddress, 1, nullptr},
    {"00", false, "/sim/app.jsp?user=admin", Detail::FetchAddress, 1, nullptr},
    {"00", false, "/sim/getacptn", Detail::Mode, 3, nullptr},
    {"01", false, "/sim/gettn", Detail::Mode, 4, "QVMP-PM环境"},
    {"02", false, "/sim/app.jsp?user=admin", Detail::FetchAddress, 5, nullptr},
    {"02", true, "/sim/app.jsp?user=admin", Detail::Mode, 6, nullptr},
    {"99", false, "/sim/app.jsp?user=admin", Detail::FetchAddress, 7, nullptr},
    {"98", false, "/sim/getacptn", Detail::FetchAddress, 8, nullptr},
    {"99", false, "/sim/app.jsp?user=admin", Detail::FetchAddress, 7, nullptr},
    {"CF", false, "/sim/app.jsp?user=admin", Detail::DisplayAddress, 10, nullptr},
    {"CF", false, "/sim/app.jsp?user=admin", Detail::FetchAddress, 11, nullptr},
};

const platform::Json& settingsOf(int row) {
  static const platform::Json none = platform::Json::object();
  const platform::Json* rows = platform::arrayMember(platform::deploySection("demo"), "rows");
  // A profile without a rows array, or with fewer entries than the row asked for, yields an empty
  // object, so every key looked up on it is absent.
  if (!rows || row < 0 || static_cast<std::size_t>(row) >= rows->size()) return none;
  return (*rows)[static_cast<std::size_t>(row)];
}

}  // namespace

std::vector<DemoRow> demoRows() {
  std::vector<DemoRow> rows;
  for (int i = 0; i < kRowCount; ++i) {
    const RowSpec& entry = kRows[i];
    DemoRow row;
    row.mode = entry.mode;
    // Row 4's label is fixed in the table and ignores the profile.
    row.label = entry.fixedLabel ? entry.fixedLabel : platform::stringOr(settingsOf(i), "label");
    if (entry.path) {
      row.fetchAddress = std::string(entry.https ? "https://" : "http://") +
                         platform::stringOr(settingsOf(entry.hostRow), "host") + entry.path;
    }
    switch (entry.detail) {
      case Detail::None:
        break;
      case Detail::FetchAddress:
        row.detail = row.fetchAddress.value_or("");
        break;
      case Detail::Mode:
        // For row 4 this gives "mode=01".
        row.detail = "mode=" + row.mode;
        break;
      case Detail::DisplayAddress:
        // Row 10 shows a profile-given display address in place of the address it fetches from.
        row.detail = platform::stringOr(settingsOf(i), "displayAddress");
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qvpaydemo
