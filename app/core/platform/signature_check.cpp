/*
 * Checks a file against a minisign signature, a configured public key and an expected version, and
 * gives a reason when a check fails. verifyMinisign() first parses the key and the signature text
 * into raw bytes and compares their key ids, all without OpenSSL. It then takes the function table
 * from crypto(), which is loaded once and shared by later checks, and verifies two Ed25519
 * signatures: one over the signature and its trusted comment, one over the file's BLAKE2b-512
 * digest. The file is read last, once the smaller checks have passed.
 */
#include "platform/signature_check.h"

#include <QFile>
#include <QLibrary>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <type_traits>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

constexpr qsizetype kKeyIdBytes = 8;
constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kDigestBytes = 64;
// minisign's line limits: the untrusted comment line, the trusted comment line
constexpr qsizetype kMaxCommentLine = 1024;
constexpr qsizetype kMaxTrustedCommentLine = 8192;
const QByteArray kUntrustedPrefix = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrustedPrefix = QByteArrayLiteral("trusted comment: ");

SignatureCheck::Result untrusted(const QString& reason)
{
    return {false, reason};
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Strict standard base64 (with its padding) of exactly `bytes` bytes; empty otherwise.
QByteArray base64Of(QByteArrayView line, qsizetype bytes)
{
    const QByteArray text = line.trimmed().toByteArray();
    // The division rounds up to whole groups of four characters: 64 bytes need 66 / 3 * 4 = 88.
    // The callers ask for more than zero bytes, so an empty result can only mean failure.
    if (text.size() != (bytes + 2) / 3 * 4)
        return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // The size is checked again because padding hides it: 56 characters can decode to 40, 41 or 42
    // bytes.
    if (!decoded || decoded.decoded.size() != bytes)
        return QByteArray();
    return decoded.decoded;
}

// A version as a reason shows it: long ones cut short.
QString shownVersion(const QString& version)
{
    // Also used for the trusted comment, which may run to thousands of bytes and would otherwise
    // fill the message.
    constexpr qsizetype kShown = 64;
    return version.size() <= kShown ? version : version.left(kShown) + QStringLiteral("…");
}

// OpenSSL's digest and signature functions, from the system's libcrypto loaded when the
// first installer is checked: linked to the program, the library (some 20,000 relocations)
// was loaded and relocated before every start's first frame.
struct Crypto {
    // decltype takes each signature from OpenSSL's headers without using the function itself, so
    // these lines do not make the linker ask for libcrypto.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&EVP_blake2b512) blake2b512 = nullptr;
    decltype(&EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) digestFinal = nullptr;
    decltype(&OPENSSL_thread_stop) threadStop = nullptr; // optional
    QString error;                                       // why the library or one of its functions is missing
};

const Crypto& crypto()
{
    // The lambda runs once, even when several threads arrive together. A failure is kept too: the
    // library is not tried again while the program runs.
    static const Crypto loaded = [] {
        Crypto c;
        // The pointers in Crypto hold only while this library stays loaded, and nothing here
        // unloads it.
        static QLibrary library;
        // The first version that loads is used. When neither does, the error is that of the last
        // one tried.
        for (const char* version : {"3", "1.1"}) {
            library.setFileNameAndVersion(QStringLiteral("crypto"), QLatin1String(version));
            if (library.load())
                break;
        }
        if (!library.isLoaded()) {
            c.error = library.errorString();
            return c;
        }
        // Only the first missing name is reported, and that pointer stays null, so `error` must be
        // checked before a function of the table is called.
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
        resolve(c.blake2b512, "EVP_blake2b512");
        resolve(c.digestInit, "EVP_DigestInit_ex");
        resolve(c.digestUpdate, "EVP_DigestUpdate");
        resolve(c.digestFinal, "EVP_DigestFinal_ex");
        // Resolved apart from the others so that its absence is not an error; whoever calls it
        // tests for null.
        c.threadStop = reinterpret_cast<decltype(&OPENSSL_thread_stop)>(library.resolve("OPENSSL_thread_stop"));
        return c;
    }();
    return loaded;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Ed25519: `signature` of `message` under `key`.
bool ed25519Verifies(const Crypto& ssl, EVP_PKEY* key, const QByteArray& signature, const QByteArray& message)
{
    ContextPtr ctx(ssl.newContext(), ssl.freeContext);
    // The digest type is null because Ed25519 does its own hashing. For the same reason the
    // message goes in whole with a single verify call, with no update steps.
    if (!ctx || ssl.verifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    // Only 1 means a match. A mismatch gives 0 and other errors may give a negative number, which
    // a plain truth test would take for success.
    return ssl.verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                      size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                      size_t(message.size()))
           == 1;
}

// The BLAKE2b-512 digest of the file, read in pieces; empty with `error` set on failure.
QByteArray fileDigest(const Crypto& ssl, const QString& filePath, QString* error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString());
        return QByteArray();
    }
    ContextPtr ctx(ssl.newContext(), ssl.freeContext);
    if (!ctx || ssl.digestInit(ctx.get(), ssl.blake2b512(), nullptr) != 1) {
        *error = QStringLiteral("the BLAKE2b-512 digest is not available");
        return QByteArray();
    }
    // Read in pieces of 256 KiB, so the memory used does not grow with the file.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // Kept apart from the end of the file (0): a failed read must not end the loop as if the
        // file were complete, and a negative count must not reach size_t(n).
        if (n < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString());
            return QByteArray();
        }
        if (n == 0)
            break;
        if (ssl.digestUpdate(ctx.get(), buffer.constData(), size_t(n)) != 1) {
            *error = QStringLiteral("the BLAKE2b-512 digest failed");
            return QByteArray();
        }
    }
    QByteArray digest(kDigestBytes, Qt::Uninitialized);
    unsigned int length = 0;
    // The buffer has room for exactly 64 bytes, and a digest of another length counts as a
    // failure.
    if (ssl.digestFinal(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1
        || qsizetype(length) != kDigestBytes) {
        *error = QStringLiteral("the BLAKE2b-512 digest failed");
        return QByteArray();
    }
    return digest;
}

} // namespace

