/*
 * Reads JSON scenario files into Scenario values for the payment server: each file's steps become
 * PaymentStep entries with matchers, errors, faults, counts and delays, beside payer actions and
 * expectations. A file holds either one scenario or a "cases" list; with cases, the rest of the
 * file is a template whose "$x" texts are filled from each case before it is parsed as a single
 * scenario. Each failed check throws ScenarioError naming the file and the dotted path of the
 * offending member, built through Place. Scenario names are a file's stem, or stem/case, and
 * scenarioNamed and scenarioNames find files in QV_SCENARIOS_DIR by them.
 */
#include "testing/payment_server/scenario_file.hpp"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "testing/payment_server/payment_scenarios.hpp"

namespace qvtest {
namespace {

using platform::Json;

// Holds the origin by reference, so the string passed in must outlive the Place and every Place
// made from it by at().
struct Place {
  const std::string& origin;
  std::string where;
  [[noreturn]] void fail(const std::string& why) const {
    // For origin "a.json", where "steps[2].fault" and why "unknown fault \"X\"", the message is
    // "a.json: steps[2].fault: unknown fault \"X\""; at the top level the where part and its colon
    // are left out.
    throw ScenarioError(origin + ": " + (where.empty() ? "" : where + ": ") + why);
  }
  // Paths grow with dots, index segments included: top.at("steps[0]").at("match") gives
  // "steps[0].match", and at("cases[1]") below the top gives "cases[1]".
  Place at(const std::string& more) const { return {origin, where.empty() ? more : where + "." + more}; }
};

// Refuses a non-object and the first member whose name is not listed; it requires no member to be
// present.
void onlyKnown(const Json& object, std::initializer_list<std::string_view> known, const Place& place) {
  if (!object.is_object()) place.fail("is not an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) place.fail("unknown member \"" + it.key() + "\"");
  }
}

// A missing member gives an empty text unless it is required, so callers cannot tell an absent
// optional text from an empty one.
std::string text(const Json& object, std::string_view key, const Place& place, bool required = false) {
  const Json* value = platform::member(object, key);
  if (!value) {
    if (required) place.fail("lacks \"" + std::string(key) + "\"");
    return {};
  }
  if (!value->is_string()) place.at(std::string(key)).fail("is not a text");
  return value->get<std::string>();
}

// A missing list gives an empty vector rather than an error.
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

// Checks the shape of object-valued member tests while the matcher is built, so memberPasses can
// rely on it. A PIN-block test holds the expected PIN as 1 to 12 digits and an optional "pan"
// text; any other object must be exactly {"present": true or false}, so an empty object fails.
void checkMemberTest(const Json& test, const Place& place) {
  if (platform::member(test, "pin-block")) {
    onlyKnown(test, {"pin-block", "pan"}, place);
    const std::string pin = text(test, "pin-block", place);
    if (pin.empty() || pin.size() > 12 || pin.find_first_not_of("0123456789") != std::string::npos)
      place.at("pin-block").fail("is not the digits of a PIN");
    // Called only to check that "pan", when given, is a text.
    text(test, "pan", place);
    return;
  }
  onlyKnown(test, {"present"}, place);
  if (!platform::boolMember(test, "present")) place.fail("\"present\" is not true or false");
}

// A non-object test requires the param to be there and equal to it; a PIN-block test unwraps the
// param as a PIN block bound to "pan" (empty when none) and compares digits; otherwise "present"
// says whether the param must exist, so {"present": false} passes only when it is absent.
bool memberPasses(const Json* value, const Json& test) {
  if (!test.is_object()) return value && *value == test;
  if (const Json* pin = platform::member(test, "pin-block")) {
    const auto digits = value && value->is_string() ? opensslPinOfBlock(value->get<std::string>(), platform::stringOr(test, "pan"))
                                                    : std::nullopt;
    return digits && *digits == pin->get<std::string>();
  }
  return (value != nullptr) == platform::boolMember(test, "present").value_or(true);
}

// Whether the text is a member name or a text value anywhere in the JSON.
bool holds(const Json& json, const std::string& text) {
  // Only string values and member names count: numbers, booleans and null never match, so the text
  // "5" is not found in {"n": 5}.
  if (json.is_string()) return json.get<std::string>() == text;
  if (json.is_object()) {
    for (auto it = json.begin(); it != json.end(); ++it)
      if (it.key() == text || holds(*it, text)) return true;
  }
  if (json.is_array()) return std::any_of(json.begin(), json.end(), [&](const Json& item) { return holds(item, text); });
  return false;
}

// The request's params pass when every member named by the matcher holds and nothing
// the absent list names is there.
std::function<bool(const Json&)> matcherFor(const Json* match, std::vector<std::string> absent, const Place& place) {
  // The tests are copied into the closure, so the matcher keeps them apart from the parsed file.
  const Json tests = match ? *match : Json::object();
  if (!tests.is_object()) place.at("match").fail("is not an object");
  for (auto it = tests.begin(); it != tests.end(); ++it) {
    // Only object-valued tests need a shape check; plain values are compared as they stand.
    if (it->is_object()) checkMemberTest(*it, place.at("match").at(it.key()));
  }
  return [tests, absent = std::move(absent)](const Json& params) {
    // Params that are not an object never match, even when there are no tests.
    if (!params.is_object()) return false;
    for (auto it = tests.begin(); it != tests.end(); ++it) {
      if (!memberPasses(platform::member(params, it.key()), *it)) return false;
    }
    // An absent text is searched through the whole params tree, member names and string values at
    // any depth.
    return std::none_of(absent.begin(), absent.end(), [&](const std::string& text) { return holds(params, text); });
  };
}

PaymentStep stepFrom(const Json& item, const Place& place) {
  onlyKnown(item, {"command", "reply", "error", "message", "fault", "times", "delay", "match", "absent"}, place);
  // The member must be present, but its value may be empty, which makes the step answer any
  // command.
  const std::string command = text(item, "command", place, true);
  PaymentStep step{.command = command};
  const Json* reply = platform::member(item, "reply");
  const Json* error = platform::member(item, "error");
  // Both are refused because errorStep builds a whole step that would replace the reply.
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
      // errorStep replaces the whole step, so it runs before fault, times, delay and matcher are
      // set on top of it; its invalid_argument is re-thrown as a ScenarioError at "error".
      step = message.empty() ? errorStep(command, error->get<long>()) : errorStep(command, error->get<long>(), message);
    } catch (const std::invalid_argument& e) {
      place.at("error").fail(e.what());
    }
  }
  if (platform::member(item, "fault")) {
    const std::string name = text(item, "fault", place);
    auto fault = faultNamed(name);
    if (!fault) place.at("fault").fail("unknown fault \"" + name + "\"");
    // An error step may bring its own fault; a second one from "fault" is refused instead of
    // replacing it.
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
  const Json* match = platform::member(item, "match");
  // Without "match" or "absent" the matcher stays empty, so the step accepts any params.
  if (match || platform::member(item, "absent")) step.matcher = matcherFor(match, texts(item, "absent", place), place);
  return step;
}

