/*
 * Holds one Ed25519 key and produces the texts minisign uses from it. The constructor settles the
 * key, either from the base64 seed on disk or newly generated, and the other methods only read it.
 * sign() hashes the bytes and hands over to signDigest(), which signs twice through
 * rawSignature(). Without a key the raw helpers return empty arrays, and sign(), keyId() and
 * publicKeyBase64() then return empty results too.
 */
#include "demo_signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <openssl/evp.h>

struct DemoSigner::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

constexpr qsizetype kSeedBytes = 32;

EVP_PKEY* fromSeed(const QByteArray& seed)
{
    // A kept file that decodes to anything but 32 bytes gives null here, and the constructor then
    // makes a new key.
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
    QFile file(m_keyFile);
    // NewOnly makes the open fail if the old file could not be removed. The permissions are set
    // before the write, so the seed goes in only once the file is limited to its owner.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(seedOf(m_key->pkey).toBase64() + '\n') <= 0 || !file.flush()) {
        // The message is built first because closing clears the file's error text. Removing the
        // file keeps a half-written seed from being loaded by the next run; the key in memory
        // still signs.
        m_error = QStringLiteral("cannot keep the signing key in %1: %2").arg(m_keyFile, file.errorString());
        file.close();
        QFile::remove(m_keyFile);
    }
}

// Defaulted here because unique_ptr needs the complete Key type to delete it.
DemoSigner::~DemoSigner() = default;

namespace {

QByteArray rawSignature(EVP_PKEY* pkey, const QByteArray& message)
{
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    const bool ok = pkey && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                      reinterpret_cast<const unsigned char*>(message.constData()),
                                      size_t(message.size()))
                           == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || length != 64)
        return QByteArray();
    return signature;
}

QByteArray rawPublicKey(EVP_PKEY* pkey)
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey, raw, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length));
}

} // namespace

QByteArray DemoSigner::keyId() const
{
    // minisign draws its key ids at random; this one follows from the kept key
    const QByteArray pk = rawPublicKey(m_key->pkey);
    if (pk.isEmpty())
        return QByteArray();
    return QCryptographicHash::hash("VELDO+ demo key id" + pk, QCryptographicHash::Blake2b_512).left(8);
}

QString DemoSigner::publicKeyBase64() const
{
    const QByteArray pk = rawPublicKey(m_key->pkey);
    if (pk.isEmpty())
        return QString();
    // 2 + 8 + 32 = 42 bytes, which make 56 base64 characters without padding.
    return QString::fromLatin1(("Ed" + keyId() + pk).toBase64());
}

QByteArray DemoSigner::publicKeyFile() const
{
    QByteArray id = keyId();
    // minisign prints the id as a little-endian number, so the bytes 01 02 03 04 05 06 07 08
    // appear as 0807060504030201.
    std::reverse(id.begin(), id.end());
    return "untrusted comment: minisign public key " + id.toHex().toUpper() + "\n" + publicKeyBase64().toLatin1()
           + "\n";
}

QByteArray DemoSigner::sign(const QByteArray& bytes, const QByteArray& trustedComment) const
{
    return signDigest(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512), trustedComment);
}

QByteArray DemoSigner::signDigest(const QByteArray& blake2b512, const QByteArray& trustedComment) const
{
    const QByteArray signature = rawSignature(m_key->pkey, blake2b512);
    if (signature.isEmpty())
        return QByteArray();
    // The second signature covers the first one followed by the trusted comment, which ties the
    // comment to this one file.
    const QByteArray global = rawSignature(m_key->pkey, signature + trustedComment);
    if (global.isEmpty())
        return QByteArray();
    // "ED" marks a prehashed signature, where the public key line has "Ed"; the key id must be the
    // same in both. The trusted comment fills one line of the format, so it must not contain a
    // newline.
    return "untrusted comment: signature from the VELDO+ demo update key\n" + ("ED" + keyId() + signature).toBase64()
           + "\ntrusted comment: " + trustedComment + "\n" + global.toBase64() + "\n";
}
