/*
 * Routes Firestore HTTP traffic: WebChannel requests for the Listen and Write streams, and POSTs
 * under the documents root for the unary commit, batchGet and runQuery calls. Each stream pairs a
 * session with either a ListenEngine or a WriteStream and is kept in m_streams by SID. A first
 * POST without SID performs the handshake, later POSTs carry forward messages, and GETs attach the
 * back channel. All access to m_streams and the shared CloudState happens under the state lock,
 * and tick must run periodically to send keep-alives and drop expired or abandoned streams.
 */
#include "firestore_service.h"

#include "json_input.h"
#include "timestamp.h"
#include "token_signer.h"
#include "webchannel_framing.h"

namespace vexlo::localcloud {

namespace {
constexpr auto kKeepAlive = std::chrono::seconds(20);
constexpr auto kAbandoned = std::chrono::minutes(3);
const std::string kChannelPrefix = "/google.firestore.v1.Firestore/";

HttpResponse errorResponse(const RpcError& err) {
  return jsonResponse(err.httpStatus(), Json{{"error", err.toJson()}}.dump());
}

HttpResponse chunkResponse(const std::string& framed) {
  HttpResponse r;
  r.body = framed;
  r.header("Content-Type", "text/plain; charset=utf-8");
  r.header("Cache-Control", "no-cache, no-store");
  return r;
}

// A missing or malformed number reads as the fallback.
std::int64_t toInt(const std::string& text, std::int64_t fallback) { return parseInt64(text).value_or(fallback); }
}  // namespace

FirestoreService::FirestoreService(CloudState& state, const AuthService& auth) : m_state(state), m_auth(auth) {}

FirestoreService::~FirestoreService() { closeAll(); }

bool FirestoreService::handle(const HttpRequest& request, const ChannelPtr& channel) {
  // Both channel paths share one handler; the flag decides which engine a new stream gets and
  // which kind an existing SID must be.
  if (request.path == kChannelPrefix + "Listen/channel" || request.path == kChannelPrefix + "Write/channel") {
    channelRequest(request, channel, request.path == kChannelPrefix + "Listen/channel");
    return true;
  }
  const std::string root = "/v1/" + m_state.databaseName() + "/documents";
  if (request.path.compare(0, root.size(), root) == 0 && request.method == "POST") {
    const std::size_t colon = request.path.rfind(':');
    // No colon, or one inside the root, means no method suffix. Otherwise
    // "/v1/<db>/documents/a/b:runQuery" yields parent "<db>/documents/a/b", offset 4 dropping
    // "/v1/", and method "runQuery".
    if (colon == std::string::npos || colon < root.size()) {
      channel->respond(errorResponse(notFound("Unknown method")));
      return true;
    }
    const std::string parent = request.path.substr(4, colon - 4);  // projects/.../documents[/a/b]
    channel->respond(unary(request, parent, request.path.substr(colon + 1)));
    return true;
  }
  return false;
}

void FirestoreService::channelRequest(const HttpRequest& request, const ChannelPtr& channel, bool isListen) {
  const std::string sid = request.param("SID");
  // Termination answers even for an unknown SID, since dropLocked ignores names it does not hold.
  if (request.param("TYPE") == "terminate") {
    std::lock_guard lock(m_state.lock());
    dropLocked(sid);
    channel->respond(chunkResponse(""));
    return;
  }
  if (sid.empty()) {
    if (request.method != "POST") {
      channel->respond(jsonResponse(400, "Error: missing SID"));
      return;
    }
    handshake(request, channel, isListen);
    return;
  }
  std::lock_guard lock(m_state.lock());
  auto it = m_streams.find(sid);
  // A SID opened on the other channel kind counts as unknown, so a Write SID cannot be used on the
  // Listen path.
  if (it == m_streams.end() || (isListen != (it->second.listen != nullptr))) {
    HttpResponse r;
    r.status = 400;
    r.body = "Error: Unknown SID";  // the client looks for this text after the start
    r.header("Content-Type", "text/plain");
    channel->respond(r);
    return;
  }
  Stream& stream = it->second;
  // A missing or malformed AID becomes -1 before it reaches the session.
  const std::int64_t aid = toInt(request.param("AID"), -1);
  if (request.method == "GET") {
    HttpResponse head;
    head.header("Content-Type", "text/plain; charset=utf-8");
    // No response is sent here; the channel is handed to the session, which answers on it.
    stream.session->attachBackChannel(channel, aid, request.param("CI") == "1", head);
    return;
  }
  // The acknowledgement is recorded before the body is parsed, so it counts even when the batch is
  // then rejected.
  stream.session->acknowledge(aid);
  auto batch = parseForwardBatch(request.body);
  if (!batch) {
    channel->respond(jsonResponse(400, "Error: bad request body"));
    return;
  }
  deliver(stream, stream.session->acceptForward(batch->offset, batch->messages));
  channel->respond(chunkResponse(frameChunk(asciiJson(stream.session->forwardAnswer()))));
}

void FirestoreService::handshake(const HttpRequest& request, const ChannelPtr& channel, bool isListen) {
  auto batch = parseForwardBatch(request.body);
  if (!batch) {
    channel->respond(jsonResponse(400, "Error: bad handshake"));
    return;
  }
  std::string uid;
  std::int64_t tokenExpiresAt = 0;
  bool badToken = false;
  // Only the exact key "authorization" is looked up. Without it, uid stays empty and
  // tokenExpiresAt stays 0, giving an anonymous stream that tick never ends for expiry.
  if (auto auth = batch->headers.find("authorization"); auth != batch->headers.end()) {
    if (auto claims = m_auth.verifyAuthorization(auth->second)) {
      uid = claims->uid;
      tokenExpiresAt = claims->expiresAt;
    } else {
      badToken = true;
    }
  }
  const std::string sid = randomToken(18);
  std::lock_guard lock(m_state.lock());
  Stream stream;
  stream.tokenExpiresAt = tokenExpiresAt;
  stream.session = std::make_shared<WebChannelSession>(sid);
  // The sinks capture a weak pointer so the engines do not keep the session alive; once the
  // session is destroyed, anything they emit is dropped.
  std::weak_ptr<WebChannelSession> weak = stream.session;
  auto sink = [weak](const Json& message) {
    if (auto s = weak.lock()) s->send(message);
  };
  auto batchSink = [weak](const std::vector<Json>& messages) {
    if (auto s = weak.lock()) s->sendAll(messages);
  };
  if (isListen) {
    stream.listen = std::make_unique<ListenEngine>(m_state.store(), uid, m_state.databaseName(), batchSink);
    // The registration is undone in dropLocked before the engine is freed together with its
    // stream.
    m_state.addListener(stream.listen.get());
  } else {
    stream.write = std::make_unique<WriteStream>(m_state, uid, sid, sink);
  }
  auto& stored = m_streams[sid] = std::move(stream);
  // The handshake reply is framed array number 0 and carries the new SID, which the header
  // repeats.
  HttpResponse r = chunkResponse(frameArrays({{0, Json::array({"c", sid, "", 8, 14})}}));
  r.header("X-HTTP-Session-Id", sid);
  channel->respond(r);
  // The handshake response goes out first so the client has its SID before the error arrives; the
  // forward batch of a bad token is never delivered.
  if (badToken) {
    // An expired or forged token: the client refreshes its token and reconnects.
    stored.session->send(Json{{"error", unauthenticated("Invalid or expired ID token").toJson()}});
    return;
  }
  deliver(stored, stored.session->acceptForward(batch->offset, batch->messages));
}

void FirestoreService::deliver(Stream& stream, const std::vector<std::string>& messages) {
  for (const auto& text : messages) {
    const auto message = parseJsonBounded(text);
    // A malformed message gets an error on the stream and is skipped; the rest of the batch is
    // still handled.
    if (!message || !message->is_object()) {
      stream.session->send(Json{{"error", invalidArgument("Malformed message").toJson()}});
      continue;
    }
    if (stream.listen) {
      stream.listen->handle(*message);
    } else if (stream.write) {
      stream.write->handle(*message);
    }
  }
}

void FirestoreService::dropLocked(const std::string& sid) {
  auto it = m_streams.find(sid);
  if (it == m_streams.end()) return;
  // Unregistering before the erase keeps the state from holding a pointer to the engine the erase
  // destroys.
  if (it->second.listen) m_state.removeListener(it->second.listen.get());
  it->second.session->close();
  m_streams.erase(it);
}

void FirestoreService::tick() {
  std::lock_guard lock(m_state.lock());
  // SIDs are gathered first and dropped after the loop, because dropLocked erases from the map
  // being iterated.
  std::vector<std::string> abandoned;
  const std::int64_t now = m_auth.nowSeconds();
  for (auto& [sid, stream] : m_streams) {
    // Example: a token with expiresAt 1000 ends its stream at the first tick where nowSeconds
    // returns 1000 or more.
    if (stream.tokenExpiresAt != 0 && stream.tokenExpiresAt <= now) {
      // The stream was opened with a token that has run out: end it, so the
      // client reconnects with a fresh one (or loses what it may no longer read).
      stream.session->send(Json{{"error", unauthenticated("The ID token has expired").toJson()}});
      abandoned.push_back(sid);
      continue;
    }
    stream.session->keepAlive(kKeepAlive);
    if (stream.session->expired(kAbandoned)) abandoned.push_back(sid);
  }
  for (const auto& sid : abandoned) dropLocked(sid);
}

void FirestoreService::closeAll() {
  std::lock_guard lock(m_state.lock());
  std::vector<std::string> all;
  for (const auto& entry : m_streams) all.push_back(entry.first);
  for (const auto& sid : all) dropLocked(sid);
}

Json FirestoreService::documentJson(const Document& doc) const {
  return Json{{"name", m_state.databaseName() + "/documents/" + doc.path},
              {"fields", doc.fields},
              {"createTime", formatMicros(doc.createMicros)},
              {"updateTime", formatMicros(doc.updateMicros)}};
}

HttpResponse FirestoreService::unary(const HttpRequest& request, const std::string& parent, const std::string& method) {
  std::string uid;
  // Without an Authorization header the call runs with an empty uid; a header that fails
  // verification rejects the call instead of falling back to anonymous.
  if (const std::string header = request.header("Authorization"); !header.empty()) {
    auto claims = m_auth.verifyAuthorization(header);
    if (!claims) return errorResponse(unauthenticated("Invalid or expired ID token"));
    uid = claims->uid;
  }
  const auto body = parseJsonBounded(request.body);
  if (!body || !body->is_object()) return errorResponse(invalidArgument("Request body must be a JSON object"));
  // The lock is taken only after parsing the body and is held for the rest of the call, covering
  // the store reads and the commit.
  std::lock_guard lock(m_state.lock());
  if (method == "commit") return commit(uid, *body);
  if (method == "batchGet") return batchGet(uid, *body);
  if (method == "runQuery") return runQuery(uid, parent, *body);
  return errorResponse(notFound("Unknown method: " + method));
}

HttpResponse FirestoreService::commit(const std::string& uid, const Json& body) {
  FieldReader reader(body);
  const Json* writes = reader.array("writes");
  if (!reader.ok()) return errorResponse(invalidArgument(reader.error()));
  // An absent "writes" field commits an empty array.
  auto result = m_state.commit(uid, writes ? *writes : Json::array());
  if (auto* err = std::get_if<RpcError>(&result)) return errorResponse(*err);
  const auto& done = std::get<CommitResult>(result);
  return jsonResponse(200,
                      Json{{"writeResults", done.writeResults}, {"commitTime", formatMicros(done.version)}}.dump());
}

HttpResponse FirestoreService::batchGet(const std::string& uid, const Json& body) {
  // The read time is taken once, before any lookup, and repeated in every entry of the reply.
  const std::string readTime = formatMicros(m_state.store().currentVersion());
  FieldReader reader(body);
  const Json* names = reader.array("documents");
  if (!reader.ok()) return errorResponse(invalidArgument(reader.error()));
  Json out = Json::array();
  for (const Json& name : names ? *names : Json::array()) {
    auto path = name.is_string() ? m_state.relativePath(name.get<std::string>()) : std::nullopt;
    // An empty relative path is the documents root itself, which names no document.
    if (!path || path->empty()) return errorResponse(invalidArgument("Invalid document name"));
    const Document* doc = m_state.store().get(*path);
    // One unreadable name fails the whole batch rather than leaving that entry out.
    if (!AccessPolicy::canRead(uid, *path, doc, m_state.lookup())) return errorResponse(permissionDenied());
    // A readable absent document is reported as missing, with the name exactly as the client sent
    // it.
    out.push_back(doc ? Json{{"found", documentJson(*doc)}, {"readTime", readTime}}
                      : Json{{"missing", name}, {"readTime", readTime}});
  }
  return jsonResponse(200, out.dump());
}

HttpResponse FirestoreService::runQuery(const std::string& uid, const std::string& parent, const Json& body) {
  auto parentPath = m_state.relativePath(parent);
  if (!parentPath) return errorResponse(invalidArgument("Invalid parent"));
  auto query = Query::parse(body.value("structuredQuery", Json()), *parentPath, m_state.databaseName());
  if (!query) return errorResponse(invalidArgument(query.error()));
  const DocumentLookup lookup = m_state.lookup();
  if (!AccessPolicy::canQuery(uid, *query, lookup)) return errorResponse(permissionDenied());
  const std::string readTime = formatMicros(m_state.store().currentVersion());
  Json out = Json::array();
  for (const Document* doc : query->run(m_state.store().scan(query->scanPrefix()))) {
    // The query was allowed as a whole; still, nothing leaves that its reader could not get one by one.
    if (!AccessPolicy::canRead(uid, doc->path, doc, lookup)) continue;
    out.push_back(Json{{"document", documentJson(*doc)}, {"readTime", readTime}});
  }
  // An empty result still returns one element that holds only the read time.
  if (out.empty()) out.push_back(Json{{"readTime", readTime}});
  return jsonResponse(200, out.dump());
}

}  // namespace vexlo::localcloud
