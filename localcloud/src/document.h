#pragma once
// A stored document. Paths are relative to the database's documents root
// ("projects/p1/messages/m1"); full resource names are built at the edge.

#include <cstdint>
#include <string>

#include "base/json.h"

namespace vexlo::localcloud {

struct Document {
  std::string path;
  Json fields = Json::object();  // name -> Firestore value
  std::int64_t createMicros = 0;
  std::int64_t updateMicros = 0;
};

}  // namespace vexlo::localcloud
