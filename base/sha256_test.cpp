#include "base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <vector>

#include "base/in_parallel.h"

namespace depcheck {

namespace {

struct Vector {
  const char* label;
  std::string message;
  const char* digest;
};

// The published test vectors, and lengths around the padding's edges.
const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"four blocks",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"55 bytes", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"64 bytes", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256Test, StandardVectors) {
  for (const Vector& vector : kVectors) {
    EXPECT_EQ(sha256Hex(vector.message), vector.digest) << vector.label;
  }
}

// Pieces of every size give the digest of the whole.
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  const Vector& vector = kVectors[3];
  for (size_t piece = 1; piece <= 130; ++piece) {
    Sha256 hash;
    for (size_t at = 0; at < vector.message.size(); at += piece) {
      hash.update(std::string_view(vector.message).substr(at, piece));
    }
    EXPECT_EQ(hash.hexDigest(), vector.digest) << "pieces of " << piece;
  }
}

// 3 MiB and 77 bytes of a pattern that repeats nowhere, and its digest
// (as sha256sum gives it).
std::string largeInput() {
  std::string bytes(3 * (size_t{1} << 20) + 77, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 131 + (i >> 11)) & 0xff);
  }
  return bytes;
}
const char kLargeDigest[] = "6db5fdcc87c4fe30d5e8e338e1595731b817752270056b307327ce3ab749181e";

// A file is hashed in the pieces its reads give: of any size, empty ones
// among them, crossing block and buffer boundaries anywhere.
TEST(Sha256Test, LargeInputInOddPieces) {
  const std::string input = largeInput();
  EXPECT_EQ(sha256Hex(input), kLargeDigest) << "at once";
  const size_t kPieces[] = {1, 0, 63, 65, 4097, (size_t{1} << 20) + 1, 7, 0, 100003};
  Sha256 hash;
  size_t at = 0;
  for (size_t turn = 0; at < input.size(); ++turn) {
    const size_t piece = std::min(kPieces[turn % std::size(kPieces)], input.size() - at);
    hash.update(reinterpret_cast<const unsigned char*>(input.data()) + at, piece);
    at += piece;
  }
  unsigned char bytes[32];
  hash.digest(bytes);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  EXPECT_EQ(hex, kLargeDigest) << "in pieces, through digest()";
}

// The pack hashes its files on several threads at once, each with its own
// hash; the first ones made race to set the library up.
TEST(Sha256Test, HashesOnSeveralThreadsAtOnce) {
  const std::string input = largeInput();
  std::atomic<int> right{0};
  inParallel(8, [&] {
    for (int round = 0; round < 4; ++round) {
      Sha256 hash;
      hash.update(std::string_view(input).substr(0, 1000));
      hash.update(std::string_view(input).substr(1000));
      if (hash.hexDigest() == kLargeDigest && sha256Hex("abc") == kVectors[1].digest) ++right;
    }
  });
  EXPECT_EQ(right, 8 * 4);
}

}  // namespace

}  // namespace depcheck
