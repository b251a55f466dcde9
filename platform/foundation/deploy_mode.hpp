#pragma once
// The server mode a host names by its text ("00", "01", "02", "95", "98", "99", "CF"): the
// deployment a payment runs against. Parsed once from the text; every fact the kit keys
// on the mode (which key set each side ciphers with, which endpoints are trusted as
// production, which may be plain HTTP, which analytics key counts) comes from one table, so that the payment control,
// the plugin and its keypad cannot disagree. Texts compare exactly ("cf" is not "CF").
// A text the kit does not know, the empty one among them, keeps its text and has the
// facts of the development modes: the third key sets, no production trust, TLS only.
#include <string>
#include <string_view>

namespace platform {

class DeployMode {
 public:
  // The mode of `text`; an absent mode is the empty text.
  explicit DeployMode(std::string_view text = {});

  // The text as the host gave it.
  const std::string& text() const { return text_; }
  // Whether the table has a row of its own for the text.
  bool known() const;

  // The payment control's configuration-server key set: 4 ("00", "95"), 2 ("01"), else 3.
  int configKeySet() const;
  // The plugin protocol's key set: "00" and "95" 4, or 9 with a valid url index; "01"
  // always 2; any other mode 3, or 7 with a valid url index.
  int pluginKeySet(bool validUrlIndex) const;
  // The keypad's PIN key set: 8 ("00", "95"), 5 ("01"), else 6.
  int keypadKeySet() const;
  // Whether the mode runs against the production endpoints over HTTPS ("00", "02", "95").
  bool isProduction() const;
  // Whether the plugin may speak plain HTTP to the mode's endpoint ("99", "CF").
  bool allowsPlainHttp() const;
  // Whether the deployment stores the plugin's endpoint of the mode enciphered ("95").
  bool hasEncipheredEndpoint() const;
  // Whether the plugin's analytics session takes the deployment's production app key:
  // "00" alone; every other mode takes the other key.
  bool takesProductionAnalyticsKey() const;
  // The row of the configuration origins the mode reads: "02" shares "00"'s servers and
  // differs only in its key set; every other mode reads its own text.
  std::string_view configOrigin() const;

  bool operator==(const DeployMode& other) const { return text_ == other.text_; }

  struct Facts;

 private:
  std::string text_;
  const Facts* facts_;
};

}  // namespace platform
