/*
 * Carries a gRPC status code, its name and a message. toJson gives the error body, and httpStatus
 * maps the code to an HTTP status. The inline helpers build the codes used most often.
 */
#pragma once
// A gRPC-style failure as Firestore, Auth and Storage clients expect it.

#include <string>

#include "base/json.h"

namespace vexlo::localcloud {

struct RpcError {
  // The defaults, code 2 with "UNKNOWN", fall into the default case and map to 500.
  int code = 2;
  std::string status = "UNKNOWN";
  std::string message;

  Json toJson() const { return Json{{"code", code}, {"message", message}, {"status", status}}; }
  // Codes 3 and 9 both map to 400, and codes 6 and 10 both map to 409. Any unlisted code, 2
  // included, gives 500.
  int httpStatus() const {
    switch (code) {
      case 3:
        return 400;
      case 5:
        return 404;
      case 6:
        return 409;
      case 7:
        return 403;
      case 8:
        return 429;
      case 9:
        return 400;
      case 10:
        return 409;
      case 14:
        return 503;
      case 16:
        return 401;
      default:
        return 500;
    }
  }
};

inline RpcError invalidArgument(std::string m) { return {3, "INVALID_ARGUMENT", std::move(m)}; }
inline RpcError notFound(std::string m) { return {5, "NOT_FOUND", std::move(m)}; }
inline RpcError alreadyExists(std::string m) { return {6, "ALREADY_EXISTS", std::move(m)}; }
// Always carries this fixed message, so every caller gets the same wording.
inline RpcError permissionDenied() { return {7, "PERMISSION_DENIED", "Missing or insufficient permissions."}; }
inline RpcError failedPrecondition(std::string m) { return {9, "FAILED_PRECONDITION", std::move(m)}; }
inline RpcError unauthenticated(std::string m) { return {16, "UNAUTHENTICATED", std::move(m)}; }

}  // namespace vexlo::localcloud
