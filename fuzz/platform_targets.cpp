// Hostile bytes against the platform's property lists, user defaults and text decoders.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "fuzz/targets.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/web/page_bridge.hpp"

namespace qvfuzz {
namespace {

// Equal values, where a NaN equals a NaN.
bool samePlist(const platform::PlistValue& a, const platform::PlistValue& b) {
  // Doubles are checked first because == never holds between two NaNs, yet a NaN that round-trips
  // must still match; a NaN against a number, or a pair of equal numbers, falls to the ordinary
  // comparison.
  const double *x = a.get<double>(), *y = b.get<double>();
  if (x && y) return *x == *y || (std::isnan(*x) && std::isnan(*y));
  const platform::PlistArray *left = a.get<platform::PlistArray>(), *right = b.get<platform::PlistArray>();
  // The four-iterator std::equal also requires equal lengths, so [1, 2] differs from [1, 2, 3];
  // elements recurse through samePlist, so NaNs nested at any depth still match.
  if (left && right) return std::equal(left->begin(), left->end(), right->begin(), right->end(), samePlist);
  const platform::PlistDictionary *l = a.get<platform::PlistDictionary>(), *r = b.get<platform::PlistDictionary>();
  // Dictionaries match entry by entry in their iteration order: each pair needs the same key and
  // values equal under samePlist.
  if (l && r) {
    return std::equal(l->begin(), l->end(), r->begin(), r->end(),
                      [](const auto& p, const auto& q) { return p.first == q.first && samePlist(p.second, q.second); });
  }
  // Values of different kinds, and kinds without a case above, fall back to the value type's own
  // ==.
  return a == b;
}

}  // namespace

void fuzzPropertyList(Input input, Mode mode) {
  Reader in(input);
  // The low bit of the first byte picks the road: 1 loads the rest of the input as the standard
  // defaults file, 0 parses it directly and round-trips it.
  const bool viaDefaults = in.byte() & 1;
  const std::string_view bytes = in.rest();
  if (viaDefaults) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const std::filesystem::path file =
        platform::AppSandbox::current().preferencesDirectory() / "standard-defaults.plist";
    // The hostile bytes replace the defaults file on disk, and reload makes the shared defaults
    // read them; the reads below only have to survive whatever loaded.
    platform::createDirectories(file.parent_path());
    platform::writeFileAtomically(file, bytes);
    defaults.reload();
    (void)defaults.string("UserId");
    (void)defaults.array("AppleLanguages");
    (void)defaults.preferredLanguages();
    // Even after a hostile file was loaded, a value set now must be persisted and read back after
    // another reload.
    if (mode == Mode::Invariants) {
      expect(defaults.set("fuzz", platform::PlistValue(std::string("kept"))), "defaults take a text");
      defaults.reload();
      expect(defaults.string("fuzz") == "kept", "a stored default survives a reload");
    }
    // The error_code overload keeps a missing file from throwing; removing the file and reloading
    // leaves the shared defaults without this input's file for the next one.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    defaults.reload();
    return;
  }
  // Bytes that do not parse end the run; only a parsed value must convert to JSON and, in
  // Invariants mode, round-trip.
  const std::optional<platform::PlistValue> value = platform::parsePropertyList(bytes);
  if (!value) return;
  (void)platform::plistToJson(*value);
  if (mode == Mode::Survive) return;
  for (platform::PlistFormat format : {platform::PlistFormat::Binary, platform::PlistFormat::Xml}) {
    const std::optional<std::string> written = platform::serializePropertyList(*value, format);
    if (!written) continue;  // a value a format cannot hold
    const std::optional<platform::PlistValue> reread = platform::parsePropertyList(*written);
    // Whatever a format could write must parse again.
    expect(reread.has_value(), "a written property list reads back");
    // The binary form keeps every value; its bytes are not canonical (libplist shares
    // equal objects through a table that depends on where they were allocated). The XML
    // form drops fractions of seconds, so it is compared as written text.
    if (format == platform::PlistFormat::Binary) {
      expect(samePlist(*reread, *value), "a property list round-trips");
    } else {
      // The first XML write already dropped the fractions, so writing the reread value again must
      // give exactly the same text.
      expect(platform::serializePropertyList(*reread, format) == written, "a property list round-trips");
    }
  }
}

