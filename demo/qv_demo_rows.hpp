#pragma once
// The demo's environment table: 12 rows. Row 0 takes a typed production tn; every
// other row fetches a tn from its merchant-simulator host. Modes, schemes, paths and
// what the detail line shows belong to the rows; labels (except row 4's), hosts and
// row 10's display address are settings of the deployment profile's "demo" section.
#include <optional>
#include <string>
#include <vector>

namespace qvpaydemo {

struct DemoRow {
  std::string label;
  std::string mode;
  // The simulator address the tn comes from (none for row 0).
  std::optional<std::string> fetchAddress;
  // The cell's detail line.
  std::string detail;
};

inline constexpr int kRowCount = 12;

// The rows as the profile in force gives them (read on every call).
std::vector<DemoRow> demoRows();

}  // namespace qvpaydemo
