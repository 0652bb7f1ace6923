#pragma once
// Cloud Storage's Firebase REST surface (/v0/b/{bucket}/o): multipart upload,
// metadata with download tokens, media download with Range, listing by
// prefix, delete.
//
// An object uploaded with the custom metadata `expireAt` (RFC 3339) is not
// served after that time: its media answers 404, as if a bucket lifecycle rule
// had deleted it, while its owner can still list, read the metadata of and
// delete it. The uploader states the expiry because only it knows what the
// object is for (a file sent to a phone expires, a build pinned by the user
// does not); Firebase Storage carries the same metadata, so a client writes
// one upload for either cloud.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "auth_service.h"
#include "cloud_state.h"
#include "http_types.h"

namespace vexlo::localcloud {

class StorageService {
 public:
  using Clock = std::function<std::int64_t()>;  // wall-clock microseconds
  StorageService(CloudState& state, const AuthService& auth, std::filesystem::path blobDir, Clock clock);
  std::optional<HttpResponse> handle(const HttpRequest& request);

 private:
  struct Object {
    std::string bucket, name, blob, contentType, sha256, token, generation, custom;
    std::int64_t size = 0, createdUs = 0, updatedUs = 0;
  };
  HttpResponse upload(const HttpRequest& request, const std::string& bucket, const std::string& uid);
  HttpResponse download(const HttpRequest& request, const Object& object);
  HttpResponse list(const HttpRequest& request, const std::string& bucket, const std::string& uid);
  bool expired(const Object& object) const;
  // The access policy's answer, taken under the state's lock (not for callers already holding it).
  bool mayStore(const std::string& uid, const std::string& name, StorageOp op);
  std::optional<Object> find(const std::string& bucket, const std::string& name);
  Json metadata(const Object& object) const;

  CloudState& m_state;
  const AuthService& m_auth;
  std::filesystem::path m_blobDir;
  Clock m_clock;
};

}  // namespace vexlo::localcloud
