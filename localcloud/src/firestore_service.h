#pragma once
// Firestore over HTTP: the Listen and Write WebChannel streams and the unary
// commit, batchGet and runQuery calls.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "auth_service.h"
#include "cloud_state.h"
#include "http_types.h"
#include "listen_engine.h"
#include "webchannel_session.h"
#include "write_stream.h"

namespace vexlo::localcloud {

class FirestoreService {
 public:
  FirestoreService(CloudState& state, const AuthService& auth);
  ~FirestoreService();

  // Returns false when the path is not a Firestore route.
  bool handle(const HttpRequest& request, const ChannelPtr& channel);
  // Keep-alive noops and dropping of abandoned sessions; call every few seconds.
  void tick();
  // Ends every stream (server shutdown).
  void closeAll();

 private:
  struct Stream {
    std::shared_ptr<WebChannelSession> session;
    std::unique_ptr<ListenEngine> listen;
    std::unique_ptr<WriteStream> write;
    std::int64_t tokenExpiresAt = 0;  // seconds; 0 for a stream without a token
  };

  void channelRequest(const HttpRequest& request, const ChannelPtr& channel, bool isListen);
  void handshake(const HttpRequest& request, const ChannelPtr& channel, bool isListen);
  void deliver(Stream& stream, const std::vector<std::string>& messages);
  void dropLocked(const std::string& sid);
  HttpResponse unary(const HttpRequest& request, const std::string& parent, const std::string& method);
  HttpResponse commit(const std::string& uid, const Json& body);
  HttpResponse batchGet(const std::string& uid, const Json& body);
  HttpResponse runQuery(const std::string& uid, const std::string& parent, const Json& body);
  Json documentJson(const Document& doc) const;

  CloudState& m_state;
  const AuthService& m_auth;
  std::map<std::string, Stream> m_streams;  // by SID; guarded by the state lock
};

}  // namespace vexlo::localcloud