PayerAction actionFrom(const Json& item, const Place& place) {
  static const std::pair<std::string_view, PayerAction::Kind> kinds[] = {
      {"tap", PayerAction::Kind::Tap},       {"type", PayerAction::Kind::Type}, {"screen", PayerAction::Kind::Screen},
      {"advance", PayerAction::Kind::Advance}, {"see", PayerAction::Kind::See},
      {"delete", PayerAction::Kind::Delete}, {"tap-image", PayerAction::Kind::TapImage},
      {"gone", PayerAction::Kind::Gone},     {"toggle", PayerAction::Kind::Toggle},
      {"unseen", PayerAction::Kind::Unseen}, {"restless", PayerAction::Kind::Restless}};
  // Each payer action is an object of one member whose name is the kind, such as {"advance": 2.5}
  // or {"tap": "Pay"}.
  if (!item.is_object() || item.size() != 1) place.fail("is not an object of one member");
  const std::string key = item.begin().key();
  const Json& value = item.begin().value();
  for (const auto& [name, kind] : kinds) {
    if (name != key) continue;
    PayerAction action{.kind = kind};
    // Advance takes seconds of 0 or more, Restless a non-empty list of non-empty moves, and every
    // other kind a single text.
    if (kind == PayerAction::Kind::Advance) {
      if (!value.is_number() || value.get<double>() < 0) place.at(key).fail("is not a number of seconds");
      action.seconds = value.get<double>();
    } else if (kind == PayerAction::Kind::Restless) {
      if (!value.is_array() || value.empty()) place.at(key).fail("is not a list of moves");
      for (const auto& move : value) {
        if (!move.is_string() || move.get<std::string>().empty()) place.at(key).fail("holds something other than moves");
        action.moves.push_back(move.get<std::string>());
      }
    } else {
      if (!value.is_string()) place.at(key).fail("is not a text");
      action.text = value.get<std::string>();
    }
    return action;
  }
  // fail never returns, so no return is needed after the loop.
  place.fail("unknown action \"" + key + "\"");
}

}  // namespace

