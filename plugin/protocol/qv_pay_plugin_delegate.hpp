#pragma once
// The host's result delegate of the payment plugin. The host hands it to the entry
// (plugin/entry/), but it is declared here, beside the session model that holds it and
// reports the result to it, so that no lower layer includes the entry.
#include "platform/foundation/json.hpp"

class QVPayPluginDelegate {
 public:
  virtual ~QVPayPluginDelegate() = default;

  // {"code": "success", "fail" or "cancel"; "data": the server's reserved text or ""}.
  virtual void QVPayPluginResult(const platform::Json& result) = 0;

  // The wallet payment data of a wallet-password payment. Optional: answers false when
  // the host does not implement it; the host then answers through the notification
  // "WalletDidVerifyPWDNotification".
  virtual bool WalletPayResult(const platform::Json& data) {
    (void)data;
    return false;
  }
};
