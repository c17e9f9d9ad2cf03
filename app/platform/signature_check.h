#pragma once

#include <QByteArray>
#include <QString>

// Checks that a downloaded installer comes from its publisher before anything opens it.
//
// Off Windows: a detached Ed25519 signature. The signed message is the text
// "VELDO+ installer signature v1\n" followed by the 64 bytes of the SHA-512 digest of the
// installer, so a file of any size is checked in constant memory. The signature holds
// the 64 signature bytes, raw or in base64; the public key is the base64 form of the raw
// 32-byte Ed25519 key (the [update] public_key setting). With OpenSSL's tool:
//
//   openssl genpkey -algorithm ed25519 -out update-key.pem
//   openssl pkey -in update-key.pem -pubout -outform DER | tail -c 32 | base64
//   { printf 'VELDO+ installer signature v1\n'; openssl dgst -sha512 -binary setup.exe; } > message
//   openssl pkeyutl -sign -inkey update-key.pem -rawin -in message | base64 -w0 > setup.exe.sig
//
// On Windows: the Authenticode check of the operating system (WinVerifyTrust).
class SignatureCheck {
public:
    struct Result {
        bool trusted = false;
        QString reason; // why the file is not trusted (empty when it is)
    };

    // The fixed text the signed message starts with.
    static QByteArray messagePrefix();

    // Checks the bytes of the file as they are on disk now against `signature` and the
    // public key. Anything missing, malformed or unreadable is "not trusted".
    static Result verifyDetached(const QString& filePath, const QByteArray& signature, const QString& publicKeyBase64);

#ifdef Q_OS_WIN
    // The operating system's Authenticode verification of the file (signed, chain trusted,
    // not revoked).
    static Result verifyAuthenticode(const QString& filePath);
#endif
};
