// The session fuzz entry's replies: each member of a shape kept, dropped, emptied, of the
// wrong type or out of range, message boxes put in their place, error replies of every
// type with and without "reopen_flag", broken bodies, dropped connections, slow replies.
#include "fuzz/session_replies.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "platform/foundation/json.hpp"
#include "platform/storage/files.hpp"

namespace qvfuzz {
namespace {

using platform::Json;

// The reply shapes by command, and the message boxes found in them.
struct Shapes {
  std::vector<std::pair<std::string, std::vector<Json>>> replies;
  std::vector<Json> boxes;

  const std::vector<Json>& of(const std::string& command) const {
    for (const auto& [name, shapes] : replies)
      if (name == command) return shapes;
    // Message-box actions name their own command; their replies are read as rules.
    return of("rules");
  }
};

const Shapes& shapes() {
  static const Shapes table = [] {
    Shapes out;
    const auto text = platform::readTextFile(std::filesystem::path(QV_FUZZ_SHAPES));
    const auto file = text ? platform::parseJson(*text) : std::nullopt;
    const Json* replies = file ? platform::objectMember(*file, "replies") : nullptr;
    const Json* boxes = file ? platform::arrayMember(*file, "boxes") : nullptr;
    expect(replies && boxes && replies->contains("rules"), "the reply shapes are readable");
    for (auto it = replies->begin(); it != replies->end(); ++it)
      out.replies.emplace_back(it.key(), it->get<std::vector<Json>>());
    out.boxes = boxes->get<std::vector<Json>>();
    return out;
  }();
  return table;
}

// Members a reply could carry beside its shape's.
constexpr const char* kKeys[] = {"upgrade_info",
                                 "type",
                                 "url",
                                 "desc",
                                 "rules",
                                 "status",
                                 "reserved",
                                 "order",
                                 "cards",
                                 "user_cards",
                                 "user_info",
                                 "other_card_info",
                                 "input_info",
                                 "points",
                                 "reopen_flag",
                                 "fail_msg",
                                 "openByCounterMsgBox",
                                 "cardExpireMsgBox",
                                 "restrictPayMsgBox",
                                 "title",
                                 "text",
                                 "func",
                                 "cancel",
                                 "label",
                                 "action",
                                 "name",
                                 "value",
                                 "placeholder",
                                 "timeout_msg",
                                 "succ_info",
                                 "entrust_rules",
                                 "followrules_button",
                                 "rules_button",
                                 "init_button",
                                 "promotion",
                                 "instalment",
                                 "available",
                                 "checked",
                                 "required",
                                 "error_info",
                                 "pay_msg",
                                 "luck_draw"};
// Texts out of a member's range: codes no table knows, the known codes in the wrong
// place, empty and overlong texts, a number given as text.
constexpr const char* kOddTexts[] = {
    "",
    "02",
    "04",
    "99",
    "-1",
    "0",
    "1",
    "00",
    "01",
    "03",
    "05",
    "21",
    "x",
    "init",
    "rules",
    "pay",
    "http://127.0.0.1:1/x",
    "1e400",
    "12.5",
    "a very long text that wraps over more than one line of the screen, and over the next one too, twice"};
// The "resp" of an error reply: refused (2001), session ended (2004), reopen (2011 with
// the flag), and the codes that are not success.
constexpr const char* kErrorResps[] = {"01", "21", "05", "", "0", "000", "99"};
constexpr qvtest::PaymentFault kFaults[] = {
    qvtest::PaymentFault::Status401,        qvtest::PaymentFault::Status404,
    qvtest::PaymentFault::Status500,        qvtest::PaymentFault::EmptyBody,
    qvtest::PaymentFault::NonHexBody,       qvtest::PaymentFault::OddLengthBody,
    qvtest::PaymentFault::ArrayBody,        qvtest::PaymentFault::NonJsonBody,
    qvtest::PaymentFault::DropConnection,   qvtest::PaymentFault::CloseBeforeReply,
    qvtest::PaymentFault::ResetBeforeReply, qvtest::PaymentFault::TlsCutBeforeReply};

// A server text of any length up to 4,095 characters, in Latin words or in Chinese: a
// message, a refusal or a box's text that may outgrow the screen.
std::string serverText(Reader& in) {
  static const std::string latin =
      "The payment was refused by the issuing bank, call the number on the back of the card. ";
  // Each character three bytes in UTF-8.
  static const std::string chinese = "支付失败，发卡银行拒绝了本次交易，请联系银行或更换银行卡后再试。";
  const std::uint8_t how = in.byte();
  const std::size_t length = static_cast<std::size_t>(how & 0x7f) << 5 | (in.byte() & 31);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (how & 0x80) text += chinese.substr(i * 3 % chinese.size(), 3);
    else text += latin[i % latin.size()];
  }
  return text;
}

// One of the odd texts, or (an eighth of the time) a server text of any length.
Json oddText(Reader& in) {
  const std::uint8_t which = in.byte();
  if (which >= 0xE0) return serverText(in);
  return kOddTexts[which % std::size(kOddTexts)];
}

// The members a rules reply names its message boxes by.
constexpr const char* kBoxNames[] = {"restrictPayMsgBox", "openByCounterMsgBox", "cardExpireMsgBox"};

// The members a screen lays the payer's rows and buttons out from, in the order a lean
// plan drops them: the first one the shape has goes when the plan ends there.
constexpr const char* kRowMembers[] = {"input_info",         "rules",           "init_button", "rules_button",
                                       "followrules_button", "other_card_info", "cards",       "user_cards",
                                       "entrust_rules",      "options",         "instalment"};

// One of the shape's own top-level members taken out: a row member the shape has, else
// any other. Taken out with a change instead, a member is one node among all of the
// reply's (an init reply has dozens) and one change of six, several exact bytes deep.
void dropMember(Json& params, Reader& in) {
  if (!params.is_object()) return;
  std::vector<std::string> names;
  for (const char* name : kRowMembers)
    if (params.contains(name)) names.emplace_back(name);
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (it.key() == "sid" || it.key() == "secret" || std::find(names.begin(), names.end(), it.key()) != names.end())
      continue;  // the session's own, see collect(); or named already
    names.push_back(it.key());
  }
  if (!names.empty()) params.erase(names[in.byte() % names.size()]);
}

