#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/foundation/device.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/storage/user_defaults.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {
PlistValue everyType() {
  using namespace std::chrono;
  PlistDate date = sys_days{2019y / 7 / 1} + 8h + 30min + 15s + 250ms;
  PlistDictionary inner{{"flag", false}, {"neg", std::int64_t{-42}}};
  return PlistValue(PlistDictionary{
      {"text", "grüße <&>"},
      {"empty", ""},
      {"int", std::int64_t{1} << 40},
      {"real", 2.5},
      {"yes", true},
      {"date", date},
      {"data", Bytes{0, 1, 0xFE, 0xFF}},
      {"list", PlistArray{PlistValue(1), PlistValue("two"), PlistValue(inner)}},
      {"dict", inner},
  });
}
fs::path defaultsFile() { return AppSandbox::current().preferencesDirectory() / "standard-defaults.plist"; }

std::optional<PlistDictionary> storedDefaults() {
  auto value = readPropertyList(defaultsFile());
  if (!value || !value->get<PlistDictionary>()) return std::nullopt;
  return *value->get<PlistDictionary>();
}

ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs `work` in a child process that then ends as `end` says; true when it ran through.
enum class ChildEnd { NormalExit, Killed };
bool inChild(const std::function<void()>& work, ChildEnd end) {
  pid_t pid = ::fork();
  if (pid == 0) {
    work();
    if (end == ChildEnd::Killed) ::kill(::getpid(), SIGKILL);
    std::exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return end == ChildEnd::Killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST(AppSandbox, FreshRootHoldsTheStandardFoldersAndIsRemovedOnRenewal) {
  AppSandbox& sandbox = AppSandbox::current();
  fs::path first = sandbox.root();
  for (const auto& dir : {sandbox.mainBundle(), sandbox.cachesDirectory(), sandbox.documentsDirectory()}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(dir.string().rfind(first.string(), 0), 0u) << dir;
  }
  EXPECT_FALSE(sandbox.bundleIdentifier());
  sandbox.setBundleIdentifier("com.qvpay.demo");
  ASSERT_TRUE(UserDefaults::standard().set("k", "v"));

  AppSandbox::useFreshTemporaryRoot();
  EXPECT_NE(sandbox.root(), first);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(sandbox.bundleIdentifier());
  EXPECT_FALSE(UserDefaults::standard().object("k"));
}

TEST(Files, CreateWriteReadAndFailures) {
  fs::path deep = AppSandbox::current().documentsDirectory() / "a" / "b" / "c";
  EXPECT_FALSE(fileExists(deep));
  ASSERT_TRUE(createDirectories(deep));
  EXPECT_TRUE(createDirectories(deep));  // already there
  fs::path file = deep / "note.txt";
  ASSERT_TRUE(writeFileAtomically(file, std::string_view("old")));
  ASSERT_TRUE(writeFileAtomically(file, Bytes{'n', 0, 'w'}));
  EXPECT_EQ(readBytesFile(file), (Bytes{'n', 0, 'w'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);  // no temporary left

  EXPECT_FALSE(writeFileAtomically(deep / "missing" / "x.txt", std::string_view("x")));

  // Without the flush to the device the write is just as whole and just as lasting for
  // every reader once it returns, this process ending or not.
  ASSERT_TRUE(inChild([&] { std::exit(writeFileAtomically(file, std::string_view("child"), WriteDurability::Replaced) ? 0 : 3); },
                      ChildEnd::NormalExit));
  EXPECT_EQ(readTextFile(file), "child");
  EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);
  EXPECT_FALSE(writeFileAtomically(deep / "missing" / "x.txt", std::string_view("x"), WriteDurability::Replaced));
  EXPECT_FALSE(readTextFile(deep / "absent.txt"));
  EXPECT_FALSE(createDirectories(file / "under-a-file"));
}

TEST(PropertyList, EveryTypeSurvivesAFileRoundTrip) {
  fs::path file = AppSandbox::current().cachesDirectory() / "all.plist";
  PlistValue value = everyType();
  ASSERT_TRUE(writePropertyList(file, value));
  auto back = readPropertyList(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, value);
  // Top-level values other than dictionaries are property lists too.
  for (const PlistValue& top : {PlistValue("only text"), PlistValue(PlistArray{}), PlistValue(-7)}) {
    ASSERT_TRUE(writePropertyList(file, top));
    EXPECT_EQ(readPropertyList(file), top);
  }
  // A date before the format's reference date, with a fraction.
  using namespace std::chrono;
  PlistValue old(PlistDate(sys_days{1999y / 12 / 31} + 23h + 59min + 58s + 250ms));
  ASSERT_TRUE(writePropertyList(file, old));
  EXPECT_EQ(readPropertyList(file), old);
}

TEST(PropertyList, XmlFormIsReadBackWithDatesInWholeSeconds) {
  using namespace std::chrono;
  PlistValue value(PlistDictionary{{"k", "v"}, {"when", PlistDate(sys_days{2019y / 7 / 1} + 1s + 500ms)}});
  auto xml = serializePropertyList(value, PlistFormat::Xml);
  ASSERT_TRUE(xml);
  EXPECT_NE(xml->find("<key>k</key>"), std::string::npos);
  auto back = parsePropertyList(*xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, PlistValue(PlistDictionary{{"k", "v"}, {"when", PlistDate(sys_days{2019y / 7 / 1} + 1s)}}));
}

TEST(PropertyList, ValueWithoutPropertyListFormFailsAndKeepsTheFile) {
  fs::path file = AppSandbox::current().cachesDirectory() / "keep.plist";
  ASSERT_TRUE(writePropertyList(file, everyType()));
  auto before = readTextFile(file);
  Json withNull = {{"fine", 1}, {"nested", {{"bad", nullptr}}}};
  EXPECT_FALSE(writePropertyList(file, plistFromJson(withNull)));
  EXPECT_FALSE(writePropertyList(file, PlistValue(PlistArray{PlistValue(1), PlistValue()})));
  EXPECT_EQ(readTextFile(file), before);
  EXPECT_EQ(readPropertyList(file), everyType());
}

TEST(PropertyList, MalformedInputReadsAsNothing) {
  for (std::string_view bad : {"", "not a plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"}) {
    EXPECT_FALSE(parsePropertyList(bad)) << bad;
  }
  EXPECT_FALSE(readPropertyList(AppSandbox::current().cachesDirectory() / "absent.plist"));
}

namespace {
// A binary list of one dictionary {key: value}, each given as its object bytes.
std::string binaryDictionary(std::string_view key, std::string_view value) {
  std::string out = "bplist00";
  std::string offsets;
  for (std::string_view object : {std::string_view("\xD1\x01\x02"), key, value}) {
    offsets.push_back(static_cast<char>(out.size()));
    out += object;
  }
  const char table = static_cast<char>(out.size());
  out += offsets;
  out += std::string(6, '\0') + "\x01\x01";
  out += std::string(7, '\0') + "\x03" + std::string(8, '\0') + std::string(7, '\0') + table;
  return out;
}
}  // namespace

namespace {
// An XML list of `depth` arrays (or dictionaries, each holding the next under key "k"),
// one inside the other.
std::string nestedXml(std::size_t depth, bool dictionaries) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (std::size_t i = 0; i < depth; ++i)
    out += dictionaries ? (i + 1 < depth ? "<dict><key>k</key>" : "<dict>") : "<array>";
  for (std::size_t i = 0; i < depth; ++i) out += dictionaries ? "</dict>" : "</array>";
  return out + "</plist>";
}
// A binary list of `depth` arrays, each holding the next by reference; the innermost is
// empty.
std::string nestedBinary(std::size_t depth) {
  std::string out = "bplist00";
  auto be32 = [](std::uint64_t v) {
    std::string s(4, '\0');
    for (int k = 3; k >= 0; --k, v >>= 8) s[static_cast<std::size_t>(k)] = static_cast<char>(v & 0xFF);
    return s;
  };
  std::string offsets;
  for (std::size_t i = 0; i < depth; ++i) {
    offsets += be32(out.size());
    out += i + 1 < depth ? "\xA1" + be32(i + 1) : std::string("\xA0");
  }
  const std::uint64_t table = out.size();
  out += offsets;
  out += std::string(6, '\0') + "\x04\x04";
  auto be64 = [&](std::uint64_t v) { return std::string(4, '\0') + be32(v); };
  return out + be64(depth) + be64(0) + be64(table);
}
std::size_t depthOf(const PlistValue& value) {
  std::size_t depth = 0;
  for (const PlistValue* at = &value; at;) {
    if (auto* array = at->get<PlistArray>()) {
      ++depth;
      at = array->empty() ? nullptr : &array->front();
    } else if (auto* dictionary = at->get<PlistDictionary>()) {
      ++depth;
      at = dictionary->empty() ? nullptr : &dictionary->begin()->second;
    } else {
      at = nullptr;
    }
  }
  return depth;
}
}  // namespace

// Nesting past kMaxPlistDepth is refused like a malformed file, whatever the depth and
// the form, before the reader or the library could run out of stack on it; up to it a
// list reads whole.
TEST(PropertyList, NestingPastTheLimitReadsAsNothing) {
  const struct {
    const char* form;
    std::string bytes;
    std::size_t depth;
  } cases[] = {
      {"XML arrays", nestedXml(kMaxPlistDepth, false), kMaxPlistDepth},
      {"XML arrays", nestedXml(kMaxPlistDepth + 1, false), 0},
      {"XML arrays", nestedXml(300000, false), 0},
      {"XML dictionaries", nestedXml(kMaxPlistDepth, true), kMaxPlistDepth},
      {"XML dictionaries", nestedXml(kMaxPlistDepth + 1, true), 0},
      {"XML dictionaries", nestedXml(100000, true), 0},
      {"binary arrays", nestedBinary(kMaxPlistDepth), kMaxPlistDepth},
      {"binary arrays", nestedBinary(kMaxPlistDepth + 1), 0},
      {"binary arrays", nestedBinary(300000), 0},
      {"XML, written", *serializePropertyList(PlistValue(PlistArray{PlistValue(PlistArray{})}), PlistFormat::Xml), 2},
      {"binary, written", *serializePropertyList(PlistValue(PlistArray{PlistValue(PlistArray{})}), PlistFormat::Binary),
       2},
  };
  for (const auto& c : cases) {
    const auto value = parsePropertyList(c.bytes);
    EXPECT_EQ(value ? depthOf(*value) : 0, c.depth) << c.form << ", " << c.bytes.size() << " bytes";
  }

  // A reference loop in a binary list nests without end.
  std::string cyclic = "bplist00";
  cyclic += "\xA1\x00\x00\x00\x00";  // an array holding itself
  cyclic += std::string("\x00\x00\x00\x08") + std::string(6, '\0') + "\x04\x04";
  cyclic += std::string(7, '\0') + "\x01" + std::string(8, '\0') + std::string(7, '\0') + "\x0D";
  EXPECT_FALSE(parsePropertyList(cyclic));

  // The user defaults read their file at first use: a deep one is unreadable, not a crash.
  ASSERT_TRUE(writeFileAtomically(defaultsFile(), nestedXml(300000, false)));
  UserDefaults::standard().reload();
  EXPECT_FALSE(UserDefaults::standard().object("k"));
  ASSERT_TRUE(UserDefaults::standard().set("after", "deep"));
  EXPECT_EQ(UserDefaults::standard().string("after"), "deep");
  ASSERT_TRUE(UserDefaults::standard().remove("after"));
}

// libplist 2.2 aborts on a UTF-16 key holding a NUL and cuts ASCII texts at one.
TEST(PropertyList, TextsHoldingNulAreRefusedWhereTheyWouldAbortOrReadAltered) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> key;  // the one key read, or refused
  };
  const Case cases[] = {
      {"ascii key", binaryDictionary("\x52" "ab"sv, "\x51x"sv), "ab"},
      {"utf-16 key", binaryDictionary("\x62\x00\xE9\x00" "b"sv, "\x51x"sv), "\xC3\xA9" "b"},
      {"long ascii key", binaryDictionary("\x5F\x10\x02" "ab"sv, "\x51x"sv), "ab"},
      {"utf-16 key with NUL", binaryDictionary("\x63\x00" "a\x00\x00\x00" "b"sv, "\x51x"sv), std::nullopt},
      {"ascii key with NUL", binaryDictionary("\x53" "a\x00" "b"sv, "\x51x"sv), std::nullopt},
      {"long ascii key with NUL", binaryDictionary("\x5F\x10\x02\x00" "a"sv, "\x51x"sv), std::nullopt},
      {"ascii value with NUL", binaryDictionary("\x51k"sv, "\x52\x00x"sv), std::nullopt},
      {"text past the end", binaryDictionary("\x5F\x10\x7F" "ab"sv, "\x51x"sv), std::nullopt},
      {"xml key with NUL", std::string("<?xml version=\"1.0\"?><plist><dict><key>a\0b</key><string>x</string></dict></plist>"sv),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = parsePropertyList(c.bytes);
    ASSERT_EQ(value.has_value(), c.key.has_value()) << c.name;
    if (!value) continue;
    ASSERT_TRUE(value->get<PlistDictionary>()) << c.name;
    EXPECT_EQ(*value, PlistValue(PlistDictionary{{*c.key, "x"}})) << c.name;
  }
}

// libplist 2.2 keeps dates in 32-bit seconds and gives garbage for one beyond; a file
// holding one would read as a value that no file can hold.
TEST(PropertyList, BinaryDatesBeyondThirtyTwoBitSecondsDoNotRead) {
  auto dateObject = [](double seconds) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    std::string object = "\x33";
    for (int shift = 56; shift >= 0; shift -= 8) object.push_back(static_cast<char>(bits >> shift));
    return object;
  };
  using namespace std::chrono;
  const auto inRange = parsePropertyList(binaryDictionary("\x51k", dateObject(86400.5)));
  ASSERT_TRUE(inRange);
  EXPECT_EQ(*inRange, PlistValue(PlistDictionary{{"k", PlistDate(sys_days{2001y / 1 / 2} + 500ms)}}));
  for (double beyond : {8.59e9, -8.59e9, 2147483648.0}) {
    EXPECT_FALSE(parsePropertyList(binaryDictionary("\x51k", dateObject(beyond)))) << beyond;
  }
}

