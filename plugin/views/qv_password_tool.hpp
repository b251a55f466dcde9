#pragma once
// What the secure keypad owns in secure mode: the keystroke store and the RSA keys of
// the keypad's key set, from the deployment profile's "keypad" section.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/views/qv_password_util.hpp"

class QVPasswordTool {
 public:
  explicit QVPasswordTool(std::int32_t keySet) : keySet_(keySet) {}
  QVPasswordTool(const QVPasswordTool&) = delete;
  QVPasswordTool& operator=(const QVPasswordTool&) = delete;

  void encryptText(std::string_view text) { store_.encryptText(text); }
  void deleteEncrypted() noexcept { store_.deleteEncrypted(); }
  void cleanSecurity() noexcept { store_.cleanSecurity(); }

  // The key set's pay-data and PIN-block moduli (decimal); nullopt for a key set
  // without keys.
  std::optional<std::string> payDataKey() const;
  std::optional<std::string> messageKey() const;
  // The store's outputs under the key set's keys; nullopt without a key.
  std::optional<std::string> getPayData();
  std::optional<std::string> getMessage(std::string_view cardNumber);
  // Whether getMessage gives one, without making it.
  bool canGiveMessage();
  // Whether getPayData gives one, without making it.
  bool canGivePayData();

  std::int32_t keySet() const noexcept { return keySet_; }
  const QVPPasswordUtil& store() const noexcept { return store_; }

 private:
  // Joins the six enciphered pieces in order and deciphers them under the built-in key;
  // a key held in any other number of pieces gives none.
  std::optional<std::string> decryptKeyPieces(std::string_view profileKey) const;

  QVPPasswordUtil store_;
  std::int32_t keySet_;
  // The PIN-block modulus once deciphered: a public value, kept so that each PIN block
  // does not decipher the pieces again.
  mutable std::optional<std::string> messageKey_;
};