// Compares the strict and lenient base64 decoders with each other, and checks that base64 and
// percent coding undo their encoders.
void fuzzTextDecoding(Input input, Mode mode) {
  Reader in(input);
  const std::string_view text = in.rest();
  const auto strict = platform::base64Decode(text);
  const auto lenient = platform::base64Decode(text, platform::Base64Decoding::IgnoreUnknownCharacters);
  const std::optional<std::string> percent = platform::percentDecode(text);
  if (mode == Mode::Survive) return;
  // Only a strict success is checked: the lenient decoder must then give the same bytes, while a
  // strict failure leaves the lenient result unchecked.
  if (strict) expect(lenient == strict, "lenient decoding accepts what strict does, alike");
  // Encoding any bytes, UTF-8 or not, and decoding them strictly must give the same bytes back.
  expect(platform::base64Decode(platform::base64Encode(text)) ==
             std::vector<std::uint8_t>(text.begin(), text.end()),
         "base64 decoding inverts encoding");
  // Decoding turns each three-character %XX into one byte, so a result is never longer than the
  // input; the check also requires that any result percentDecode returns is valid UTF-8.
  if (percent) expect(percent->size() <= text.size() && platform::isValidUtf8(*percent), "percent text is UTF-8");
  // The round trip is only required for UTF-8 input, since a decoded result must be UTF-8.
  if (platform::isValidUtf8(text)) {
    expect(platform::percentDecode(platform::percentEncode(text)) == std::string(text),
           "percent decoding inverts encoding");
  }
}

// Feeds one hostile message to a page bridge whose handlers record each request and answer it
// twice, then checks routing, the request's fields and where the answers went.
void fuzzPageBridge(Input input, Mode mode) {
  using platform::Json;
  using platform::web::BridgeRequest;
  Reader in(input);
  // With the low bit set, the recording handler is also the default one, so names outside the five
  // below can be served too.
  const bool servesEveryName = in.byte() & 1;
  std::vector<BridgeRequest> served;
  std::vector<std::int64_t> answered;
  // Each served request is recorded, then answered twice through the same callback, which checks
  // that a repeated answer is delivered and not dropped.
  const auto handler = [&served](const BridgeRequest& request, const platform::web::BridgeResponseCallback& respond) {
    served.push_back(request);
    respond(Json{{"code", 0}});
    respond(Json());  // a kept callback may answer again
  };
  platform::web::PageBridge bridge;
  for (const char* name : {"getDeviceInfo", "saveData", "getDataForKey", "removeData", "downloadApp"}) {
    bridge.registerHandler(name, handler);
  }
  if (servesEveryName) bridge.setDefaultHandler(handler);
  const std::string origin = "https://cashier.example/pay";
  const std::string text(in.rest());
  // The reply callback only records the callback id of each answer it receives; the fourth member
  // is left empty.
  bridge.receive({text, origin, [&answered](std::int64_t id, const Json&) { answered.push_back(id); }, {}});
  if (mode == Mode::Survive) return;

  // A name with its own handler must not also reach the default handler.
  expect(served.size() <= 1, "one message reaches at most one handler");
  if (served.empty()) {
    expect(answered.empty(), "an unserved message gets no answer");
    return;
  }
  const BridgeRequest& request = served.front();
  // The handler got a request, so the text must have been an object with a handler name, and the
  // request carries the page's origin.
  expect(!request.handlerName.empty() && request.origin == origin, "a request names its handler and its page");
  // Served, so the text was an object; its members arrive as the page wrote them.
  const std::optional<Json> message = platform::parseJson(text);
  expect(message && platform::stringMember(*message, "handlerName") == request.handlerName, "the name is the page's");
  const Json* data = platform::member(*message, "data");
  // When the message has a "data" member it reaches the handler unchanged whatever its JSON type;
  // without one the request's data is empty.
  expect(data ? request.data == *data : !request.data, "the data is the page's, of any JSON type");
  // Either no answer reaches the page, or both of the handler's answers do, each with the same
  // positive id.
  expect(answered.empty() || (answered.size() == 2 && answered[0] > 0 && answered[0] == answered[1]),
         "answers go to the one positive callback id");
}

}  // namespace qvfuzz
