/*
 * Registers three commands whose handlers share one State through a captured shared_ptr.
 * network_info only reports; network_set_phones and network_set_cloud change the settings file and
 * then reply exactly as network_info does. Each handler holds the state's mutex, so one load,
 * change and save never interleaves with another. describe() rereads the file on every call, so a
 * reply shows what was just saved. A build on a Firebase project refuses both changes.
 */
#include "shell/network_commands.h"

#include <memory>
#include <mutex>

#include "shell/network_settings.h"

namespace vexlo::shell {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

struct State {
  NetworkCommandContext context;
  // One settings change at a time: each reads the file, changes one member
  // and writes it back.
  std::mutex mutex;
};

// An absent cloud becomes JSON null rather than an empty object.
Json cloudJson(const std::optional<CloudAddress>& cloud) {
  if (!cloud) return nullptr;
  return {{"url", cloud->origin()}, {"fingerprint", cloud->fingerprint}};
}

Json describe(State& state) {
  const auto& ctx = state.context;
  auto settings = loadNetworkSettings(ctx.appDataDir);
  // Starts from the embedded cloud's facts, or an empty object when there is no callback; a failed
  // load reports remembered as false.
  Json phones = ctx.network ? ctx.network() : Json::object();
  phones["remembered"] = settings && settings->phonesOnNetwork;
  // Firebase wins over a cloud of the user's own; with neither, the embedded cloud is the one in
  // use.
  std::string mode = "embedded";
  if (ctx.firebase) {
    mode = "firebase";
  } else if (ctx.ownCloud) {
    mode = "own";
  }
  Json out = {{"mode", mode},
              {"phones", std::move(phones)},
              {"cloud",
               {{"inUse", cloudJson(ctx.ownCloud)},
                {"fromCommandLine", ctx.ownCloudFromCommandLine},
                {"remembered", settings ? cloudJson(settings->ownCloud) : Json(nullptr)}}}};
  // A failed load still gives a full reply, with the remembered values null or false, plus the
  // load's error text.
  if (!settings) out["error"] = settings.error();
  return out;
}

}  // namespace

void registerNetworkCommands(core::CommandTable& table, NetworkCommandContext context) {
  // One shared state, so every handler's copy refers to the same context and the same mutex.
  auto state = std::make_shared<State>();
  state->context = std::move(context);

  table.add({"network_info", {}, CommandKind::Sync, [state](const CallArgs&) -> Result<Json> {
               std::lock_guard lock(state->mutex);
               return describe(*state);
             }});

  // Async: turning the listener on or off starts the embedded cloud again.
  table.add({"network_set_phones",
             {{"enabled", ArgType::Boolean, true}},
             CommandKind::Async,
             [state](const CallArgs& a) -> Result<Json> {
               std::lock_guard lock(state->mutex);
               const auto& ctx = state->context;
               if (ctx.firebase) return makeError("Phones reach this desktop through its Firebase project");
               const bool enabled = a.boolean("enabled");
               auto settings = loadNetworkSettings(ctx.appDataDir);
               // Unlike network_set_cloud, an unreadable file stops this change instead of being
               // overwritten.
               if (!settings) return makeError(settings.error());
               settings->phonesOnNetwork = enabled;
               // Saved before it is applied, so a failure to apply still leaves the choice
               // remembered for the next start.
               if (auto saved = saveNetworkSettings(ctx.appDataDir, *settings); !saved) return makeError(saved.error());
               // With a cloud of the user's own the embedded one is not
               // running: the choice is kept for a start without it.
               if (ctx.setPhonesOnNetwork) {
                 if (auto applied = ctx.setPhonesOnNetwork(enabled); !applied) return makeError(applied.error());
               }
               return describe(*state);
             }});

  table.add({"network_set_cloud",
             {{"url", ArgType::String, true}, {"fingerprint", ArgType::String, false}},
             CommandKind::Sync,
             [state](const CallArgs& a) -> Result<Json> {
               std::lock_guard lock(state->mutex);
               const auto& ctx = state->context;
               if (ctx.firebase) return makeError("This desktop is built for its own Firebase project");
               std::optional<CloudAddress> chosen;
               // An empty url clears the choice: chosen stays nullopt and is saved as no cloud.
               if (const auto url = a.string("url"); !url.empty()) {
                 auto address = parseCloudUrl(url);
                 if (!address) return makeError(address.error());
                 // The fingerprint is optional, and an empty one is ignored.
                 if (const auto pin = a.optString("fingerprint"); pin && !pin->empty()) {
                   auto fingerprint = parseFingerprint(*pin);
                   if (!fingerprint) return makeError(fingerprint.error());
                   address->fingerprint = *fingerprint;
                 }
                 chosen = *address;
               }
               auto settings = loadNetworkSettings(ctx.appDataDir);
               // A damaged file is replaced by the choice made now.
               NetworkSettings next = settings ? *settings : NetworkSettings{};
               next.ownCloud = chosen;
               if (auto saved = saveNetworkSettings(ctx.appDataDir, next); !saved) return makeError(saved.error());
               return describe(*state);
             }});
}

}  // namespace vexlo::shell
