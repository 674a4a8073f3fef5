// SPDX-License-Identifier: GPL-2.0-or-later
// Signed catalogues: a detached Ed25519 signature of the catalogue archive
// ("Javadata.zip.sig" beside "Javadata.zip" on the server), checked against
// a public key the user trusts.  Keys and signatures are kept as one line of
// base64 text.  tellurin-catalogue makes the keys and signs; Tellurin checks.
#ifndef TELLURIN_CATALOGUE_SIGNATURE_H
#define TELLURIN_CATALOGUE_SIGNATURE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace CatalogueSignature {

inline constexpr qsizetype kPublicKeyBytes = 32;
inline constexpr qsizetype kSecretKeyBytes = 64;
inline constexpr qsizetype kSignatureBytes = 64;
// The longest text file of a key or signature read (base64 and a break).
inline constexpr qint64 kMaxTextBytes = 1024;

// The trusted key's file in the per-user settings folder (KeyFolder()).
inline constexpr const char* kTrustedKeyFileName = "catalogue.pub";

// One line of base64 and a line break.
QByteArray ToText(QByteArrayView bytes);
// The bytes of such a text (blanks and breaks around it allowed), when they
// are exactly `size` bytes long.
std::optional<QByteArray> FromText(QByteArrayView text, qsizetype size);

// A new key pair: {public, secret}.
struct TKeyPair {
  QByteArray Public, Secret;
};
TKeyPair MakeKeyPair();
QByteArray Sign(QByteArrayView message, const QByteArray& secretKey);
bool Verify(QByteArrayView message, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace CatalogueSignature

#endif
