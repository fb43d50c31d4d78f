// Test helper: a throw-away key and a certificate for "127.0.0.1" signed by that key, which no
// certificate authority vouches for.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace kc::testing {

class SelfSignedCertificate {
 public:
  SelfSignedCertificate();
  ~SelfSignedCertificate();
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
};

}  // namespace kc::testing
