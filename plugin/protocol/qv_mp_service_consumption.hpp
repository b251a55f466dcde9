#pragma once
// The service object every screen holds: the payment-flow commands on top of the
// protocol layer, one request operation and one reply handler each.
#include "plugin/protocol/qv_mp_service.hpp"

class QVMPServiceConsumption : public QVMPService {
 public:
  static std::shared_ptr<QVMPServiceConsumption> create();

  void postUnBindCardRequestWithCardId(const std::string& cardId);
  // Flag "1" sends the second argument as "card", any other flag as "pan".
  void postRulesRequestWithFlag(const std::string& flag, std::string_view param, const std::string& payType,
                                const std::string& payMode);
  void postFollowRulesRequestWithParams(std::string_view fragment);
  void postOpenRulesRequestWithFlag(const std::string& flag, std::string_view param);
  void postGetLoginRequest();
  void postGetUserInfoRequestWithParams(std::string_view fragment);
  void postModifyPhoneRequestWithCard(const std::string& cardId);
  void postBingoPromotionRequest();
  void postReopenRequest();
  void postBindCardRulesRequestWithParams(std::string_view fragment);
  void postPromotionScore(const std::string& cmd, const std::optional<std::string>& uuid);
  void postPromotionCoupon(const std::string& cmd, const std::string& element);
  void postGetInstalmentWithCmd(const std::string& cmd, const std::string& element);

 protected:
  QVMPServiceConsumption() = default;
  bool parseQVMPResponse(const platform::Json& reply) override;

 private:
  void send(long command, std::optional<std::string> body);
  void parseRulesResponse(const platform::Json& reply);
};
