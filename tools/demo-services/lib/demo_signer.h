#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The demo update server's signing key: an Ed25519 key pair made with OpenSSL the first time
// it is needed and kept in the demo's data folder (readable by its owner only), so the app's
// settings keep matching across runs. It signs installers as `minisign -S -t` does: a
// prehashed signature (of the file's BLAKE2b-512 digest) and a signed trusted comment, in
// the four lines of a .minisig file, so no tool is needed at run time.
class DemoSigner {
public:
    // Loads the key kept in `folder`, or makes one and keeps it there. When it cannot be
    // kept, the key lives for this run only and error() says why.
    explicit DemoSigner(const QString& folder);
    ~DemoSigner();
    DemoSigner(const DemoSigner&) = delete;
    DemoSigner& operator=(const DemoSigner&) = delete;

    // The public key as the app's settings hold it: the base64 line of minisign's .pub file.
    QString publicKeyBase64() const;
    // The whole .pub file, as `minisign -G` writes it.
    QByteArray publicKeyFile() const;
    // The key id, 8 bytes (the same for every run with the kept key).
    QByteArray keyId() const;
    // The .minisig file of `bytes` with that trusted comment (e.g. "version=1.0.2").
    QByteArray sign(const QByteArray& bytes, const QByteArray& trustedComment) const;
    // The same for a file whose BLAKE2b-512 digest is given (a file too large to hold).
    QByteArray signDigest(const QByteArray& blake2b512, const QByteArray& trustedComment) const;
    // The file the key is kept in.
    QString keyFile() const { return m_keyFile; }
    QString error() const { return m_error; }

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_keyFile;
    QString m_error;
};