// libplist hands dates out truncated from a double, about half of them a microsecond
// short, and the second before the reference date with the wrong sign.
TEST(PropertyList, BinaryDatesKeepTheirMicroseconds) {
  using namespace std::chrono;
  const PlistDate reference = sys_days{2001y / 1 / 1};
  PlistArray dates;
  for (auto offset : {microseconds(2), microseconds(-2), microseconds(-500000), seconds(-3) + microseconds(7),
                      hours(24 * 9000) + microseconds(123457), -hours(24 * 9000) - microseconds(999999)}) {
    dates.emplace_back(reference + offset);
  }
  for (int u = 1; u < 200; ++u) dates.emplace_back(reference + hours(24 * 9131) + microseconds(u));
  const auto written = serializePropertyList(PlistValue(dates));
  ASSERT_TRUE(written);
  EXPECT_EQ(parsePropertyList(*written), PlistValue(dates));
}

TEST(PropertyList, JsonConversion) {
  Json json = Json::parse(R"({"s":"x","i":-3,"r":0.5,"b":true,"a":[1,"y"],"o":{"k":false}})");
  PlistValue value = plistFromJson(json);
  EXPECT_EQ(*value.get<PlistDictionary>()->at("i").get<std::int64_t>(), -3);
  auto back = plistToJson(value);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dump(), Json::parse(R"({"a":[1,"y"],"b":true,"i":-3,"o":{"k":false},"r":0.5,"s":"x"})").dump());
  // Dates and data have no JSON form.
  EXPECT_FALSE(plistToJson(PlistValue(PlistArray{PlistValue(Bytes{1})})));
  EXPECT_FALSE(plistToJson(everyType()));
}

