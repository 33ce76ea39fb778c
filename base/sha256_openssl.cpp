// SHA-256 from libcrypto (OpenSSL 3), which uses the processor's SHA
// instructions where it has them.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <new>
#include <stdexcept>
#include <string>

#include "base/sha256.h"

namespace depcheck {

namespace {

// Throws what the failed step `what` left in this thread's error queue:
// std::bad_alloc when the library ran out of memory (or said nothing, as it
// may then), otherwise its reason in one line. The queue is left empty.
[[noreturn]] void failed(const char* what) {
  unsigned long code = 0;
  bool outOfMemory = false;
  while (const unsigned long next = ERR_get_error()) {
    if (ERR_GET_REASON(next) == ERR_GET_REASON(ERR_R_MALLOC_FAILURE)) outOfMemory = true;
    code = next;
  }
  if (outOfMemory || code == 0) throw std::bad_alloc();
  char reason[256];
  ERR_error_string_n(code, reason, sizeof reason);
  throw std::runtime_error(std::string("SHA-256: libcrypto's ") + what + " failed: " + reason);
}

// The algorithm, looked up once for the process (a look-up per file costs a
// trip through the library's locked method store); a look-up that failed is
// tried again by the next digest.
const EVP_MD* sha256Method() {
  static const EVP_MD* const method = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) failed("look-up of SHA256");
    return fetched;
  }();
  return method;
}

EVP_MD_CTX* context(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

void Sha256::setUp() {
  if (OPENSSL_init_crypto(0, nullptr) != 1) failed("set-up");
  sha256Method();
}

Sha256::Sha256() {
  // A set-up that failed stays failed: nothing more is asked of the library.
  if (OPENSSL_init_crypto(0, nullptr) != 1) failed("set-up");
  const EVP_MD* method = sha256Method();
  EVP_MD_CTX* made = EVP_MD_CTX_new();
  if (made == nullptr) {
    ERR_clear_error();
    throw std::bad_alloc();
  }
  if (EVP_DigestInit_ex2(made, method, nullptr) != 1) {
    // With the algorithm found, what fails here is the allocation of its
    // state (short of a provider that stopped running), which the library
    // reports as "initialization error".
    EVP_MD_CTX_free(made);
    ERR_clear_error();
    throw std::bad_alloc();
  }
  context_ = made;
}

Sha256::~Sha256() { EVP_MD_CTX_free(context(context_)); }

void Sha256::update(const unsigned char* data, size_t size) {
  if (size > 0 && EVP_DigestUpdate(context(context_), data, size) != 1) failed("digest update");
}

void Sha256::digest(unsigned char out[32]) {
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context(context_), out, &length) != 1 || length != 32) {
    failed("end of a digest");
  }
}

}  // namespace depcheck