// Takes the base64 line alone, without the comment line of a key file. Of the 42 decoded bytes, 0
// to 1 are "Ed", 2 to 9 the key id and 10 to 41 the key. Characters outside Latin-1 turn into '?',
// which the strict decoding refuses.
std::optional<SignatureCheck::MinisignKey> SignatureCheck::MinisignKey::parse(const QString& base64Line, QString* error)
{
    // "Ed", the key id and the key
    const QByteArray raw = base64Of(base64Line.toLatin1(), 2 + kKeyIdBytes + kKeyBytes);
    if (raw.isEmpty()) {
        setError(error, QStringLiteral("the configured public key is not a minisign public key"));
        return std::nullopt;
    }
    if (!raw.startsWith("Ed")) {
        setError(error, QStringLiteral("the configured public key is not an Ed25519 minisign key"));
        return std::nullopt;
    }
    return MinisignKey{raw.mid(2, kKeyIdBytes), raw.mid(2 + kKeyIdBytes)};
}

std::optional<SignatureCheck::MinisignSignature> SignatureCheck::MinisignSignature::parse(const QByteArray& text,
                                                                                          QString* error)
{
    // Tested before the split, so that an oversized text is not cut into lines first.
    if (text.size() > kMaxSignatureFileBytes) {
        setError(error, QStringLiteral("the signature file is larger than %1 bytes").arg(kMaxSignatureFileBytes));
        return std::nullopt;
    }
    QList<QByteArray> lines = text.split('\n');
    // A '\r' left at the end of the trusted comment would count as part of the signed text, and
    // its signature would then not match.
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // four lines; only blank ones may follow
    while (lines.size() > 4 && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() != 4) {
        setError(error, QStringLiteral("the signature file does not have its four lines"));
        return std::nullopt;
    }
    if (!lines[0].startsWith(kUntrustedPrefix) || lines[0].size() > kMaxCommentLine) {
        setError(error, QStringLiteral("the signature file's first line is not an untrusted comment"));
        return std::nullopt;
    }
    // Decodes to the algorithm (bytes 0 to 1), the key id (2 to 9) and the signature (10 to 73).
    const QByteArray sig = base64Of(lines[1], 2 + kKeyIdBytes + kSignatureBytes);
    if (sig.isEmpty()) {
        setError(error, QStringLiteral("the signature file's second line is not a minisign signature"));
        return std::nullopt;
    }
    if (!lines[2].startsWith(kTrustedPrefix) || lines[2].size() > kMaxTrustedCommentLine) {
        setError(error, QStringLiteral("the signature file's third line is not a trusted comment"));
        return std::nullopt;
    }
    const QByteArray global = base64Of(lines[3], kSignatureBytes);
    if (global.isEmpty()) {
        setError(error, QStringLiteral("the signature file's fourth line is not a minisign signature"));
        return std::nullopt;
    }
    MinisignSignature out;
    // Not judged here: verifyMinisign() accepts or refuses the algorithm, so that it can name the
    // legacy kind in its reason.
    out.algorithm = sig.left(2);
    out.keyId = sig.mid(2, kKeyIdBytes);
    out.signature = sig.mid(2 + kKeyIdBytes);
    // The prefix is cut off because the global signature covers only the text after it. That text
    // is otherwise left as it is, since a trimmed blank would change the signed bytes.
    out.trustedComment = lines[2].mid(kTrustedPrefix.size());
    out.globalSignature = global;
    return out;
}

