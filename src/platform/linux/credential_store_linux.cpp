#include "platform/linux/credential_store_linux.h"

#include <libsecret/secret.h>

namespace vexlo::platform {
namespace {

const SecretSchema* schema() {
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

std::string takeError(GError* error) {
  std::string text = std::string("Secret Service: ") +
                     (error != nullptr && error->message != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return text;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceCredentialStore::read(const provisioning::CredentialId& id) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", id.service.c_str(), "account",
                                              id.account.c_str(), nullptr);
  if (error != nullptr) return makeError(takeError(error));
  if (secret == nullptr) return std::optional<std::string>();
  std::string value(secret);
  secret_password_free(secret);  // wipes the buffer
  return std::optional<std::string>(std::move(value));
}

Status SecretServiceCredentialStore::write(const provisioning::CredentialId& id, const std::string& secret) {
  GError* error = nullptr;
  const std::string label = id.service + " (" + id.account + ")";
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                 "service", id.service.c_str(), "account", id.account.c_str(), nullptr);
  if (error != nullptr) return makeError(takeError(error));
  if (!stored) return makeError("the Secret Service did not store the item");
  return okStatus();
}

}  // namespace vexlo::platform
