#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checks that a downloaded installer comes from its publisher before anything opens it.
//
// Off Windows: a detached signature in minisign's format, made by the publisher with the
// `minisign` tool, its signed trusted comment naming the version the file is:
//
//   minisign -G -p veldo-update.pub -s veldo-update.key
//   minisign -S -s veldo-update.key -m setup.exe -t "version=1.0.2"   # writes setup.exe.minisig
//
// The public key is the base64 line of the .pub file (the [update] public_key setting).
// Only prehashed signatures ("ED": Ed25519 over the BLAKE2b-512 digest of the file) are
// accepted, so a file of any size is checked in constant memory; minisign's legacy
// signatures of the whole file ("Ed") are refused. Both of a signature's parts must check
// (the file's, and the global one over the file's signature and the trusted comment), and
// the trusted comment must hold the token "version=<version>" of the version offered, so
// an older signed installer cannot be passed off as a newer one.
//
// On Windows: the Authenticode check of the operating system (WinVerifyTrust).
class SignatureCheck {
public:
    struct Result {
        bool trusted = false;
        QString reason; // why the file is not trusted (empty when it is)
    };

    // A minisign public key, read from the base64 line of its .pub file.
    struct MinisignKey {
        QByteArray keyId;     // 8 bytes
        QByteArray publicKey; // the raw 32-byte Ed25519 key
        // Nothing, with the reason in `error`, when the text is not such a key.
        static std::optional<MinisignKey> parse(const QString& base64Line, QString* error = nullptr);
    };

    // The four lines of a minisign signature file (.minisig).
    struct MinisignSignature {
        QByteArray algorithm;       // "ED" (prehashed) or "Ed" (legacy, whole file)
        QByteArray keyId;           // 8 bytes
        QByteArray signature;       // 64 bytes: of the file's BLAKE2b-512 digest ("ED")
        QByteArray trustedComment;  // as signed: the third line after "trusted comment: "
        QByteArray globalSignature; // 64 bytes: of signature followed by trustedComment
        // Nothing, with the reason in `error`, when the text is not such a file.
        static std::optional<MinisignSignature> parse(const QByteArray& text, QString* error = nullptr);
    };

    // The largest signature file read (minisign's own limits: 1 KiB untrusted comment
    // line, 8 KiB trusted comment line, and the two signature lines).
    static constexpr qsizetype kMaxSignatureFileBytes = 10 * 1024;

    // A key id as minisign prints it (16 upper-case hex digits).
    static QString keyIdText(const QByteArray& keyId);
    // The trusted comment holds the token "version=<version>", tokens being separated by
    // spaces or tabs.
    static bool commentNamesVersion(const QByteArray& trustedComment, const QString& version);

    // Checks the bytes of the file as they are on disk now against the minisign signature
    // file `minisig`, the public key and the version offered. Anything missing, malformed,
    // made with another key, of another version or unreadable is "not trusted".
    static Result verifyMinisign(const QString& filePath, const QByteArray& minisig, const QString& publicKey,
                                 const QString& version);

#ifdef Q_OS_WIN
    // The operating system's Authenticode verification of the file (signed, chain trusted,
    // not revoked).
    static Result verifyAuthenticode(const QString& filePath);
#endif
};
