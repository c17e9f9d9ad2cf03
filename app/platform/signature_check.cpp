/*
 * Decides whether a file matches a detached Ed25519 signature, and gives the reason when it does
 * not. verifyDetached settles the cheap questions first (the key, then the form of the signature),
 * hashes the file, and only then calls crypto(), which loads libcrypto once and hands out its
 * function pointers. Each refusal is built by untrusted(); the one trusted result is the last
 * statement, reached when no check has returned early. The function table is shared by all calls
 * and does not change once built.
 */
#include "platform/signature_check.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLibrary>
#include <QScopeGuard>

#include <memory>
#include <type_traits>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

SignatureCheck::Result untrusted(const QString& reason)
{
    return {false, reason};
}

// OpenSSL's signature functions, from the system's libcrypto loaded when the first
// installer is checked: linked to the program, the library (some 20,000 relocations)
// was loaded and relocated before every start's first frame.
struct Crypto {
    // decltype takes the types from OpenSSL's headers without using the functions themselves, so
    // the program needs no link to libcrypto.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&OPENSSL_thread_stop) threadStop = nullptr; // optional
    QString error; // why the library or one of its functions is missing
};

const Crypto& crypto()
{
    // A static local is initialised once, by the first caller, while other threads wait. A failed
    // load is kept too: later checks get the same error without another attempt.
    static const Crypto loaded = [] {
        Crypto c;
        static QLibrary library;
        // The newer library is preferred; 1.1 is tried only when 3 does not load.
        for (const char* version : {"3", "1.1"}) {
            library.setFileNameAndVersion(QStringLiteral("crypto"), QLatin1String(version));
            if (library.load())
                break;
        }
        if (!library.isLoaded()) {
            c.error = library.errorString();
            return c;
        }
        // Looks up one required function, casting to the type of the field it fills. Only the
        // first missing name is kept as the error.
        auto resolve = [&c](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function && c.error.isEmpty())
                c.error = QStringLiteral("%1 is missing from %2").arg(QLatin1String(name), library.fileName());
        };
        resolve(c.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        resolve(c.freeKey, "EVP_PKEY_free");
        resolve(c.newContext, "EVP_MD_CTX_new");
        resolve(c.freeContext, "EVP_MD_CTX_free");
        resolve(c.verifyInit, "EVP_DigestVerifyInit");
        resolve(c.verify, "EVP_DigestVerify");
        // Not looked up through resolve(), because its absence must not make the check
        // unavailable.
        c.threadStop = reinterpret_cast<decltype(&OPENSSL_thread_stop)>(library.resolve("OPENSSL_thread_stop"));
        return c;
    }();
    return loaded;
}

} // namespace

QByteArray SignatureCheck::messagePrefix()
{
    return QByteArrayLiteral("VELDO+ installer signature v1\n");
}

SignatureCheck::Result SignatureCheck::verifyDetached(const QString& filePath, const QByteArray& signature,
                                                      const QString& publicKeyBase64)
{
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // Empty text would decode without an error, so it is told apart here to give its own reason.
    if (publicKeyBase64.trimmed().isEmpty())
        return untrusted(QStringLiteral("no public key is configured"));
    if (!key || key.decoded.size() != kKeyBytes)
        return untrusted(QStringLiteral("the configured public key is not a base64 Ed25519 key"));

    // The length tells the two forms apart: 64 bytes are taken as raw, anything else is tried as
    // base64, where 64 bytes make 88 characters. Trimming allows for a line end after the text.
    QByteArray sig = signature;
    if (sig.size() != kSignatureBytes) {
        const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        sig = decoded ? decoded.decoded : QByteArray();
    }
    if (sig.size() != kSignatureBytes)
        return untrusted(QStringLiteral("the signature is not an Ed25519 signature"));

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return untrusted(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    // The file is fed to the hash piece by piece; a read error part way must refuse the file, not
    // yield the digest of its first part.
    QCryptographicHash digest(QCryptographicHash::Sha512);
    if (!digest.addData(&file) || file.error() != QFileDevice::NoError)
        return untrusted(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    // 30 bytes of prefix and 64 of digest: 94 bytes, whatever the size of the file.
    const QByteArray message = messagePrefix() + digest.result();

    const Crypto& ssl = crypto();
    if (!ssl.error.isEmpty())
        return untrusted(QStringLiteral("the signature check is not available: ") + ssl.error);
    // OpenSSL keeps state for each thread that uses it (its error queue) until that thread
    // ends; checks run on the background pool, whose threads may outlive OpenSSL's own
    // clean-up at exit, so the state goes when the check is done (after the key and context)
    const auto releaseThreadState = qScopeGuard([&ssl] {
        if (ssl.threadStop)
            ssl.threadStop();
    });
    // Locals are destroyed in reverse order, so the key and the context must stay declared below
    // the guard that releases the thread's state.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        ssl.newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.decoded.constData()),
                            size_t(key.decoded.size())),
        ssl.freeKey);
    if (!pkey)
        return untrusted(QStringLiteral("the configured public key is not a valid Ed25519 key"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(ssl.newContext(), ssl.freeContext);
    // Ed25519 hashes internally, so no digest is named here and the message goes to verify in a
    // single call.
    if (!ctx || ssl.verifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return untrusted(QStringLiteral("the signature check could not start"));
    const int verdict = ssl.verify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                                         size_t(sig.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                                         size_t(message.size()));
    // Only 1 means a match: 0 is a mismatch and negative values are other errors, so testing for
    // non-zero would accept a failure.
    if (verdict != 1)
        return untrusted(QStringLiteral("the signature does not match the file"));
    return {true, QString()};
}
