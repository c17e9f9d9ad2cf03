/*
 * Asks WinVerifyTrust about one file and turns its numeric answer into a verdict with a worded
 * reason. check() makes the call, saves the thread's last error, closes the verification state and
 * only then interprets: verdictFor() maps the two codes to a verdict, and reasonFor() words it
 * with the code that explains it. Codes travel as unsigned 32-bit values and are cast to HRESULT
 * for comparing. No state is kept between calls.
 */
#include "platform/signature_check_windows.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include <cstdio>

namespace authenticode {

namespace {

std::string withCode(const char* text, std::uint32_t code)
{
    char buffer[160];
    // A text too long for the buffer is cut, still zero-terminated. The code is padded to eight
    // hex digits, so 5 reads (0x00000005).
    std::snprintf(buffer, sizeof buffer, "%s (0x%08lx)", text, static_cast<unsigned long>(code));
    return buffer;
}

std::string reasonFor(Verdict verdict, std::uint32_t code)
{
    switch (verdict) {
    case Verdict::Trusted: return {};
    case Verdict::NotSigned: return withCode("the installer is not signed", code);
    case Verdict::BadSignature: return withCode("the installer's signature does not match its contents", code);
    case Verdict::UntrustedSigner: return withCode("the installer's signer is not trusted on this computer", code);
    case Verdict::Revoked: return withCode("the installer's signing certificate was revoked", code);
    case Verdict::Expired: return withCode("the installer's signing certificate has expired", code);
    case Verdict::CannotCheck: break;
    }
    return withCode("the installer's signature could not be checked", code);
}

} // namespace

Verdict verdictFor(std::uint32_t status, std::uint32_t lastError)
{
    // The error constants are negative HRESULT values, so the unsigned status must be cast back
    // before the labels can match it.
    switch (static_cast<HRESULT>(status)) {
    case ERROR_SUCCESS: return Verdict::Trusted;
    case TRUST_E_NOSIGNATURE:
        // the same answer is given for a file that cannot be opened: the last error tells
        switch (static_cast<HRESULT>(lastError)) {
        case TRUST_E_NOSIGNATURE:
        case TRUST_E_SUBJECT_FORM_UNKNOWN:
        case TRUST_E_PROVIDER_UNKNOWN: return Verdict::NotSigned;
        default: return Verdict::CannotCheck;
        }
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_PROVIDER_UNKNOWN: return Verdict::NotSigned;
    case TRUST_E_BAD_DIGEST:
    case TRUST_E_CERT_SIGNATURE:
    case TRUST_E_NO_SIGNER_CERT:
    case CRYPT_E_NO_MATCH: return Verdict::BadSignature;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_UNTRUSTEDCA:
    case CERT_E_CHAINING:
    case CERT_E_WRONG_USAGE:
    case TRUST_E_EXPLICIT_DISTRUST:
    case TRUST_E_SUBJECT_NOT_TRUSTED:
    case CRYPT_E_SECURITY_SETTINGS: return Verdict::UntrustedSigner;
    case CERT_E_REVOKED:
    case CRYPT_E_REVOKED: return Verdict::Revoked;
    case CERT_E_EXPIRED: return Verdict::Expired;
    // Any code not listed lands here, so only a status of zero can give Trusted.
    default: return Verdict::CannotCheck;
    }
}

Result check(const std::wstring& path)
{
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    // Only the pointer is stored: `path` has to stay alive and unchanged until the closing call
    // below.
    fileInfo.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // Clears what earlier calls on this thread left behind, so that verdictFor() cannot take an
    // old error for this file's.
    SetLastError(ERROR_SUCCESS);
    const auto status = static_cast<std::uint32_t>(
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data));
    // Read before the closing call, which may set another last error.
    const auto lastError = static_cast<std::uint32_t>(GetLastError());
    // the state the verification kept is released whatever its answer
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    // The same `data` must be passed again, because the first call stored its state handle there.
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    Result result;
    result.verdict = verdictFor(status, lastError);
    // a file that could not be read is told by its system error, not the trust answer
    result.status = result.verdict == Verdict::CannotCheck && static_cast<HRESULT>(status) == TRUST_E_NOSIGNATURE
                        ? lastError
                        : status;
    // With TRUST_E_NOSIGNATURE and a last error of 2, the reason ends in (0x00000002), the system
    // error.
    result.reason = reasonFor(result.verdict, result.status);
    return result;
}

} // namespace authenticode
