// What the payer types must not outlive its use in freed heap memory: whole payments run
// as the payer makes them while every block the kit gives back to the heap is searched
// for the typed card number, CVN2, expiry, SMS code, PIN and password, as text and as
// UTF-16. A block that still holds one was freed without being wiped.
//
// The binary replaces the global operator new and delete (every form), so that each block
// carries its size and delete can read it whole before it goes; it goes back zeroed. Only the main thread's
// frees are searched, and not those inside the harness's own looks (HarnessCpu scopes):
// the sandbox server deciphers the requests on its own threads, and the runner reads the
// screen as the payer does, neither of which is the kit's storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <execinfo.h>

#include "plugin/protocol/qv_json_service.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/support/harness_cpu.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN 1
#endif
#endif

namespace {

// Everything the hook touches is static: it must not allocate while it looks.
struct Needle {
  char name[24];
  char bytes[48];
  std::size_t size;
};
constexpr std::size_t kMaxNeedles = 24;
Needle g_needles[kMaxNeedles];
std::size_t g_needleCount = 0;

struct Hit {
  const Needle* needle;
  std::size_t blockSize;
  std::size_t at;        // where in the block
  unsigned char near[64];  // the bytes around it, to tell what the block was
  std::size_t nearSize;
  void* frames[16];
  int depth;
};
constexpr std::size_t kMaxHits = 16;
Hit g_hits[kMaxHits];
std::atomic<std::size_t> g_hitCount{0};
std::atomic<bool> g_scanning{false};
std::thread::id g_kitThread;
thread_local bool t_inHook = false;

bool isWordByte(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A needle counts only where it stands alone (no letter or digit right before or after
// it, in its own encoding): short values such as a CVN2 turn up inside hex text and
// ciphertext by chance, never as a word of their own. Gives where, or nothing.
const unsigned char* holds(const unsigned char* block, std::size_t n, const Needle& needle, std::size_t unit) {
  const unsigned char* at = block;
  const unsigned char* end = block + n;
  while (at + needle.size <= end) {
    const void* found = memmem(at, static_cast<std::size_t>(end - at), needle.bytes, needle.size);
    if (!found) return nullptr;
    const auto* p = static_cast<const unsigned char*>(found);
    const bool before = p >= block + unit && isWordByte(p[-static_cast<std::ptrdiff_t>(unit)]) &&
                        (unit == 1 || p[-static_cast<std::ptrdiff_t>(unit) + 1] == 0);
    const unsigned char* after = p + needle.size;
    const bool following = after + unit <= end && isWordByte(after[0]) && (unit == 1 || after[1] == 0);
    if (!before && !following) return p;
    at = p + 1;
  }
  return nullptr;
}

void scan(const void* p, std::size_t n) {
  if (!g_scanning.load(std::memory_order_relaxed) || t_inHook || n == 0) return;
  if (std::this_thread::get_id() != g_kitThread || qvtest::HarnessCpu::inScope()) return;
  t_inHook = true;
  const auto* block = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < g_needleCount; ++i) {
    const Needle& needle = g_needles[i];
    const std::size_t unit = needle.size > 1 && needle.bytes[1] == 0 ? 2 : 1;
    const unsigned char* found = holds(block, n, needle, unit);
    if (!found) continue;
    const std::size_t slot = g_hitCount.fetch_add(1);
    if (slot < kMaxHits) {
      Hit& hit = g_hits[slot];
      hit.needle = &needle;
      hit.blockSize = n;
      hit.at = static_cast<std::size_t>(found - block);
      const std::size_t from = hit.at > 24 ? hit.at - 24 : 0;
      hit.nearSize = std::min(sizeof hit.near, n - from);
      std::memcpy(hit.near, block + from, hit.nearSize);
      hit.depth = backtrace(hit.frames, 16);
    }
    break;
  }
  t_inHook = false;
}

// Blocks carry their size in a header as wide as their alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t n, std::size_t align) {
  const std::size_t header = align > kHeader ? align : kHeader;
  void* base = align > kHeader ? std::aligned_alloc(align, (n + header + align - 1) / align * align) : std::malloc(n + header);
  if (!base) throw std::bad_alloc();
  *static_cast<std::size_t*>(base) = n;
  return static_cast<unsigned char*>(base) + header;
}

void release(void* p, std::size_t align) noexcept {
  if (!p) return;
  const std::size_t header = align > kHeader ? align : kHeader;
  unsigned char* base = static_cast<unsigned char*>(p) - header;
  const std::size_t n = *reinterpret_cast<std::size_t*>(base);
  scan(p, n);
  // Every block goes back zeroed, scanned or not: a later block made in the same place
  // must not show what an earlier one held (from the first run, another thread or the
  // harness) as if it were its own.
  std::memset(p, 0, n);
  std::free(base);
}

}  // namespace

#if !defined(QV_ASAN) && !defined(QV_TSAN)
void* operator new(std::size_t n) { return allocate(n, kHeader); }
void* operator new[](std::size_t n) { return allocate(n, kHeader); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, kHeader);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, static_cast<std::size_t>(a));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
void operator delete(void* p) noexcept { release(p, kHeader); }
void operator delete[](void* p) noexcept { release(p, kHeader); }
void operator delete(void* p, std::size_t) noexcept { release(p, kHeader); }
void operator delete[](void* p, std::size_t) noexcept { release(p, kHeader); }
void operator delete(void* p, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p, kHeader); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p, kHeader); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, static_cast<std::size_t>(a)); }
#endif

