#include "platform/macos/credential_store_macos.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

namespace vexlo::platform {
namespace {

// Owns one Core Foundation reference.
template <class T>
class CfRef {
 public:
  explicit CfRef(T ref = nullptr) : m_ref(ref) {}
  ~CfRef() {
    if (m_ref != nullptr) CFRelease(m_ref);
  }
  CfRef(const CfRef&) = delete;
  CfRef& operator=(const CfRef&) = delete;
  T get() const { return m_ref; }
  T* out() { return &m_ref; }

 private:
  T m_ref;
};

CFStringRef makeString(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                 static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

std::string describe(OSStatus status) {
  CfRef<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
  if (message.get() != nullptr) {
    char buffer[512];
    if (CFStringGetCString(message.get(), buffer, sizeof buffer, kCFStringEncodingUTF8)) return buffer;
  }
  return "Keychain error " + std::to_string(status);
}

CFMutableDictionaryRef makeQuery(CFStringRef service, CFStringRef account) {
  CFMutableDictionaryRef query =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(query, kSecClass, kSecClassGenericPassword);
  CFDictionarySetValue(query, kSecAttrService, service);
  CFDictionarySetValue(query, kSecAttrAccount, account);
  return query;
}

}  // namespace

Result<std::optional<std::string>> KeychainCredentialStore::read(const provisioning::CredentialId& id) {
  CfRef<CFStringRef> service(makeString(id.service));
  CfRef<CFStringRef> account(makeString(id.account));
  CfRef<CFMutableDictionaryRef> query(makeQuery(service.get(), account.get()));
  CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
  CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
  CfRef<CFTypeRef> result;
  const OSStatus status = SecItemCopyMatching(query.get(), result.out());
  if (status == errSecItemNotFound) return std::optional<std::string>();
  if (status != errSecSuccess) return makeError(describe(status));
  auto data = static_cast<CFDataRef>(result.get());
  std::string secret(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                     static_cast<std::size_t>(CFDataGetLength(data)));
  return std::optional<std::string>(std::move(secret));
}

Status KeychainCredentialStore::write(const provisioning::CredentialId& id, const std::string& secret) {
  CfRef<CFStringRef> service(makeString(id.service));
  CfRef<CFStringRef> account(makeString(id.account));
  CfRef<CFDataRef> data(
      CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(secret.data()), static_cast<CFIndex>(secret.size())));
  CfRef<CFMutableDictionaryRef> query(makeQuery(service.get(), account.get()));
  CfRef<CFMutableDictionaryRef> update(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(update.get(), kSecValueData, data.get());
  OSStatus status = SecItemUpdate(query.get(), update.get());
  if (status == errSecItemNotFound) {
    CFDictionarySetValue(query.get(), kSecValueData, data.get());
    status = SecItemAdd(query.get(), nullptr);
  }
  if (status != errSecSuccess) return makeError(describe(status));
  return okStatus();
}

}  // namespace vexlo::platform
