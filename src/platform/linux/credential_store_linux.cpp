/*
 * Stores and reads secrets in the Secret Service through libsecret's synchronous calls, keyed by
 * service and account attributes under one fixed schema. Each call first creates a CallLimit and
 * passes its cancellable to libsecret. On error the CallLimit describes the failure, which tells a
 * timeout apart from a service error. When the call returns, the CallLimit's destructor stops and
 * joins its watcher thread before releasing the cancellable.
 */
#include "platform/linux/credential_store_linux.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexlo::platform {
namespace {

const SecretSchema* schema() {
  // A function-local static, so the schema is built once and every read and write uses the same
  // name and attributes; the nullptr entry ends the attribute list.
  static const SecretSchema kSchema = {"com.vexlo.desktop.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Cancels one libsecret call once its limit has passed. libsecret's sync
// calls run their own main loop on the calling thread, so the limit is kept
// by a thread of its own; g_cancellable_cancel may be called from any thread.
class CallLimit {
 public:
  explicit CallLimit(std::chrono::milliseconds limit) : m_cancellable(g_cancellable_new()), m_limit(limit) {
    // The watcher waits for the destructor's signal or for the limit, whichever comes first; only
    // a timeout cancels the call.
    m_thread = std::thread([this] {
      std::unique_lock lock(m_mutex);
      if (!m_done.wait_for(lock, m_limit, [this] { return m_finished; })) {
        m_expired = true;
        g_cancellable_cancel(m_cancellable);
      }
    });
  }
  // Sets m_finished under the lock so the watcher's predicate sees it, wakes the watcher, and
  // joins it before releasing the cancellable the watcher may still use.
  ~CallLimit() {
    {
      std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
    g_object_unref(m_cancellable);
  }
  CallLimit(const CallLimit&) = delete;
  CallLimit& operator=(const CallLimit&) = delete;

  [[nodiscard]] GCancellable* cancellable() const { return m_cancellable; }

  // The error of a finished call: the limit when it was the limit that ended it.
  std::string describe(GError* error) {
    bool expired = false;
    {
      std::lock_guard lock(m_mutex);
      expired = m_expired;
    }
    // For example, a 60000 ms limit reads as 60 seconds, and a limit under 1000 ms reads as 0
    // seconds.
    std::string text =
        expired ? "the system keyring did not answer within " + std::to_string(m_limit.count() / 1000) + " seconds"
                : std::string("Secret Service: ") +
                      (error != nullptr && error->message != nullptr ? error->message : "unknown error");
    // Frees the GError, so the caller must not use it after describe.
    g_clear_error(&error);
    return text;
  }

 private:
  GCancellable* m_cancellable;
  std::chrono::milliseconds m_limit;
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  bool m_expired = false;
  std::thread m_thread;
};

}  // namespace

Result<std::optional<std::string>> SecretServiceCredentialStore::read(const provisioning::CredentialId& id) {
  CallLimit limit(m_callLimit);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), limit.cancellable(), &error, "service", id.service.c_str(),
                                              "account", id.account.c_str(), nullptr);
  // The error is checked first because a failed lookup also leaves secret null.
  if (error != nullptr) return makeError(limit.describe(error));
  // No error and no secret means nothing is stored for this id: an empty optional, not a failure.
  if (secret == nullptr) return std::optional<std::string>();
  std::string value(secret);
  secret_password_free(secret);  // wipes the buffer
  return std::optional<std::string>(std::move(value));
}

Status SecretServiceCredentialStore::write(const provisioning::CredentialId& id, const std::string& secret) {
  CallLimit limit(m_callLimit);
  GError* error = nullptr;
  // The label is what keyring tools show, e.g. "svc (alice)".
  const std::string label = id.service + " (" + id.account + ")";
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     limit.cancellable(), &error, "service", id.service.c_str(),
                                                     "account", id.account.c_str(), nullptr);
  if (error != nullptr) return makeError(limit.describe(error));
  // A prompt the person dismissed ends the call without an error.
  if (!stored) return makeError("the system keyring refused to keep the key");
  return okStatus();
}

}  // namespace vexlo::platform
