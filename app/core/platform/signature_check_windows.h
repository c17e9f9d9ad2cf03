#pragma once

// The operating system's Authenticode check of a downloaded installer (WinVerifyTrust),
// in plain C++ without Qt: Windows only. SignatureCheck::verifyAuthenticode is its Qt
// face; the Windows host tests run it on signed, unsigned and altered programs.

#include <cstdint>
#include <string>

namespace authenticode {

enum class Verdict {
    Trusted,         // signed, the signature matches the file, the chain ends at a trusted root
    NotSigned,       // the file carries no signature, or is of a kind that cannot be signed
    BadSignature,    // a signature is there but does not match the file (changed after signing)
    UntrustedSigner, // the signature matches, but its certificate is not trusted here
    Revoked,         // the signer's certificate (or one above it) was revoked
    Expired,         // a certificate of the chain was out of its validity period
    CannotCheck,     // the file could not be read, or the check could not be completed
};

struct Result {
    Verdict verdict = Verdict::CannotCheck;
    std::uint32_t status = 0; // WinVerifyTrust's answer (an HRESULT), or the system error
    std::string reason;       // why the file is not trusted, with the code (empty when it is)
};

// The verdict for WinVerifyTrust's answer `status`; `lastError` is the thread's last
// error just after it, which tells a file without a signature (TRUST_E_NOSIGNATURE
// again, TRUST_E_SUBJECT_FORM_UNKNOWN or TRUST_E_PROVIDER_UNKNOWN) from one that could
// not be read at all.
Verdict verdictFor(std::uint32_t status, std::uint32_t lastError);

// Checks the file at `path` as it is on disk now: its embedded signature, the chain to a
// trusted root and the revocation of every certificate in it. No window is shown.
Result check(const std::wstring& path);

} // namespace authenticode
