#pragma once
// Cloud Storage's Firebase REST surface (/v0/b/{bucket}/o): multipart upload,
// metadata with download tokens, media download with Range, delete.

#include <filesystem>
#include <optional>
#include <string>

#include "auth_service.h"
#include "cloud_state.h"
#include "http_types.h"

namespace vexlo::localcloud {

class StorageService {
 public:
  StorageService(CloudState& state, const AuthService& auth, std::filesystem::path blobDir);
  std::optional<HttpResponse> handle(const HttpRequest& request);

 private:
  struct Object {
    std::string bucket, name, blob, contentType, sha256, token, generation, custom;
    std::int64_t size = 0, createdUs = 0, updatedUs = 0;
  };
  HttpResponse upload(const HttpRequest& request, const std::string& bucket, const std::string& uid);
  HttpResponse download(const HttpRequest& request, const Object& object);
  std::optional<Object> find(const std::string& bucket, const std::string& name);
  Json metadata(const Object& object) const;

  CloudState& m_state;
  const AuthService& m_auth;
  std::filesystem::path m_blobDir;
};

}  // namespace vexlo::localcloud