// Names are the enumerators spelled exactly, case included; any other name gives nothing.
std::optional<PaymentFault> faultNamed(std::string_view name) {
  static const std::pair<std::string_view, PaymentFault> names[] = {
      {"None", PaymentFault::None},
      {"Status401", PaymentFault::Status401},
      {"Status404", PaymentFault::Status404},
      {"Status500", PaymentFault::Status500},
      {"Status204", PaymentFault::Status204},
      {"Status302", PaymentFault::Status302},
      {"EmptyBody", PaymentFault::EmptyBody},
      {"NonHexBody", PaymentFault::NonHexBody},
      {"OddLengthBody", PaymentFault::OddLengthBody},
      {"ArrayBody", PaymentFault::ArrayBody},
      {"NonJsonBody", PaymentFault::NonJsonBody},
      {"HoldBack", PaymentFault::HoldBack},
      {"DropConnection", PaymentFault::DropConnection},
      {"CloseBeforeReply", PaymentFault::CloseBeforeReply},
      {"ResetBeforeReply", PaymentFault::ResetBeforeReply},
      {"TlsCutBeforeReply", PaymentFault::TlsCutBeforeReply},
  };
  for (const auto& [n, fault] : names)
    if (n == name) return fault;
  return std::nullopt;
}

namespace {

// In a file of cases, a text "$x" stands for the case's member x; where the case has
// none, the member or list item holding it is left out. Every placeholder used is noted.
std::optional<Json> substituted(const Json& json, const Json& values, std::vector<std::string>& used) {
  // A text that does not start with '$', or is "$" alone, stays literal. With case {"pin":
  // "1234"}, "$pin" becomes "1234"; without "pin" the member or item is dropped. The placeholder
  // is noted either way, and the value put in is not searched again for placeholders.
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (text.size() < 2 || text[0] != '$') return json;
    used.push_back(text.substr(1));
    const Json* value = platform::member(values, text.substr(1));
    return value ? std::optional(*value) : std::nullopt;
  }
  if (json.is_object()) {
    Json out = Json::object();
    for (auto it = json.begin(); it != json.end(); ++it)
      if (auto value = substituted(*it, values, used)) out[it.key()] = std::move(*value);
    return out;
  }
  // Dropped items shift later positions: ["a", "$x", "b"] without x becomes ["a", "b"].
  if (json.is_array()) {
    Json out = Json::array();
    for (const Json& item : json)
      if (auto value = substituted(item, values, used)) out.push_back(std::move(*value));
    return out;
  }
  return json;
}

Json fileAt(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(path.string() + ": cannot be read");
  std::ostringstream content;
  content << in.rdbuf();
  auto file = platform::parseJson(content.str());
  if (!file) throw ScenarioError(path.string() + ": is not JSON");
  return *file;
}

}  // namespace

// A file "cards.json" whose cases are named "visa" and "debit" yields scenarios "cards/visa" and
// "cards/debit"; a file without "cases" yields its one scenario.
std::vector<Scenario> parseScenarios(const Json& file, const std::string& origin) {
  const Json* cases = platform::member(file, "cases");
  if (!cases) return {parseScenario(file, origin)};
  const Place top{origin, ""};
  if (!cases->is_array() || cases->empty()) top.at("cases").fail("is not a list of cases");
  // The template is the whole file without its cases, so every case shares the same description,
  // steps, payer and expect.
  Json shape = file;
  shape.erase("cases");
  const std::string stem = std::filesystem::path(origin).stem().string();
  std::vector<Scenario> out;
  for (std::size_t i = 0; i < cases->size(); ++i) {
    const Json& values = (*cases)[i];
    const Place place = top.at("cases[" + std::to_string(i) + "]");
    if (!values.is_object()) place.fail("is not an object");
    const std::string name = text(values, "name", place, true);
    std::vector<std::string> used;
    Json one = *substituted(shape, values, used);
    // A case member that no "$x" of the file uses is refused, catching misspelt members; "name" is
    // exempt as it names the case.
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.key() != "name" && std::find(used.begin(), used.end(), it.key()) == used.end())
        place.fail("unknown member \"" + it.key() + "\": the file uses no \"$" + it.key() + "\"");
    }
    for (const auto& other : out)
      if (other.name == stem + "/" + name) place.fail("repeats the name \"" + name + "\"");
    Scenario scenario = parseScenario(one, origin + " case " + name);
    scenario.name = stem + "/" + name;
    out.push_back(std::move(scenario));
  }
  return out;
}

