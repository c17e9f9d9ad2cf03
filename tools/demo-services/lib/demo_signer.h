#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The demo update server's signing key: an Ed25519 key pair made with OpenSSL the first time
// it is needed and kept in the demo's data folder (readable by its owner only), so the app's
// settings keep matching across runs. It signs installers the way the app checks them: the
// signed message is the app's signature prefix followed by the SHA-512 digest of the file.
class DemoSigner {
public:
    // Loads the key kept in `folder`, or makes one and keeps it there. When it cannot be
    // kept, the key lives for this run only and error() says why.
    explicit DemoSigner(const QString& folder);
    ~DemoSigner();
    DemoSigner(const DemoSigner&) = delete;
    DemoSigner& operator=(const DemoSigner&) = delete;

    // The public key as the app's settings hold it: base64 of the raw 32 bytes.
    QString publicKeyBase64() const;
    // The detached signature of `bytes`, in base64 with a line end.
    QByteArray sign(const QByteArray& bytes) const;
    // The same for a file whose SHA-512 digest is given (a file too large to hold).
    QByteArray signDigest(const QByteArray& sha512) const;
    // The file the key is kept in.
    QString keyFile() const { return m_keyFile; }
    QString error() const { return m_error; }

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_keyFile;
    QString m_error;
};
