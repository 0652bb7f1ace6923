#pragma once
// Unguessable values for the approval door: the per-run secret, nonces and
// request ids, from the system's secure random source; and the one way to
// compare a secret, whose time does not depend on where the texts differ.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlo::approval {

// `bytes` random bytes as lowercase hexadecimal.
std::string randomHex(std::size_t bytes);

// A random version-4 UUID in its canonical lowercase form.
std::string randomUuid();

// Equal length and content, compared in time that depends only on the length.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace vexlo::approval
