/*
 * Builds a P-256 key and an X.509 certificate that names itself as issuer, and owns both until
 * destruction.
 */
#include "SelfSignedCertificate.h"

#include <stdexcept>

#include <openssl/ec.h>

namespace kc::testing {

SelfSignedCertificate::SelfSignedCertificate() {
  key_ = EVP_EC_gen("P-256");
  certificate_ = X509_new();
  if (!key_ || !certificate_) throw std::runtime_error("cannot make a key and certificate");
  // X.509 counts versions from zero, so 2 means version 3.
  X509_set_version(certificate_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
  // Valid from a minute ago until a day from now, which leaves room for a clock slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate_), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 3600);
  X509_set_pubkey(certificate_, key_);
  X509_NAME* name = X509_get_subject_name(certificate_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(certificate_, name);
  // Signed last, as the signature covers the fields set above.
  if (X509_sign(certificate_, key_, EVP_sha256()) <= 0)
    throw std::runtime_error("cannot sign the certificate");
}

SelfSignedCertificate::~SelfSignedCertificate() {
  // The certificate holds its own reference to the key, so both are freed here.
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

}  // namespace kc::testing
