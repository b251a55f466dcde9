#pragma once
// The payment server's values the plugin branches on, by name, beside the command ids of
// qv_mp_service.hpp: what a reply's texts mean and the session's pay kind.
#include <string>
#include <string_view>

// "status" of an outcome query's reply, and of the promotion panel's points query.
inline constexpr std::string_view kQueryStatusSucceeded = "00";
inline constexpr std::string_view kQueryStatusPending = "01";
inline constexpr std::string_view kQueryStatusFailed = "03";

// "resp" of a refusal for good: the plugin ends after the message.
inline constexpr std::string_view kRespRefusedForGood = "21";

// "type" of the init reply's "upgrade_info".
inline constexpr std::string_view kUpgradeTypeOffered = "01";
inline constexpr std::string_view kUpgradeTypeRequired = "02";

// payType of the session model (and the order screen's pay mode).
enum QVPayType : long {
  kPayTypeAccount = 100,  // account login pay
  kPayTypeCard = 101,     // bank-card pay
};

// The prefix of the analytics events that name the pay kind: "bankpay_" for card pay,
// "loginpay_" for any other pay type.
inline std::string payKindPrefix(long payType) { return payType == kPayTypeCard ? "bankpay_" : "loginpay_"; }
