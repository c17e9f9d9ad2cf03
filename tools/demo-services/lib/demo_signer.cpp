/*
 * Signs data with an Ed25519 key that survives restarts. The constructor loads the key from a
 * base64 seed file in the given folder, or generates one and stores it there. Signing hashes the
 * data with SHA-512, puts a prefix from SignatureCheck before the digest and signs the result, so
 * a checker must build the same message. Without a key, the public key and signatures come back
 * empty.
 */
#include "demo_signer.h"

#include "platform/signature_check.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>

// Owns the OpenSSL key; EVP_PKEY_free accepts null, so a Key that was never filled is destroyed
// normally.
struct DemoSigner::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

constexpr qsizetype kSeedBytes = 32;

EVP_PKEY* fromSeed(const QByteArray& seed)
{
    // An empty or cut-off key file decodes to another length and gives null here, which makes the
    // constructor generate a new key.
    if (seed.size() != kSeedBytes)
        return nullptr;
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(seed.constData()), size_t(seed.size()));
}

EVP_PKEY* generated()
{
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &pkey);
    EVP_PKEY_CTX_free(ctx);
    return pkey;
}

QByteArray seedOf(EVP_PKEY* pkey)
{
    QByteArray seed(kSeedBytes, Qt::Uninitialized);
    size_t length = size_t(seed.size());
    if (EVP_PKEY_get_raw_private_key(pkey, reinterpret_cast<unsigned char*>(seed.data()), &length) != 1)
        return QByteArray();
    seed.resize(qsizetype(length));
    return seed;
}

} // namespace

DemoSigner::DemoSigner(const QString& folder)
    : m_key(std::make_unique<Key>()), m_keyFile(QDir(folder).filePath(QStringLiteral("update-signing-key")))
{
    QFile stored(m_keyFile);
    if (stored.open(QIODevice::ReadOnly))
        m_key->pkey = fromSeed(QByteArray::fromBase64(stored.readAll().trimmed()));
    if (m_key->pkey)
        return;
    m_key->pkey = generated();
    if (!m_key->pkey) {
        m_error = QStringLiteral("OpenSSL could not make an Ed25519 key");
        return;
    }
    // kept for its owner only; a damaged file is replaced
    QFile::remove(m_keyFile);
    // NewOnly fails if the file exists, hence the removal above. Permissions are narrowed before
    // the seed is written, so it is never on disk under wider ones.
    QFile file(m_keyFile);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(seedOf(m_key->pkey).toBase64() + '\n') <= 0 || !file.flush()) {
        // The generated key stays in memory, so this object can still sign, but the next run will
        // have a different key.
        m_error = QStringLiteral("cannot keep the signing key in %1: %2").arg(m_keyFile, file.errorString());
        file.close();
        QFile::remove(m_keyFile);
    }
}

DemoSigner::~DemoSigner() = default;

QString DemoSigner::publicKeyBase64() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (!m_key->pkey || EVP_PKEY_get_raw_public_key(m_key->pkey, raw, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length)).toBase64());
}

QByteArray DemoSigner::sign(const QByteArray& bytes) const
{
    return signDigest(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512));
}

QByteArray DemoSigner::signDigest(const QByteArray& sha512) const
{
    const QByteArray message = SignatureCheck::messagePrefix() + sha512;
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the message goes through in one
    // call.
    const bool ok = m_key->pkey && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key->pkey) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                      reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return QByteArray();
    signature.resize(qsizetype(length));
    // A 64-byte signature becomes 88 base64 characters plus the newline.
    return signature.toBase64() + '\n';
}