// A message box as a server may send it: each of its buttons ("func", "cancel") absent,
// without its label, with a label that is not a text, or kept; and one in four with a
// server text of any length. The shapes' own boxes keep their buttons; these lean the
// other way (a plan that ends here drops both), so a box with no button the payer can tap
// is one byte away, not a lucky pair of changes deep in a reply.
Json messageBox(Reader& in) {
  Json box = shapes().boxes[in.byte() % shapes().boxes.size()];
  const std::uint8_t buttons = in.byte();
  if (buttons / 16 % 4 == 3) box["text"] = serverText(in);
  for (const auto& [name, how] : {std::pair{"func", buttons % 4}, std::pair{"cancel", buttons / 4 % 4}}) {
    if (how == 0) box.erase(name);
    if (how == 0 || how == 3 || !platform::objectMember(box, name)) continue;
    if (how == 1) box[name].erase("label");
    else box[name]["label"] = 7;
  }
  return box;
}

Json randomValue(Reader& in) {
  switch (in.byte() % 6) {
    case 0: return oddText(in);
    case 1: return static_cast<int>(in.byte()) - 64;
    case 2: return in.byte() % 2 == 0;
    case 3: return nullptr;
    case 4: return Json::array();
    default: return messageBox(in);
  }
}

Json emptied(const Json& value) {
  if (value.is_string()) return "";
  if (value.is_object()) return Json::object();
  if (value.is_array()) return Json::array();
  if (value.is_number()) return 0;
  return nullptr;
}

Json wrongType(const Json& value, Reader& in) {
  if (value.is_string()) return in.byte() % 2 ? Json(7) : Json(true);
  if (value.is_number()) return value.dump();
  if (value.is_object()) return in.byte() % 2 ? Json("x") : Json::array({value});
  if (value.is_array()) return in.byte() % 2 ? Json("x") : Json::object();
  return "1";
}

Json outOfRange(const Json& value, Reader& in) {
  if (value.is_number()) {
    constexpr double odd[] = {-1, 0, 1e9, 1.5, -0.5};
    return odd[in.byte() % 5];
  }
  if (value.is_array() && !value.empty()) {
    Json many = Json::array();
    for (int i = 0; i < 24; ++i) many.push_back(value[static_cast<std::size_t>(i) % value.size()]);
    return many;
  }
  if (value.is_object()) {
    Json more = value;
    more[pick(in, kKeys)] = randomValue(in);
    return more;
  }
  return oddText(in);
}

