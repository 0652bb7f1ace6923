#pragma once
// The OS secret store with a chosen time limit per call, for a program that
// needs another limit than makePlatform's store has (a test build's walks).

#include <chrono>
#include <memory>

namespace vexlo::provisioning {
class CredentialStore;
}  // namespace vexlo::provisioning

namespace vexlo::platform {

// Each call is given up after `callLimit` where a call can wait on the person
// or on a silent service (the Secret Service); the other OSes' stores do not
// wait that way and take no limit.
std::shared_ptr<provisioning::CredentialStore> makeCredentialStore(std::chrono::milliseconds callLimit);

}  // namespace vexlo::platform
