#pragma once
// The page's notices to the user's phones: this install's public VAPID key
// (what a phone subscribes with) and one notice sent to every subscription
// the page read from the cloud.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/http.h"
#include "core/command_table.h"
#include "push/vapid_key_store.h"

namespace vexlo::push {

struct Services {
  std::shared_ptr<http::Client> http;
  SecretAccess vapidSecret;
  // Test builds, when the harness asks for it: the push service may be a
  // plain-HTTP loopback server. Never set from anything a cloud document or
  // the page controls.
  bool allowLoopbackEndpoints = false;
  std::function<std::int64_t()> nowSeconds;
};

void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::push
