/*
 * Stores and reads secrets as generic Windows credentials whose target is the UTF-8 text
 * "service/account" converted to UTF-16. read gives an empty optional when no such credential
 * exists; otherwise it copies the blob into a string and zeroes the system's copy before freeing
 * it. write saves the secret bytes as the blob with local-machine persistence, so it outlives the
 * logon session, replacing any credential under the same target.
 */
#include "platform/windows/credential_store_windows.h"

// windows.h first: wincred.h uses its types without including it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

namespace vexlo::platform {
namespace {

// One target name per item: "service/account".
std::wstring targetName(const provisioning::CredentialId& id) {
  const std::string utf8 = id.service + "/" + id.account;
  // The first call with a null buffer returns the needed number of UTF-16 units; the second fills
  // the string of that size.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string describe(DWORD error) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // When the system has no text for the code, the number is used instead; trailing CR and LF are
  // then removed from either form.
  std::string message = text != nullptr ? text : "Credential Manager error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

Result<std::optional<std::string>> WindowsCredentialStore::read(const provisioning::CredentialId& id) {
  PCREDENTIALW credential = nullptr;
  const std::wstring target = targetName(id);
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD error = GetLastError();
    // A missing credential is not an error: it reads as no secret.
    if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
    return makeError(describe(error));
  }
  std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  // The blob is wiped before CredFree so the secret does not linger in freed memory; only the
  // returned string keeps it.
  SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  return std::optional<std::string>(std::move(secret));
}

Status WindowsCredentialStore::write(const provisioning::CredentialId& id, const std::string& secret) {
  std::wstring target = targetName(id);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  // The blob size is the secret's byte count, so secrets holding NUL bytes are stored whole.
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return makeError(describe(GetLastError()));
  return okStatus();
}

}  // namespace vexlo::platform
