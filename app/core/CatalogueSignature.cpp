// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/CatalogueSignature.h"

#include <sodium.h>

#include <stdexcept>

namespace CatalogueSignature {

namespace {

// Sign, Verify and MakeKeyPair call this first, so callers need no set-up step. A repeated
// sodium_init returns 1, which is no failure; only a negative result throws.
void EnsureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

const unsigned char* Bytes(QByteArrayView v) { return reinterpret_cast<const unsigned char*>(v.data()); }

}  // namespace

QByteArray ToText(QByteArrayView bytes) { return bytes.toByteArray().toBase64() + '\n'; }

std::optional<QByteArray> FromText(QByteArrayView text, qsizetype size) {
  // The line break ToText appends must go first, since the strict decoding below fails on any
  // character outside base64.
  const QByteArray trimmed = text.toByteArray().trimmed();
  auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
  // A 32-byte key is 44 characters of text; one that decodes to 31 bytes gives nullopt, just as
  // malformed base64 does.
  if (!decoded || decoded.decoded.size() != size) return std::nullopt;
  return decoded.decoded;
}

TKeyPair MakeKeyPair() {
  EnsureSodium();
  TKeyPair pair;
  // libsodium writes through bare pointers and is told no lengths, so both buffers need their full
  // size beforehand.
  pair.Public.resize(crypto_sign_PUBLICKEYBYTES);
  pair.Secret.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.Public.data()),
                      reinterpret_cast<unsigned char*>(pair.Secret.data()));
  return pair;
}

QByteArray Sign(QByteArrayView message, const QByteArray& secretKey) {
  EnsureSodium();
  if (secretKey.size() != crypto_sign_SECRETKEYBYTES) throw std::invalid_argument("not a secret key");
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message),
                       static_cast<unsigned long long>(message.size()), Bytes(secretKey));
  return signature;
}

bool Verify(QByteArrayView message, const QByteArray& signature, const QByteArray& publicKey) {
  EnsureSodium();
  // Wrong lengths yield false here, where Sign throws; libsodium would read the fixed sizes
  // regardless.
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message),
                                     static_cast<unsigned long long>(message.size()), Bytes(publicKey)) == 0;
}

}  // namespace CatalogueSignature
