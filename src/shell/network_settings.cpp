/*
 * Reads and writes the JSON settings file in the data folder. Loading treats a missing file as the
 * defaults, and it rejects a cloud address or fingerprint that fails to parse. Saving writes both
 * members in the same shape that loading reads back.
 */
#include "shell/network_settings.h"

#include "base/atomic_file.h"

namespace vexlo::shell {

Result<NetworkSettings> loadNetworkSettings(const std::filesystem::path& appDataDir) {
  const auto file = appDataDir / kNetworkSettingsFile;
  auto text = readFileIfExists(file);
  if (!text) return makeError("Failed to read " + file.string() + ": " + text.error());
  NetworkSettings settings;
  // The read worked but found no file, so the defaults are returned.
  if (!text->has_value()) return settings;
  // Parsing without exceptions gives a discarded value on bad text, which then fails the is_object
  // test.
  const Json json = Json::parse(**text, nullptr, false);
  if (!json.is_object()) return makeError("Not a settings file: " + file.string());
  // A missing or non-boolean phonesOnNetwork keeps the default of false.
  if (const auto lan = json.find("phonesOnNetwork"); lan != json.end() && lan->is_boolean()) {
    settings.phonesOnNetwork = lan->get<bool>();
  }
  if (const auto cloud = json.find("cloud"); cloud != json.end() && cloud->is_object()) {
    const auto url = cloud->find("url");
    // A cloud object without a string url is an error, not the absence of a cloud.
    if (url == cloud->end() || !url->is_string()) return makeError("No cloud address in " + file.string());
    auto address = parseCloudUrl(url->get<std::string>());
    if (!address) return makeError(address.error() + " (" + file.string() + ")");
    if (const auto pin = cloud->find("fingerprint");
        pin != cloud->end() && pin->is_string() && !pin->get<std::string>().empty()) {
      auto fingerprint = parseFingerprint(pin->get<std::string>());
      if (!fingerprint) return makeError(fingerprint.error() + " (" + file.string() + ")");
      address->fingerprint = *fingerprint;
    }
    settings.ownCloud = *address;
  }
  return settings;
}

Status saveNetworkSettings(const std::filesystem::path& appDataDir, const NetworkSettings& settings) {
  Json json = {{"phonesOnNetwork", settings.phonesOnNetwork}};
  if (settings.ownCloud) {
    json["cloud"] = {{"url", settings.ownCloud->origin()}, {"fingerprint", settings.ownCloud->fingerprint}};
  }
  std::error_code ec;
  // A failure here is not checked; the write below then reports it.
  std::filesystem::create_directories(appDataDir, ec);
  auto written = writeFileAtomically(appDataDir / kNetworkSettingsFile, json.dump(2) + "\n",
                                     AtomicWriteOptions{false, std::filesystem::perms(0600)});
  if (!written) return makeError("Failed to save the network settings: " + written.error());
  return okStatus();
}

}  // namespace vexlo::shell
