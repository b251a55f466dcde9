// Our RSA-2048 public operations, 3DES-ECB and SHA-1 beside OpenSSL's equivalents.
// Each pair is named Ours/<case> and OpenSSL/<case>; the ratio of their times is printed
// at the end (below 1 means ours is faster), from CPU time so that other work on the
// machine moves it less.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/des.hpp"
#include "crypto/rsa.hpp"
#include "crypto/sha1.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Built once through fixture(): it reads the sandbox RSA private key, derives the public key in
// the crypto:: layout, makes one PKCS#1 signature for the recover cases and draws a random 3DES
// key.
struct Fixture {
  // OpenSSL's private key; every context in sslKeyOp is made from it.
  EVP_PKEY* key = nullptr;
  crypto::RsaPublicKey publicKey;
  // Made once, as OpenSSL's key keeps its Montgomery constants after the first use.
  std::optional<crypto::RsaPreparedKey> preparedKey;
  Bytes message = Bytes(16, 0x5A);
  Bytes signature;  // a type-01 block over a 20-byte digest
  Bytes desKey = Bytes(16);

  Fixture() {
    const std::string path = std::string(QV_SOURCE_DIR) + "/crypto/testdata/rsa2048.pem";
    FILE* f = std::fopen(path.c_str(), "r");
    // Thrown on the first call to fixture(), that is, inside the first benchmark that runs.
    if (!f) throw std::runtime_error("missing " + path);
    key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, "n", &n);
    // BN_num_bits gives 2048 for this key; the modulus is written big-endian into the last 256
    // bytes of the kRsaMaxBytes buffer, so it sits right-aligned.
    publicKey.bits = std::uint16_t(BN_num_bits(n));
    BN_bn2binpad(n, publicKey.modulus.data() + crypto::kRsaMaxBytes - 256, 256);
    BN_free(n);
    // The exponent is set rather than read from the key: 01 at the third-last and last bytes,
    // big-endian like the modulus, which is 65537 when the other bytes are zero.
    publicKey.exponent[crypto::kRsaMaxBytes - 3] = 1;
    publicKey.exponent[crypto::kRsaMaxBytes - 1] = 1;
    // Emplaced only after the modulus and exponent are filled, so the prepared key is made from
    // the finished public key.
    preparedKey.emplace(publicKey);

    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(ctx);
    // PKCS#1 v1.5 with no digest algorithm set, so the signature is a type-01 block over the raw
    // 20 bytes; len comes back as 256 for this key.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    signature.resize(256);
    std::size_t len = signature.size();
    const Bytes digest(20, 0x33);
    EVP_PKEY_sign(ctx, signature.data(), &len, digest.data(), digest.size());
    EVP_PKEY_CTX_free(ctx);
    RAND_bytes(desKey.data(), int(desKey.size()));
  }
};

// Function-local static: constructed on first use and shared by every benchmark after it.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void oursRsaEncrypt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(crypto::rsaPublicEncrypt(fixture().message, *fixture().preparedKey));
}

// recover true recovers the block from the signature; false encrypts the 16-byte message. The
// context is set up once, outside the timed loop.
void sslKeyOp(benchmark::State& state, bool recover) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(fixture().key, nullptr);
  recover ? EVP_PKEY_verify_recover_init(ctx) : EVP_PKEY_encrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  Bytes out(256);
  for (auto _ : state) {
    // Reset on every pass, because each call overwrites len with the output length.
    std::size_t len = out.size();
    const Bytes& in = recover ? fixture().signature : fixture().message;
    const int ok = recover ? EVP_PKEY_verify_recover(ctx, out.data(), &len, in.data(), in.size())
                           : EVP_PKEY_encrypt(ctx, out.data(), &len, in.data(), in.size());
    if (ok != 1) state.SkipWithError("OpenSSL failed");
    benchmark::DoNotOptimize(out.data());
  }
  EVP_PKEY_CTX_free(ctx);
}

void oursRsaRecover(benchmark::State& state) {
  for (auto _ : state) {
    auto result = crypto::rsaPublicDecrypt(fixture().signature, *fixture().preparedKey);
    if (!result.ok()) state.SkipWithError("recovery failed");
    benchmark::DoNotOptimize(result);
  }
}

