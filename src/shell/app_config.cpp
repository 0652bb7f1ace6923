/*
 * Builds the startup JSON the page reads: the program version, the OS name and a "cloud" object.
 * firebaseFromBuild collects six build-time constants and answers nothing unless all six are
 * non-empty. appConfigJson then uses Firebase mode when it got settings, and otherwise emulator
 * mode aimed at the given local cloud.
 */
#include "shell/app_config.h"

#include "shell/app_version.h"
#include "shell/build_config.h"

namespace vexlo::shell {

std::optional<FirebaseSettings> firebaseFromBuild() {
  FirebaseSettings s{build::kFirebaseApiKey,        build::kFirebaseAuthDomain,        build::kFirebaseProjectId,
                     build::kFirebaseStorageBucket, build::kFirebaseMessagingSenderId, build::kFirebaseAppId};
  // Pointers let one loop test every field, and a single empty field drops the whole set.
  for (const std::string* value :
       {&s.apiKey, &s.authDomain, &s.projectId, &s.storageBucket, &s.messagingSenderId, &s.appId}) {
    if (value->empty()) return std::nullopt;
  }
  return s;
}

const char* platformName() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

Json appConfigJson(const std::optional<FirebaseSettings>& firebase, const std::optional<CloudAddress>& localCloud) {
  Json cloud;
  if (firebase) {
    cloud = {{"mode", "firebase"},
             {"config",
              {{"apiKey", firebase->apiKey},
               {"authDomain", firebase->authDomain},
               {"projectId", firebase->projectId},
               {"storageBucket", firebase->storageBucket},
               {"messagingSenderId", firebase->messagingSenderId},
               {"appId", firebase->appId}}}};
  } else {
    cloud = {{"mode", "emulator"},
             {"host", localCloud ? bareHost(localCloud->host) : std::string("127.0.0.1")},
             {"port", localCloud ? Json(localCloud->port) : Json(nullptr)},
             {"ssl", localCloud && localCloud->secure},
             {"projectId", kLocalProjectId},
             {"apiKey", kLocalApiKey}};
  }
  return {{"version", appVersion()}, {"platform", platformName()}, {"cloud", std::move(cloud)}};
}

}  // namespace vexlo::shell
