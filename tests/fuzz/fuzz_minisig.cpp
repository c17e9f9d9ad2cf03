// Signature files (.minisig) and public key lines: any text is read without a crash, what
// is read has the sizes of its format and reads back the same when written out again, and
// no text makes the check trust a file it was not made for.
#include "platform/signature_check.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A file and a key (the one the corpus's signatures were made with) for the whole run.
struct Subject {
    QTemporaryDir dir;
    QString file;
    Subject() : file(dir.filePath(QStringLiteral("installer")))
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("the fuzzed installer\n") <= 0)
            std::abort();
    }
};

const QString kPublicKey = QStringLiteral("RWQdTMIcaTMZL5bLAu4IYJty8OATIXZUIaaIUSdC5I9k+dkb9yVWOWFv");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Subject subject;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto sig = SignatureCheck::MinisignSignature::parse(input)) {
        if (sig->algorithm.size() != 2 || sig->keyId.size() != 8 || sig->signature.size() != 64
            || sig->globalSignature.size() != 64 || sig->trustedComment.contains('\n'))
            std::abort();
        const QByteArray again = "untrusted comment: x\n" + (sig->algorithm + sig->keyId + sig->signature).toBase64()
                                 + "\ntrusted comment: " + sig->trustedComment + "\n" + sig->globalSignature.toBase64()
                                 + "\n";
        const auto reread = SignatureCheck::MinisignSignature::parse(again);
        if (!reread || reread->algorithm != sig->algorithm || reread->keyId != sig->keyId
            || reread->signature != sig->signature || reread->trustedComment != sig->trustedComment
            || reread->globalSignature != sig->globalSignature)
            std::abort();
    }
    if (const auto key = SignatureCheck::MinisignKey::parse(QString::fromLatin1(input))) {
        if (key->keyId.size() != 8 || key->publicKey.size() != 32)
            std::abort();
    }
    const qsizetype newline = input.indexOf('\n');
    (void)SignatureCheck::commentNamesVersion(input, QString::fromUtf8(newline < 0 ? input : input.left(newline)));
    // the corpus holds no signature of this file: nothing made from it is trusted
    if (SignatureCheck::verifyMinisign(subject.file, input, kPublicKey, QStringLiteral("1.2.3")).trusted)
        std::abort();
    return 0;
}