TEST(UserDefaults, ValuesPersistAndTypedReadsTreatOtherTypesAsAbsent) {
  auto& defaults = UserDefaults::standard();
  ASSERT_TRUE(defaults.set("name", "qv"));
  ASSERT_TRUE(defaults.set("count", 3));
  ASSERT_TRUE(defaults.set("ratio", 0.25));
  ASSERT_TRUE(defaults.set("on", true));
  ASSERT_TRUE(defaults.set("list", PlistArray{PlistValue("a")}));
  ASSERT_TRUE(defaults.set("dict", PlistDictionary{{"k", "v"}}));
  ASSERT_TRUE(defaults.set("gone", "soon"));
  ASSERT_TRUE(defaults.remove("gone"));

  defaults.reload();  // everything below comes back from the file
  EXPECT_EQ(defaults.string("name"), "qv");
  EXPECT_EQ(defaults.number("count"), 3.0);
  EXPECT_EQ(defaults.number("ratio"), 0.25);
  EXPECT_EQ(defaults.boolean("on"), true);
  EXPECT_EQ(defaults.array("list"), (PlistArray{PlistValue("a")}));
  EXPECT_EQ(defaults.dictionary("dict"), (PlistDictionary{{"k", "v"}}));
  EXPECT_FALSE(defaults.object("gone"));

  EXPECT_FALSE(defaults.string("count"));
  EXPECT_FALSE(defaults.number("name"));
  EXPECT_FALSE(defaults.boolean("name"));
  EXPECT_FALSE(defaults.array("dict"));
  EXPECT_FALSE(defaults.dictionary("list"));

  EXPECT_FALSE(defaults.set("name", PlistValue()));  // no property-list form
  defaults.reload();
  EXPECT_EQ(defaults.string("name"), "qv");
}