QString SignatureCheck::keyIdText(const QByteArray& keyId)
{
    // minisign prints the 8 bytes as one little-endian number
    QByteArray reversed(keyId.size(), Qt::Uninitialized);
    // The bytes 01 02 03 04 05 06 07 08 are shown as 0807060504030201.
    std::reverse_copy(keyId.begin(), keyId.end(), reversed.begin());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

bool SignatureCheck::commentNamesVersion(const QByteArray& trustedComment, const QString& version)
{
    // Without this, an empty version would match a bare "version=" in the comment.
    if (version.isEmpty())
        return false;
    const QByteArray wanted = "version=" + version.toUtf8();
    qsizetype i = 0;
    while (i < trustedComment.size()) {
        while (i < trustedComment.size() && (trustedComment[i] == ' ' || trustedComment[i] == '\t'))
            ++i;
        qsizetype end = i;
        while (end < trustedComment.size() && trustedComment[end] != ' ' && trustedComment[end] != '\t')
            ++end;
        // Compares whole words split at blanks and tabs: for version 1.2, neither "version=1.2.3"
        // nor "myversion=1.2" matches. A version that itself contains a blank cannot match.
        if (end > i && QByteArrayView(trustedComment).sliced(i, end - i) == wanted)
            return true;
        i = end;
    }
    return false;
}

SignatureCheck::Result SignatureCheck::verifyMinisign(const QString& filePath, const QByteArray& minisig,
                                                      const QString& publicKey, const QString& version)
{
    if (publicKey.trimmed().isEmpty())
        return untrusted(QStringLiteral("no public key is configured"));
    QString error;
    const std::optional<MinisignKey> key = MinisignKey::parse(publicKey, &error);
    if (!key)
        return untrusted(error);
    const std::optional<MinisignSignature> sig = MinisignSignature::parse(minisig, &error);
    if (!sig)
        return untrusted(error);
    // The legacy kind signs the file's own bytes, while the check below is made over the file's
    // digest.
    if (sig->algorithm == "Ed")
        return untrusted(QStringLiteral("the signature is of minisign's legacy kind, not prehashed (sign with a "
                                        "current minisign)"));
    if (sig->algorithm != "ED")
        return untrusted(QStringLiteral("the signature is not a minisign Ed25519 signature"));
    // Equal ids only show which key was meant, and a difference gives a clearer reason than a
    // failed signature would; the Ed25519 checks below decide.
    if (sig->keyId != key->keyId)
        return untrusted(QStringLiteral("the signature was made with key %1, the configured key is %2")
                             .arg(keyIdText(sig->keyId), keyIdText(key->keyId)));

    // Reached only with a well-formed key and signature, so malformed input does not load the
    // library.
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
    // Must stay below the guard: locals are destroyed in reverse order, so the key is freed before
    // the thread's state is released.
    KeyPtr pkey(ssl.newRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->publicKey.constData()),
                                    size_t(key->publicKey.size())),
                ssl.freeKey);
    if (!pkey)
        return untrusted(QStringLiteral("the configured public key is not a valid Ed25519 key"));
    // the trusted comment first: it is small, and it says which version the file is
    if (!ed25519Verifies(ssl, pkey.get(), sig->globalSignature, sig->signature + sig->trustedComment))
        return untrusted(QStringLiteral("the trusted comment's signature does not match"));
    // The comment's signature has matched by now, so the version is read from signed text. A
    // correctly signed file of another version stops here.
    if (!commentNamesVersion(sig->trustedComment, version))
        return untrusted(QStringLiteral("the signature is not of version %1 (its trusted comment: \"%2\")")
                             .arg(shownVersion(version), shownVersion(QString::fromUtf8(sig->trustedComment))));
    const QByteArray digest = fileDigest(ssl, filePath, &error);
    if (digest.isEmpty())
        return untrusted(error);
    // The signed message is the 64 digest bytes, not the file's contents.
    if (!ed25519Verifies(ssl, pkey.get(), sig->signature, digest))
        return untrusted(QStringLiteral("the signature does not match the file"));
    return {true, QString()};
}
