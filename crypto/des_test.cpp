/*
 * Checks DES and two-key triple DES against fixed known answers and against OpenSSL on random keys
 * and blocks. The per-call functions are tested one block at a time, and a TripleDes object is
 * tested over whole messages. The helpers des and tripleDes expect the return code 1 and return
 * the 8 output bytes. Other tests cover parity bits, the K2 = K1 case, in-place and null input,
 * partial tail blocks, and two threads enciphering under different keys at once.
 */
#include "crypto/des.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "crypto/openssl_check.hpp"

namespace crypto {
namespace {
using check::Bytes;

Bytes des(const Bytes& key, const Bytes& in, bool encrypt) {
  Bytes out(8, 0);
  // The span covers only the first 8 bytes, so a 16-byte key yields its K1; the K2 = K1 test
  // relies on this.
  const auto k = std::span<const std::uint8_t, 8>(key.data(), 8);
  // 1 means the input pointer was present; the 8-byte output starts zeroed, so a silent no-op
  // would show as a wrong ciphertext.
  EXPECT_EQ(encrypt ? desEncryptBlock(k, in.data(), out.data()) : desDecryptBlock(k, in.data(), out.data()), 1);
  return out;
}

Bytes tripleDes(const Bytes& key, const Bytes& in, bool encrypt) {
  Bytes out(8, 0);
  // key must hold at least 16 bytes: bytes 0-7 are K1 and 8-15 are K2.
  const auto k = std::span<const std::uint8_t, 16>(key.data(), 16);
  EXPECT_EQ(encrypt ? tripleDesEncryptBlock(k, in.data(), out.data()) : tripleDesDecryptBlock(k, in.data(), out.data()),
            1);
  return out;
}

TEST(DesTest, KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case single[] = {
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
  };
  for (const auto& c : single) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(check::hex(des(check::fromHex(c.key), check::fromHex(c.plain), true)), c.cipher);
    EXPECT_EQ(check::hex(des(check::fromHex(c.key), check::fromHex(c.cipher), false)), c.plain);
  }
  // Two-key triple DES with the classic key pair.
  const Bytes key = check::fromHex("0123456789ABCDEFFEDCBA9876543210");
  const Bytes plain = check::fromHex("0123456789ABCDE7");
  EXPECT_EQ(check::hex(tripleDes(key, plain, true)), "7F1D0A77826B8AFF");
  EXPECT_EQ(check::hex(tripleDes(key, check::fromHex("7F1D0A77826B8AFF"), false)), check::hex(plain));
}

TEST(DesTest, RandomBlocksMatchOpenSslBothWays) {
  // k1 is the first half of the triple-DES key, so both ciphers are checked from one random draw.
  for (int i = 0; i < 64; ++i) {
    const Bytes key = check::sslRandom(16), block = check::sslRandom(8);
    const Bytes k1(key.begin(), key.begin() + 8);
    EXPECT_EQ(des(k1, block, true), check::sslDesEcb(k1, block, true));
    EXPECT_EQ(des(k1, block, false), check::sslDesEcb(k1, block, false));
    EXPECT_EQ(tripleDes(key, block, true), check::sslTripleDesEcb(key, block, true));
    EXPECT_EQ(tripleDes(key, block, false), check::sslTripleDesEcb(key, block, false));
  }
}

TEST(DesTest, KeyPropertiesAndBufferHandling) {
  const Bytes key = check::sslRandom(16), block = check::sslRandom(8);
  Bytes flipped = key;
  // kPc1 lists no multiple of 8, so the low bit of each byte never reaches a subkey and the
  // schedules come out identical.
  for (auto& b : flipped) b ^= 0x01;  // parity bits only
  EXPECT_EQ(tripleDes(flipped, block, true), tripleDes(key, block, true));
  EXPECT_EQ(des(Bytes(flipped.begin(), flipped.begin() + 8), block, false),
            des(Bytes(key.begin(), key.begin() + 8), block, false));

  Bytes same = key;  // K2 = K1
  std::copy(key.begin(), key.begin() + 8, same.begin() + 8);
  // With K2 = K1, E(K1) D(K1) E(K1) collapses to a single E(K1), and des() reads only the first 8
  // bytes of same.
  EXPECT_EQ(tripleDes(same, block, true), des(same, block, true));
  EXPECT_EQ(tripleDes(same, block, false), des(same, block, false));

  const auto k = std::span<const std::uint8_t, 16>(key.data(), 16);
  Bytes inPlace = block;
  // The same pointer is passed for input and output, so the cipher must load the block before it
  // stores.
  EXPECT_EQ(tripleDesEncryptBlock(k, inPlace.data(), inPlace.data()), 1);
  EXPECT_EQ(inPlace, tripleDes(key, block, true));
  EXPECT_EQ(tripleDesDecryptBlock(k, inPlace.data(), inPlace.data()), 1);
  EXPECT_EQ(inPlace, block);

  Bytes untouched(8, 0x5A);
  // A null input returns 0 and leaves the output's 0x5A bytes as they were, for both widths and
  // both directions.
  EXPECT_EQ(tripleDesEncryptBlock(k, nullptr, untouched.data()), 0);
  EXPECT_EQ(tripleDesDecryptBlock(k, nullptr, untouched.data()), 0);
  EXPECT_EQ(desEncryptBlock(k.first<8>(), nullptr, untouched.data()), 0);
  EXPECT_EQ(desDecryptBlock(k.first<8>(), nullptr, untouched.data()), 0);
  EXPECT_EQ(untouched, Bytes(8, 0x5A));
}

TEST(DesTest, MessagesUnderOneScheduleMatchOpenSslEcb) {
  const Bytes key = check::sslRandom(16);
  const TripleDes cipher(std::span<const std::uint8_t, 16>(key.data(), 16));
  // Even and odd numbers of whole blocks (blocks go two at a time), with and without a
  // partial tail block, which stays as it is.
  for (const std::size_t size : {4096 + 5, 4096 + 8 + 3, 4096 + 8, 16, 8, 7}) {
    SCOPED_TRACE(size);
    const std::size_t tail = size % 8;
    Bytes message = check::sslRandom(size);
    Bytes data = message;
    cipher.encryptBlocks(data);
    Bytes whole(message.begin(), message.end() - tail);
    // For size 7 no whole block exists, so OpenSSL is not called and only the unchanged tail is
    // expected.
    Bytes expected = whole.empty() ? Bytes{} : check::sslTripleDesEcb(key, whole, true);
    expected.insert(expected.end(), message.end() - tail, message.end());
    EXPECT_EQ(data, expected);
    cipher.decryptBlocks(data);
    EXPECT_EQ(data, message);
  }
}

TEST(DesTest, ConcurrentCallersWithDifferentKeysGetTheirOwnResults) {
  struct Job {
    Bytes key, message, alone, together;
  };
  std::vector<Job> jobs(2);
  auto run = [](Job& job, Bytes& out) {
    out = job.message;
    const auto k = std::span<const std::uint8_t, 16>(job.key.data(), 16);
    std::size_t enciphered = 0;
    // Each call returns 1, so the sum counts the blocks enciphered in place.
    for (std::size_t i = 0; i < out.size(); i += 8) enciphered += tripleDesEncryptBlock(k, &out[i], &out[i]);
    EXPECT_EQ(enciphered, out.size() / 8);
  };
  for (auto& job : jobs) {
    job.key = check::sslRandom(16);
    job.message = check::sslRandom(8 * 2000);
    // The sequential result is the reference that the concurrent run must reproduce.
    run(job, job.alone);
  }
  // Each thread writes only its own Job's together field, so the two runs share only the code,
  // never the key schedules.
  std::thread a([&] { run(jobs[0], jobs[0].together); });
  std::thread b([&] { run(jobs[1], jobs[1].together); });
  a.join();
  b.join();
  for (auto& job : jobs) {
    EXPECT_EQ(job.together, job.alone);
    EXPECT_EQ(job.alone, check::sslTripleDesEcb(job.key, job.message, true));
  }
}

}  // namespace
}  // namespace crypto