// A whole message per iteration, key schedule included, as the session cipher does it.
void ours3des(benchmark::State& state) {
  // Encrypted in place, so each iteration enciphers the previous iteration's ciphertext; 4096 is a
  // whole number of 8-byte blocks.
  Bytes data(std::size_t(state.range(0)), 0x42);
  for (auto _ : state) {
    // The TripleDes object is made inside the loop, so its key schedule is timed with the blocks.
    crypto::TripleDes(std::span<const std::uint8_t, 16>(fixture().desKey.data(), 16)).encryptBlocks(data);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ssl3des(benchmark::State& state) {
  // out has one spare block, room for the extra block EVP_EncryptUpdate may write beyond the input
  // size.
  Bytes data(std::size_t(state.range(0)), 0x42), out(data.size() + 8);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int len = 0;
    // Re-initialised every iteration to match the key schedule that ours pays; padding is off and
    // no final call is made, so exactly 4096 bytes are enciphered.
    EVP_EncryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, fixture().desKey.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void oursSha1(benchmark::State& state) {
  Bytes data(std::size_t(state.range(0)), 0x61);
  for (auto _ : state) {
    // A fresh digest each pass, so the figure covers one whole message from start to finish.
    crypto::Sha1Digest sha;
    sha.update(data);
    sha.finish();
    benchmark::DoNotOptimize(sha.digest());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sslSha1(benchmark::State& state) {
  Bytes data(std::size_t(state.range(0)), 0x61), digest(20);
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha1(), nullptr);
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Collects the mean time per case so each Ours/OpenSSL pair can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Means from repetitions take precedence; without repetitions, the CPU times of the iteration
  // runs are summed per name and averaged in printRatios.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
        // A count of 1, since the aggregate is already a mean.
        samples_[run.run_name.str()] = {run.GetAdjustedCPUTime(), 1};
      } else if (run.run_type == Run::RT_Iteration && !run.run_name.str().empty()) {
        auto& sample = iterations_[run.run_name.str()];
        sample.first += run.GetAdjustedCPUTime();
        sample.second += 1;
      }
    }
    // try_emplace leaves any name that already has an entry, so a mean is never replaced by summed
    // iterations.
    for (const auto& [name, sample] : iterations_) samples_.try_emplace(name, sample);
  }
  void printRatios() const {
    std::printf("\nours / OpenSSL CPU time (mean over repetitions):\n");
    for (const auto& [name, sample] : samples_) {
      // "Ours/" is 5 characters, so "Ours/sha1/4096" pairs with "OpenSSL/sha1/4096"; names without
      // a partner are skipped.
      if (name.rfind("Ours/", 0) != 0) continue;
      const auto other = samples_.find("OpenSSL/" + name.substr(5));
      if (other == samples_.end()) continue;
      // For example, ours at 2.0 µs and theirs at 1.6 µs prints 1.25.
      const double ours = sample.first / sample.second, theirs = other->second.first / other->second.second;
      std::printf("  %-28s %6.2f\n", name.substr(5).c_str(), ours / theirs);
    }
  }

 private:
  // Each name maps to the sum of its CPU times and the number of samples.
  std::map<std::string, std::pair<double, int>> samples_, iterations_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Ours/rsa2048_encrypt", oursRsaEncrypt);
  benchmark::RegisterBenchmark("OpenSSL/rsa2048_encrypt", [](benchmark::State& s) { sslKeyOp(s, false); });
  benchmark::RegisterBenchmark("Ours/rsa2048_recover", oursRsaRecover);
  benchmark::RegisterBenchmark("OpenSSL/rsa2048_recover", [](benchmark::State& s) { sslKeyOp(s, true); });
  benchmark::RegisterBenchmark("Ours/3des_ecb", ours3des)->Arg(4096);
  benchmark::RegisterBenchmark("OpenSSL/3des_ecb", ssl3des)->Arg(4096);
  // Each Arg is a separate run named with its size, for example Ours/sha1/1048576, and each gets
  // its own ratio.
  benchmark::RegisterBenchmark("Ours/sha1", oursSha1)->Arg(4096)->Arg(1 << 20);
  benchmark::RegisterBenchmark("OpenSSL/sha1", sslSha1)->Arg(4096)->Arg(1 << 20);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Printed only after RunSpecifiedBenchmarks has returned, that is, once every run has been
  // reported.
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