Scenario parseScenario(const Json& file, const std::string& origin) {
  const Place top{origin, ""};
  // A file with cases must go through parseScenarios, which substitutes each case first.
  if (platform::member(file, "cases")) top.fail("holds cases: read it with parseScenarios");
  onlyKnown(file, {"description", "setup", "steps", "payer", "expect"}, top);
  Scenario scenario{.name = std::filesystem::path(origin).stem().string()};
  scenario.description = text(file, "description", top);
  if (const Json* setup = platform::member(file, "setup")) {
    if (!setup->is_object()) top.at("setup").fail("is not an object");
    scenario.setup = *setup;
  }
  const Json* steps = platform::arrayMember(file, "steps");
  // A missing, non-list or empty "steps" all fail with the same message.
  if (!steps || steps->empty()) top.fail("has no list of \"steps\"");
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const Json* match = platform::objectMember((*steps)[i], "match");
    // Only the first step whose "match" has a text "tn" sets the scenario's tn; later ones are
    // ignored.
    if (auto tn = match ? platform::stringMember(*match, "tn") : std::nullopt; tn && scenario.tn.empty()) scenario.tn = *tn;
    scenario.steps.push_back(stepFrom((*steps)[i], top.at("steps[" + std::to_string(i) + "]")));
    // The expected requests default to each command repeated its times: init once and poll three
    // times give init, poll, poll, poll. "expect.requests" replaces the whole list.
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
    // "screens" becomes empty when absent, while "opened" and "requests" are set only when given
    // and otherwise keep what they had.
    scenario.screens = texts(*expect, "screens", place);
    if (platform::member(*expect, "opened")) scenario.opened = texts(*expect, "opened", place);
    if (platform::member(*expect, "requests")) scenario.requests = texts(*expect, "requests", place);
    if (const Json* result = platform::member(*expect, "result")) {
      onlyKnown(*result, {"code", "data"}, place.at("result"));
      const std::string code = text(*result, "code", place.at("result"), true);
      // "data" is optional but must be a text; the result is kept as the JSON it was given in.
      if (code != "success" && code != "fail" && code != "cancel") place.at("result.code").fail("is not success, fail or cancel");
      text(*result, "data", place.at("result"));
      scenario.result = *result;
    }
  }
  return scenario;
}

Scenario loadScenario(const std::filesystem::path& path) { return parseScenario(fileAt(path), path.string()); }

std::vector<Scenario> loadScenarios(const std::filesystem::path& path) { return parseScenarios(fileAt(path), path.string()); }

std::filesystem::path scenarioPath(std::string_view name) {
  // Only the part before the first '/' picks the file: "cards/visa" and "cards" both give
  // <QV_SCENARIOS_DIR>/cards.json.
  return std::filesystem::path(QV_SCENARIOS_DIR) / (std::string(name.substr(0, name.find('/'))) + ".json");
}

Scenario scenarioNamed(std::string_view name) {
  // A name without '/' must name a file of one scenario; a file with cases makes parseScenario
  // throw.
  if (name.find('/') == std::string_view::npos) return loadScenario(scenarioPath(name));
  // Every case of the file is parsed and checked even though only the one whose name matches is
  // returned.
  for (auto& scenario : loadScenarios(scenarioPath(name)))
    if (scenario.name == name) return std::move(scenario);
  throw ScenarioError(scenarioPath(name).string() + ": has no case \"" + std::string(name.substr(name.find('/') + 1)) + "\"");
}

std::vector<std::string> scenarioNames() {
  std::vector<std::string> names;
  // Only entries directly in the directory are read, in no fixed order, hence the sort at the end.
  for (const auto& entry : std::filesystem::directory_iterator(QV_SCENARIOS_DIR)) {
    if (entry.path().extension() != ".json") continue;
    const Json file = fileAt(entry.path());
    // Files of one scenario are listed by their stem without being parsed, so a broken one shows
    // only when loaded; files with cases are parsed in full to get their names and throw on any
    // error.
    if (!platform::member(file, "cases")) {
      names.push_back(entry.path().stem().string());
      continue;
    }
    for (const auto& scenario : parseScenarios(file, entry.path().string())) names.push_back(scenario.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qvtest