// A value of the reply and where it sits, so that it can be taken out.
struct Node {
  Json* value;
  Json* parent;  // null for the params themselves
  std::string key;
  std::size_t index;
};

void collect(Json& value, Json* parent, const std::string& key, std::size_t index, std::vector<Node>& out) {
  out.push_back({&value, parent, key, index});
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The session's id and key are the server's own bookkeeping: broken, every later
      // request is one the server cannot read, which says nothing about the kit.
      if (it.key() == "sid" || it.key() == "secret") continue;
      collect(*it, &value, it.key(), 0, out);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collect(value[i], &value, "", i, out);
  }
}

// The rest of the plan, two bytes a change: which value of the reply (in tree order),
// and what becomes of it. Each change lands anywhere by itself, so one inserted pair
// reaches any member of any shape.
Json mutate(Json params, Reader& in) {
  for (int changes = 0; changes < 16 && !in.empty(); ++changes) {
    std::vector<Node> nodes;
    collect(params, nullptr, "", 0, nodes);
    const Node node = nodes[in.byte() % nodes.size()];
    Json& value = *node.value;
    switch (in.byte() % 6) {
      case 0:  // absent
        if (!node.parent) value = Json::object();
        else if (node.parent->is_object()) node.parent->erase(node.key);
        else node.parent->erase(node.index);
        break;
      case 1: value = emptied(value); break;
      case 2: value = wrongType(value, in); break;
      case 3: value = outOfRange(value, in); break;
      case 4: value = messageBox(in); break;
      default:
        if (value.is_object()) value[pick(in, kKeys)] = randomValue(in);
        else value = randomValue(in);
        break;
    }
  }
  return params;
}

}  // namespace

qvtest::PaymentStep replyOfPlan(const std::string& command, const std::string& plan, const std::string& sid,
                                double& delay) {
  Reader in(Input(reinterpret_cast<const std::uint8_t*>(plan.data()), plan.size()));
  const std::uint8_t kind = in.byte();
  qvtest::PaymentStep step{.command = command};
  delay = 0;
  switch (kind >> 5) {
    case 1: delay = 0.2; break;
    case 2: delay = 1.5; break;
    default: break;
  }
  const std::uint8_t road = kind % 32;
  // The kinds a seed's plan takes (below 0x60) keep their meaning; the ones above, once
  // mere copies of the kinds without a delay, lean: a mutation of any plan's first byte
  // lands on one more often than not.
  const bool lean = kind >= 0x60;
  if (road >= 28) {
    step.fault = pick(in, kFaults);
  } else if (road >= 22) {
    Json params = Json::object();
    // Leaning, the failure that asks to start again (2011): the screens that do not
    // restart a payment leave it to the base.
    switch (lean ? 0 : in.byte() % 5) {
      case 0: params["reopen_flag"] = "0"; break;
      case 1: params["reopen_flag"] = "1"; break;
      case 2: params["reopen_flag"] = 0; break;
      default: break;
    }
    if (in.byte() % 2) params["fail_msg"] = oddText(in);
    step.reply = Json::object();
    if (lean) step.reply["resp"] = "01";  // "21" would end the session (2004) instead
    else if (const std::uint8_t resp = in.byte() % 8; resp < 7) step.reply["resp"] = kErrorResps[resp];
    switch (in.byte() % 4) {
      case 0: break;
      case 1: step.reply["msg"] = 5; break;
      case 2: step.reply["msg"] = "Card refused by bank"; break;
      default: step.reply["msg"] = serverText(in); break;
    }
    step.reply["params"] = params;
  } else {
    const auto& list = shapes().of(command);
    const Json& shape = list[in.byte() % list.size()];
    Json params = shape;
    if (lean) dropMember(params, in);
    // The screens read a box only under its own name in a rules reply, so a box put in
    // anywhere else is seldom shown: this road, as likely as the plain one, puts one
    // where it is read.
    if (road >= 11 && params.is_object()) {
      const char* name = pick(in, kBoxNames);
      params[name] = messageBox(in);
    }
    params = mutate(std::move(params), in);
    if (platform::member(shape, "sid")) {  // kept, see collect()
      if (!params.is_object()) params = Json::object();
      params["sid"] = sid;
    }
    step.reply = {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}};
  }
  return step;
}

}  // namespace qvfuzz