// Sets are not flushed to the storage device, but nothing waits in the process either:
// the file holds the value when set() returns, for a process that exits normally and for
// one killed in the background right after.
TEST(UserDefaults, ASetIsInTheFileWhenItReturnsAndOutlivesItsProcess) {
  for (ChildEnd end : {ChildEnd::NormalExit, ChildEnd::Killed}) {
    const std::string key = end == ChildEnd::Killed ? "killed" : "exited";
    ASSERT_TRUE(inChild(
        [&] {
          if (!UserDefaults::standard().set(key, "yes") || !UserDefaults::standard().set("last", key)) std::exit(3);
        },
        end));
    auto stored = storedDefaults();
    ASSERT_TRUE(stored) << key;
    EXPECT_EQ(stored->at(key), PlistValue("yes")) << key;
    EXPECT_EQ(stored->at("last"), PlistValue(key));
    UserDefaults::standard().reload();  // the next child starts from what this one left
  }
  EXPECT_EQ(UserDefaults::standard().string("exited"), "yes");
  EXPECT_EQ(UserDefaults::standard().string("killed"), "yes");

  ASSERT_TRUE(UserDefaults::standard().set("here", 1));
  EXPECT_EQ(storedDefaults()->at("here"), PlistValue(1));
}

TEST(UserDefaults, OnlyAChangedValueRewritesTheFile) {
  auto& defaults = UserDefaults::standard();
  ASSERT_TRUE(defaults.set("code", ""));
  const ino_t written = inodeOf(defaultsFile());
  ASSERT_NE(written, 0u);
  ASSERT_TRUE(defaults.set("code", ""));
  EXPECT_EQ(inodeOf(defaultsFile()), written);
  // Equal texts of another type are another value.
  for (const PlistValue& next : {PlistValue("C-1"), PlistValue(PlistArray{}), PlistValue(0)}) {
    const ino_t before = inodeOf(defaultsFile());
    ASSERT_TRUE(defaults.set("code", next));
    EXPECT_NE(inodeOf(defaultsFile()), before);
    EXPECT_EQ(storedDefaults()->at("code"), next);
  }
}

TEST(UserDefaults, AppleLanguagesFollowTheDeviceUntilSet) {
  auto& defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string>{"zh-Hans-CN"}));
  Device::profile().preferredLanguages = {"en-US", "fr-FR"};
  EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string>{"en-US", "fr-FR"}));
  ASSERT_TRUE(defaults.set("AppleLanguages", PlistArray{PlistValue("de-DE")}));
  EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string>{"de-DE"}));
}
