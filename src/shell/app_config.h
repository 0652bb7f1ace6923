#pragma once
// What the page learns about the program at start: version, OS and which
// cloud to talk to (the build's Firebase project, or the embedded local
// cloud on loopback).

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "shell/cloud_address.h"

namespace vexlo::shell {

struct FirebaseSettings {
  std::string apiKey;
  std::string authDomain;
  std::string projectId;
  std::string storageBucket;
  std::string messagingSenderId;
  std::string appId;
};

// The build's Firebase project, or nothing when the build has none. A build
// with only some of the six settings is a configuration mistake; it is
// treated as having none, so the program still works on the local cloud.
std::optional<FirebaseSettings> firebaseFromBuild();

// The local cloud's fixed identity, shared with the page's emulator wiring.
inline constexpr const char* kLocalProjectId = "vexlo-local";
inline constexpr const char* kLocalApiKey = "local-api-key";

// `localCloud` (a vexlo-cloud: the embedded one or the user's own) is
// ignored in Firebase mode; nullopt there means no cloud is running.
Json appConfigJson(const std::optional<FirebaseSettings>& firebase, const std::optional<CloudAddress>& localCloud);

// "macos", "linux" or "windows".
const char* platformName();

}  // namespace vexlo::shell