namespace qvtest {
namespace {

struct Typed {
  const char* what;
  const char* text;
};

void addNeedle(const char* name, const char* text) {
  ASSERT_LT(g_needleCount + 2, kMaxNeedles);
  const std::size_t n = std::strlen(text);
  ASSERT_LE(2 * n, sizeof(Needle::bytes));
  Needle& plain = g_needles[g_needleCount++];
  std::snprintf(plain.name, sizeof plain.name, "%s", name);
  std::memcpy(plain.bytes, text, n);
  plain.size = n;
  Needle& wide = g_needles[g_needleCount++];
  std::snprintf(wide.name, sizeof wide.name, "%s (UTF-16)", name);
  for (std::size_t i = 0; i < n; ++i) {
    wide.bytes[2 * i] = text[i];
    wide.bytes[2 * i + 1] = 0;
  }
  wide.size = 2 * n;
}

struct FreedCase {
  const char* scenario;
  std::vector<Typed> typed;
};

// Why the search cannot run in this build, or nothing: a sanitizer that replaces the
// allocator stands between the kit and the operator delete the search puts in.
const char* skipReason() {
#if defined(QV_ASAN)
  return "AddressSanitizer owns operator new and delete here; the search needs its own to see every freed block whole";
#elif defined(QV_TSAN)
  return "ThreadSanitizer owns operator new and delete here (it tracks every block for its race checks); the search "
         "needs its own to see every freed block whole";
#else
  return nullptr;
#endif
}

void PrintTo(const FreedCase& c, std::ostream* out) { *out << c.scenario; }

class FreedSecrets : public ::testing::TestWithParam<FreedCase> {};

TEST_P(FreedSecrets, NoFreedBlockHoldsWhatThePayerTyped) {
  if (const char* reason = skipReason()) GTEST_SKIP() << reason;
  const auto& c = GetParam();
  const Scenario scenario = scenarioNamed(c.scenario);
  auto server = PaymentServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  g_needleCount = 0;
  for (const auto& typed : c.typed) addNeedle(typed.what, typed.text);
  g_hitCount = 0;
  g_kitThread = std::this_thread::get_id();

  // One run first, so that every lazily built table and cache of the process exists:
  // what the search sees is then the payment's own storage.
  ScenarioOutcome outcome = runScenario(scenario, *server, "pay.sandbox.qvpay.test");
  ASSERT_EQ(outcome.fault, "");
  g_scanning = true;
  outcome = runScenario(scenario, *server, "pay.sandbox.qvpay.test");
  g_scanning = false;
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.requests, scenario.requests) << "the payment did not go as its file says";

  const std::size_t hits = g_hitCount.load();
  EXPECT_EQ(hits, 0u) << "freed blocks held what the payer typed";
  for (std::size_t i = 0; i < std::min(hits, kMaxHits); ++i) {
    const Hit& hit = g_hits[i];
    std::string near;
    for (std::size_t b = 0; b < hit.nearSize; ++b) {
      const unsigned char c = hit.near[b];
      if (c >= 0x20 && c < 0x7F) {
        near += static_cast<char>(c);
      } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        near += escaped;
      }
    }
    ADD_FAILURE() << hit.needle->name << " at byte " << hit.at << " of a freed block of " << hit.blockSize << " bytes, near: " << near;
    backtrace_symbols_fd(hit.frames, hit.depth, 2);
  }
}

// A deciphered reply cut short is no JSON; finding where it breaks (for the log) must not
// copy its texts, the replacement session key and an echoed card number, into blocks
// that go back unwiped. The caller wipes the text itself afterwards.
TEST(FreedSecretsOfAReply, CutReplyLeavesNoTextBehind) {
  if (const char* reason = skipReason()) GTEST_SKIP() << reason;
  g_needleCount = 0;
  addNeedle("session key", "K9q7Zx2Lw4Vb8Nm3");
  addNeedle("card number", "4111111111111111");
  g_hitCount = 0;
  g_kitThread = std::this_thread::get_id();
  const char* whole =
      R"({"resp":"00","msg":"","params":{"secret":"K9q7Zx2Lw4Vb8Nm3","pan":"4111111111111111","title":"Confirm"}})";
  auto service = QVJsonService::instance();
  // Cut inside each text, right after it, and just before the end.
  const std::size_t secretAt = std::string_view(whole).find("K9q7"), panAt = std::string_view(whole).find("4111");
  for (std::size_t cut :
       {std::size_t{12}, secretAt + 16, secretAt + 17, panAt + 16, panAt + 17, std::strlen(whole) - 1}) {
    std::string reply(whole, cut);
    g_scanning = true;
    const auto value = service->parseJsonString(reply);
    g_scanning = false;
    EXPECT_FALSE(value) << "cut at " << cut;
    std::fill(reply.begin(), reply.end(), '\0');
  }
  EXPECT_EQ(g_hitCount.load(), 0u) << "freed blocks held a text of the cut reply";
  for (std::size_t i = 0; i < std::min(g_hitCount.load(), kMaxHits); ++i) {
    ADD_FAILURE() << g_hits[i].needle->name << " in a freed block of " << g_hits[i].blockSize << " bytes";
    backtrace_symbols_fd(g_hits[i].frames, g_hits[i].depth, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payments, FreedSecrets,
    ::testing::Values(FreedCase{"new-card-cvn2-expiry",
                                {{"card number", "4111111111111111"},
                                 {"grouped card number", "4111 1111 1111 1111"},
                                 {"CVN2", "947"},
                                 {"expiry", "0931"},
                                 {"SMS code", "604317"},
                                 {"PIN", "707948"}}},
                      FreedCase{"bound-card", {{"PIN", "123456"}}},
                      FreedCase{"account-login-pay", {{"login password", "pw-1"}, {"PIN", "123456"}}}),
    [](const auto& info) {
      std::string name = info.param.scenario;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace qvtest
