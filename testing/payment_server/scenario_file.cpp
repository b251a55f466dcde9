#include "testing/payment_server/scenario_file.hpp"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "testing/payment_server/payment_scenarios.hpp"

namespace qvtest {
namespace {

using platform::Json;

struct Place {
  const std::string& origin;
  std::string where;
  [[noreturn]] void fail(const std::string& why) const {
    throw ScenarioError(origin + ": " + (where.empty() ? "" : where + ": ") + why);
  }
  Place at(const std::string& more) const { return {origin, where.empty() ? more : where + "." + more}; }
};

void onlyKnown(const Json& object, std::initializer_list<std::string_view> known, const Place& place) {
  if (!object.is_object()) place.fail("is not an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) place.fail("unknown member \"" + it.key() + "\"");
  }
}

std::string text(const Json& object, std::string_view key, const Place& place, bool required = false) {
  const Json* value = platform::member(object, key);
  if (!value) {
    if (required) place.fail("lacks \"" + std::string(key) + "\"");
    return {};
  }
  if (!value->is_string()) place.at(std::string(key)).fail("is not a text");
  return value->get<std::string>();
}

std::vector<std::string> texts(const Json& object, std::string_view key, const Place& place) {
  std::vector<std::string> out;
  const Json* list = platform::member(object, key);
  if (!list) return out;
  if (!list->is_array()) place.at(std::string(key)).fail("is not a list");
  for (const Json& item : *list) {
    if (!item.is_string()) place.at(std::string(key)).fail("holds something other than texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The request's params pass when every member named by the matcher holds.
std::function<bool(const Json&)> matcherFor(const Json& match, const Place& place) {
  if (!match.is_object()) place.fail("is not an object");
  for (auto it = match.begin(); it != match.end(); ++it) {
    if (it->is_object()) onlyKnown(*it, {"present"}, place.at(it.key()));
    if (it->is_object() && !platform::boolMember(*it, "present")) place.at(it.key()).fail("\"present\" is not true or false");
  }
  return [match](const Json& params) {
    for (auto it = match.begin(); it != match.end(); ++it) {
      const Json* value = platform::member(params, it.key());
      if (it->is_object()) {
        if ((value != nullptr) != platform::boolMember(*it, "present").value_or(true)) return false;
      } else if (!value || *value != *it) {
        return false;
      }
    }
    return true;
  };
}

PaymentStep stepFrom(const Json& item, const Place& place) {
  onlyKnown(item, {"command", "reply", "error", "message", "fault", "times", "delay", "match"}, place);
  const std::string command = text(item, "command", place, true);
  PaymentStep step{.command = command};
  const Json* reply = platform::member(item, "reply");
  const Json* error = platform::member(item, "error");
  if (reply && error) place.fail("has both \"reply\" and \"error\"");
  if (platform::member(item, "message") && !error) place.fail("has a \"message\" without an \"error\"");
  if (reply) {
    if (!reply->is_object()) place.at("reply").fail("is not an object");
    step.reply = *reply;
  }
  if (error) {
    if (!error->is_number_integer()) place.at("error").fail("is not an error type");
    try {
      const std::string message = text(item, "message", place);
      step = message.empty() ? errorStep(command, error->get<long>()) : errorStep(command, error->get<long>(), message);
    } catch (const std::invalid_argument& e) {
      place.at("error").fail(e.what());
    }
  }
  if (platform::member(item, "fault")) {
    const std::string name = text(item, "fault", place);
    auto fault = faultNamed(name);
    if (!fault) place.at("fault").fail("unknown fault \"" + name + "\"");
    if (step.fault != PaymentFault::None) place.fail("has a \"fault\" beside an \"error\" that is one");
    step.fault = *fault;
  }
  if (const Json* times = platform::member(item, "times")) {
    if (!times->is_number_integer() || times->get<long>() < 1) place.at("times").fail("is not a count of 1 or more");
    step.times = times->get<int>();
  }
  if (const Json* delay = platform::member(item, "delay")) {
    if (!delay->is_number() || delay->get<double>() < 0) place.at("delay").fail("is not a number of seconds");
    step.delaySeconds = delay->get<double>();
  }
  if (const Json* match = platform::member(item, "match")) step.matcher = matcherFor(*match, place.at("match"));
  return step;
}

PayerAction actionFrom(const Json& item, const Place& place) {
  static const std::pair<std::string_view, PayerAction::Kind> kinds[] = {
      {"tap", PayerAction::Kind::Tap},       {"type", PayerAction::Kind::Type}, {"screen", PayerAction::Kind::Screen},
      {"advance", PayerAction::Kind::Advance}, {"see", PayerAction::Kind::See},
      {"delete", PayerAction::Kind::Delete}, {"tap-image", PayerAction::Kind::TapImage},
      {"gone", PayerAction::Kind::Gone},     {"toggle", PayerAction::Kind::Toggle},
      {"unseen", PayerAction::Kind::Unseen}};
  if (!item.is_object() || item.size() != 1) place.fail("is not an object of one member");
  const std::string key = item.begin().key();
  const Json& value = item.begin().value();
  for (const auto& [name, kind] : kinds) {
    if (name != key) continue;
    PayerAction action{.kind = kind};
    if (kind == PayerAction::Kind::Advance) {
      if (!value.is_number() || value.get<double>() < 0) place.at(key).fail("is not a number of seconds");
      action.seconds = value.get<double>();
    } else {
      if (!value.is_string()) place.at(key).fail("is not a text");
      action.text = value.get<std::string>();
    }
    return action;
  }
  place.fail("unknown action \"" + key + "\"");
}

}  // namespace

std::optional<PaymentFault> faultNamed(std::string_view name) {
  static const std::pair<std::string_view, PaymentFault> names[] = {
      {"None", PaymentFault::None},
      {"Status401", PaymentFault::Status401},
      {"Status404", PaymentFault::Status404},
      {"Status500", PaymentFault::Status500},
      {"EmptyBody", PaymentFault::EmptyBody},
      {"NonHexBody", PaymentFault::NonHexBody},
      {"OddLengthBody", PaymentFault::OddLengthBody},
      {"ArrayBody", PaymentFault::ArrayBody},
      {"NonJsonBody", PaymentFault::NonJsonBody},
      {"HoldBack", PaymentFault::HoldBack},
      {"DropConnection", PaymentFault::DropConnection},
  };
  for (const auto& [n, fault] : names)
    if (n == name) return fault;
  return std::nullopt;
}

Scenario parseScenario(const Json& file, const std::string& origin) {
  const Place top{origin, ""};
  onlyKnown(file, {"description", "setup", "steps", "payer", "expect"}, top);
  Scenario scenario{.name = std::filesystem::path(origin).stem().string()};
  scenario.description = text(file, "description", top);
  if (const Json* setup = platform::member(file, "setup")) {
    if (!setup->is_object()) top.at("setup").fail("is not an object");
    scenario.setup = *setup;
  }
  const Json* steps = platform::arrayMember(file, "steps");
  if (!steps || steps->empty()) top.fail("has no list of \"steps\"");
  for (std::size_t i = 0; i < steps->size(); ++i) {
    scenario.steps.push_back(stepFrom((*steps)[i], top.at("steps[" + std::to_string(i) + "]")));
    for (int n = 0; n < scenario.steps.back().times; ++n) scenario.requests.push_back(scenario.steps.back().command);
  }
  if (const Json* payer = platform::member(file, "payer")) {
    if (!payer->is_array()) top.at("payer").fail("is not a list");
    for (std::size_t i = 0; i < payer->size(); ++i)
      scenario.payer.push_back(actionFrom((*payer)[i], top.at("payer[" + std::to_string(i) + "]")));
  }
  if (const Json* expect = platform::member(file, "expect")) {
    const Place place = top.at("expect");
    onlyKnown(*expect, {"screens", "requests", "result", "opened"}, place);
    scenario.screens = texts(*expect, "screens", place);
    if (platform::member(*expect, "opened")) scenario.opened = texts(*expect, "opened", place);
    if (platform::member(*expect, "requests")) scenario.requests = texts(*expect, "requests", place);
    if (const Json* result = platform::member(*expect, "result")) {
      onlyKnown(*result, {"code", "data"}, place.at("result"));
      const std::string code = text(*result, "code", place.at("result"), true);
      if (code != "success" && code != "fail" && code != "cancel") place.at("result.code").fail("is not success, fail or cancel");
      text(*result, "data", place.at("result"));
      scenario.result = *result;
    }
  }
  return scenario;
}

Scenario loadScenario(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(path.string() + ": cannot be read");
  std::ostringstream content;
  content << in.rdbuf();
  auto file = platform::parseJson(content.str());
  if (!file) throw ScenarioError(path.string() + ": is not JSON");
  return parseScenario(*file, path.string());
}

std::filesystem::path scenarioPath(std::string_view name) {
  return std::filesystem::path(QV_SCENARIOS_DIR) / (std::string(name) + ".json");
}

std::vector<std::string> scenarioNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QV_SCENARIOS_DIR)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qvtest
