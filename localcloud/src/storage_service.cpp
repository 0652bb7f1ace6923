/*
 * Stores uploaded objects as randomly named files in a blob folder and records each object's
 * bucket, name, type, size, digest, download token, times and custom metadata in the objects
 * table. handle takes the bucket and object name from the raw path, turns an Authorization header
 * into a uid, and routes to upload, list, metadata, download or delete. Access is decided by the
 * access policy under the state's lock, except that a media GET carrying the object's download
 * token skips it. Uploads write the file before touching the database and remove it again if the
 * row cannot be written.
 */
#include "storage_service.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "access_policy.h"
#include "json_input.h"
#include "multipart.h"
#include "timestamp.h"
#include "token_signer.h"

namespace vexlo::localcloud {

namespace {

// Error bodies take the shape {"error":{"code":...,"message":...}}, with the HTTP status repeated
// as the code.
HttpResponse storageError(int status, const std::string& message) {
  HttpResponse r = jsonResponse(status, Json{{"error", {{"code", status}, {"message", message}}}}.dump());
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

// The disk is full or the data folder cannot be written: the client may try again later.
HttpResponse notStored() {
  return storageError(503,
                      "The local cloud could not store the object: its disk is full or its data folder "
                      "cannot be written.");
}

// HTTP token characters: letters and digits plus the listed punctuation.
bool isTokenChar(unsigned char c) {
  static const std::string kPunctuation = "!#$%&'*+-.^_`|~";
  return std::isalnum(c) || kPunctuation.find(static_cast<char>(c)) != std::string::npos;
}

// "type/subtype" with optional "; name=value" parameters (RFC 9110 tokens, a
// value may be quoted), at most 255 bytes. Anything else is refused at upload.
bool validContentType(const std::string& text) {
  if (text.empty() || text.size() > 255 || !headerValueSafe(text)) return false;
  std::size_t i = 0;
  auto token = [&] {
    const std::size_t start = i;
    while (i < text.size() && isTokenChar(static_cast<unsigned char>(text[i]))) ++i;
    return i > start;
  };
  auto spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  // Type and subtype must each be a non-empty token on either side of one slash, so "text/" and
  // "/plain" fail. Tracing "text/plain; charset=utf-8": the loop skips spaces, reads ';', the
  // token "charset", '=', the token "utf-8", then reaches the end and accepts.
  if (!token() || i >= text.size() || text[i++] != '/' || !token()) return false;
  while (true) {
    spaces();
    if (i == text.size()) return true;
    if (text[i++] != ';') return false;
    spaces();
    if (!token() || i >= text.size() || text[i++] != '=') return false;
    // A quoted value runs to the next double quote, whatever lies between; a missing closing quote
    // refuses the type.
    if (i < text.size() && text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return false;
      i = close + 1;
    } else if (!token()) {
      return false;
    }
  }
}

// Names may hold slashes but not start with one, must not contain NUL, and are 1 to 1024 bytes
// long.
bool validObjectName(const std::string& name) {
  return !name.empty() && name.size() <= 1024 && name.front() != '/' && name.find('\0') == std::string::npos;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Written whole and synced before it takes its name, as the database syncs each commit; a failed
// write leaves nothing behind (on a full disk a partial file would only hold on to the space).
bool writeFileAtomically(const std::filesystem::path& file, const std::string& data) {
  // The temporary file sits beside the target so the rename below swaps the name in one step.
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried; a write that returns zero counts as failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failed write or sync, so the descriptor is not leaked, and a failed
  // close also fails the write.
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// "bytes=a-b", "bytes=a-", "bytes=-n" -> [first, last]; nullopt when unusable.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(const std::string& header, std::int64_t size) {
  // With size 100: "bytes=-10" gives [90, 99], "bytes=10-" gives [10, 99], "bytes=10-500" is cut
  // to [10, 99], and "bytes=50-10", a list with a comma or an empty object gives nullopt.
  if (header.rfind("bytes=", 0) != 0 || size == 0) return std::nullopt;
  const std::string spec = header.substr(6);
  const std::size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return std::nullopt;
  // stoll throws on text that is not a number or that overflows; the catch turns that into
  // nullopt.
  try {
    const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    if (a.empty()) {
      const std::int64_t n = std::stoll(b);
      if (n <= 0) return std::nullopt;
      // A suffix longer than the object starts at byte 0, so "bytes=-500" on 100 bytes gives [0,
      // 99].
      return std::make_pair(std::max<std::int64_t>(0, size - n), size - 1);
    }
    const std::int64_t first = std::stoll(a);
    std::int64_t last = b.empty() ? size - 1 : std::stoll(b);
    if (first < 0 || first >= size || last < first) return std::nullopt;
    return std::make_pair(first, std::min(last, size - 1));
  } catch (...) {
    return std::nullopt;
  }
}

std::string sha256Digest(const std::string& data) {
  // No MD5 in libsodium: publish a SHA-256 digest in its own field instead of a fake md5Hash.
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return base64Encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

}  // namespace

StorageService::StorageService(CloudState& state, const AuthService& auth, std::filesystem::path blobDir, Clock clock)
    : m_state(state), m_auth(auth), m_blobDir(std::move(blobDir)), m_clock(std::move(clock)) {
  // An error creating the blob folder is ignored here; a folder that cannot be written shows up
  // later as failed uploads.
  std::error_code ec;
  std::filesystem::create_directories(m_blobDir, ec);
}

std::optional<StorageService::Object> StorageService::find(const std::string& bucket, const std::string& name) {
  // Both callers hold the state's lock, so the row read here cannot change during the request.
  Statement st = m_state.db().prepare(
      "SELECT blob, content_type, size, sha256, token, generation, created_us, updated_us, custom FROM objects "
      "WHERE bucket = ?1 AND name = ?2");
  st.bind(1, bucket).bind(2, name);
  if (!st.step()) return std::nullopt;
  Object o;
  o.bucket = bucket;
  o.name = name;
  o.blob = st.text(0);
  o.contentType = st.text(1);
  o.size = st.integer(2);
  o.sha256 = st.text(3);
  o.token = st.text(4);
  o.generation = st.text(5);
  o.createdUs = st.integer(6);
  o.updatedUs = st.integer(7);
  o.custom = st.text(8);
  return o;
}

Json StorageService::metadata(const Object& o) const {
  // Each upload replaces the whole object, so metageneration stays at 1 while generation is the
  // upload time in microseconds.
  Json out{{"name", o.name},
           {"bucket", o.bucket},
           {"generation", o.generation},
           {"metageneration", "1"},
           {"contentType", o.contentType},
           {"timeCreated", formatMicros(o.createdUs)},
           {"updated", formatMicros(o.updatedUs)},
           {"storageClass", "STANDARD"},
           {"size", std::to_string(o.size)},
           {"sha256Hash", o.sha256},
           {"contentEncoding", "identity"},
           {"contentDisposition", "attachment"},
           {"downloadTokens", o.token}};
  // Parsed without exceptions: unreadable stored JSON becomes a discarded value, which is not an
  // object, so the metadata field is left out, as it is for an empty object.
  const Json custom = Json::parse(o.custom, nullptr, false);
  if (custom.is_object() && !custom.empty()) out["metadata"] = custom;
  return out;
}

std::optional<HttpResponse> StorageService::handle(const HttpRequest& request) {
  static const std::string kPrefix = "/v0/b/";
  // The raw path is used so that an encoded slash in an object name, "a%2Fb", stays inside one
  // segment and is decoded to "a/b" only after splitting.
  if (request.rawPath.rfind(kPrefix, 0) != 0) return std::nullopt;
  const std::string rest = request.rawPath.substr(kPrefix.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return storageError(404, "Not found.");
  const std::string bucket = percentDecode(rest.substr(0, slash), false);
  const std::string tail = rest.substr(slash);
  std::string uid;
  // No header means an anonymous caller with an empty uid; a header that fails verification
  // answers 401 at once rather than falling back to anonymous.
  if (const std::string header = request.header("Authorization"); !header.empty()) {
    auto claims = m_auth.verifyAuthorization(header);
    if (!claims) return storageError(401, "Invalid or expired ID token.");
    uid = claims->uid;
  }
  if (tail == "/o") {
    if (request.method == "POST") return upload(request, bucket, uid);
    if (request.method == "GET") return list(request, bucket, uid);
    return storageError(405, "Method not allowed.");
  }
  if (tail.rfind("/o/", 0) != 0) return storageError(404, "Not found.");
  const std::string name = percentDecode(tail.substr(3), false);
  if (!validObjectName(name)) return storageError(400, "Invalid object name.");
  // Held from here to the response, across the lookup, the policy check, download and delete,
  // which is why this path calls the policy directly instead of mayStore.
  std::lock_guard lock(m_state.lock());
  auto object = find(bucket, name);
  const std::string token = request.param("token");
  // Token access applies only to media GETs of an existing object. The lengths are compared first
  // because sodium_memcmp compares a fixed count, and its timing does not depend on where the
  // bytes differ.
  const bool byToken = request.method == "GET" && request.param("alt") == "media" && !token.empty() && object &&
                       token.size() == object->token.size() &&
                       sodium_memcmp(token.data(), object->token.data(), token.size()) == 0;
  const StorageOp op = request.method == "DELETE" ? StorageOp::Delete : StorageOp::Read;
  if (!byToken && !AccessPolicy::canStorage(uid, name, op, m_state.lookup())) {
    // An anonymous caller gets 401 and a signed-in one 403; the policy runs before the existence
    // check, so a refused caller gets the same answer whether or not the object exists.
    return uid.empty() ? storageError(401, "Unauthenticated.") : storageError(403, "Permission denied.");
  }
  if (!object) return storageError(404, "Not found.");
  if (request.method == "GET") {
    if (request.param("alt") == "media") {
      // Expiry blocks only the media; metadata reads and deletes keep working, and a download
      // token does not get past it.
      if (expired(*object)) return storageError(404, "The object has expired.");
      return download(request, *object);
    }
    return jsonResponse(200, metadata(*object).dump());
  }
  // The row is deleted before the blob file, and a failed file removal is ignored.
  if (request.method == "DELETE") {
    (void)m_state.db()
        .prepare("DELETE FROM objects WHERE bucket = ?1 AND name = ?2")
        .bind(1, bucket)
        .bind(2, name)
        .run();
    std::error_code ec;
    std::filesystem::remove(m_blobDir / object->blob, ec);
    HttpResponse r;
    r.status = 204;
    return r;
  }
  return storageError(405, "Method not allowed.");
}

bool StorageService::mayStore(const std::string& uid, const std::string& name, StorageOp op) {
  // The rules may read project documents, which a commit changes under the same lock.
  std::lock_guard lock(m_state.lock());
  return AccessPolicy::canStorage(uid, name, op, m_state.lookup());
}

HttpResponse StorageService::upload(const HttpRequest& request, const std::string& bucket, const std::string& uid) {
  std::string name = request.param("name");
  std::string contentType = request.header("Content-Type");
  std::string data;
  Json custom = Json::object();
  // A multipart body must hold exactly two parts: the JSON metadata first, then the data, whose
  // own Content-Type is used when the metadata names none.
  if (request.header("X-Goog-Upload-Protocol") == "multipart") {
    auto parts = parseMultipart(contentType, request.body);
    if (!parts || parts->size() != 2) return storageError(400, "Invalid multipart body.");
    const auto meta = parseJsonBounded((*parts)[0].body);
    if (!meta || !meta->is_object()) return storageError(400, "Invalid metadata.");
    FieldReader fields(*meta);
    const std::string givenName = fields.text("name");
    const auto partType = (*parts)[1].headers.find("Content-Type");
    contentType = fields.text("contentType",
                              partType != (*parts)[1].headers.end() ? partType->second : "application/octet-stream");
    const Json* given = fields.object("metadata");
    if (!fields.ok()) return storageError(400, "Invalid metadata: " + fields.error() + ".");
    // A name given in the query string wins over one given in the metadata.
    if (name.empty()) name = givenName;
    if (given) {
      for (auto it = given->begin(); it != given->end(); ++it) {
        if (!it->is_string()) return storageError(400, "Invalid metadata: custom metadata values must be strings.");
      }
      // An expiry that does not parse would never take effect: refused rather than kept for ever.
      if (given->contains("expireAt") && !parseTimestamp((*given)["expireAt"].get<std::string>())) {
        return storageError(400, "Invalid metadata: expireAt must be an RFC 3339 time.");
      }
      custom = *given;
    }
    data = std::move((*parts)[1].body);
  } else if (request.header("X-Goog-Upload-Protocol").empty() || request.header("X-Goog-Upload-Protocol") == "raw") {
    // A missing protocol header is treated like raw: the body is the data and the request's
    // Content-Type is its type.
    data = request.body;
    if (contentType.empty()) contentType = "application/octet-stream";
  } else {
    return storageError(400, "Resumable uploads are not supported.");
  }
  if (!validObjectName(name)) return storageError(400, "Invalid object name.");
  if (!validContentType(contentType)) return storageError(400, "Invalid content type.");
  // The policy is asked before the blob is written, so a refused upload never touches the disk.
  if (!mayStore(uid, name, StorageOp::Write)) {
    return uid.empty() ? storageError(401, "Unauthenticated.") : storageError(403, "Permission denied.");
  }
  // The blob name is random rather than the object name, so a new upload cannot overwrite the file
  // that the current row points to before the row is switched.
  const std::string blob = randomToken(24);
  if (!writeFileAtomically(m_blobDir / blob, data)) return notStored();
  std::lock_guard lock(m_state.lock());
  auto previous = find(bucket, name);
  Object o;
  o.bucket = bucket;
  o.name = name;
  o.blob = blob;
  o.contentType = contentType;
  o.size = static_cast<std::int64_t>(data.size());
  o.sha256 = sha256Digest(data);
  // A replaced object keeps its download token, so links already handed out keep working.
  o.token = previous ? previous->token : randomToken(24);
  o.createdUs = m_clock();
  o.updatedUs = o.createdUs;
  o.generation = std::to_string(o.createdUs);
  o.custom = custom.dump();
  // On conflict the upsert leaves token and created_us as stored and replaces every other column.
  auto s = m_state.db()
               .prepare(
                   "INSERT INTO objects(bucket, name, blob, content_type, size, sha256, token, generation, created_us, "
                   "updated_us, custom) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(bucket, "
                   "name) DO UPDATE SET blob = excluded.blob, content_type = excluded.content_type, size = "
                   "excluded.size, sha256 = excluded.sha256, generation = excluded.generation, updated_us = "
                   "excluded.updated_us, custom = excluded.custom")
               .bind(1, o.bucket)
               .bind(2, o.name)
               .bind(3, o.blob)
               .bind(4, o.contentType)
               .bind(5, o.size)
               .bind(6, o.sha256)
               .bind(7, o.token)
               .bind(8, o.generation)
               .bind(9, o.createdUs)
               .bind(10, o.updatedUs)
               .bind(11, o.custom)
               .run();
  std::error_code ec;
  if (!s) {
    // If the row could not be written, the new blob is removed so it does not linger without a
    // row.
    std::filesystem::remove(m_blobDir / blob, ec);
    return notStored();
  }
  if (previous) {
    // The old file is removed only after the row points at the new blob; the response then reports
    // the original creation time, matching the untouched created_us column.
    std::filesystem::remove(m_blobDir / previous->blob, ec);
    o.createdUs = previous->createdUs;
  }
  return jsonResponse(200, metadata(o).dump());
}

bool StorageService::expired(const Object& object) const {
  const Json custom = Json::parse(object.custom, nullptr, false);
  if (!custom.is_object() || !custom.contains("expireAt") || !custom["expireAt"].is_string()) return false;
  const auto expireAt = parseTimestamp(custom["expireAt"].get<std::string>());
  // Stored before expiries were checked at upload: an unreadable one is past.
  if (!expireAt) return true;
  // Expiry is inclusive: at exactly expireAt the object already counts as expired.
  return fromMicros(m_clock()) >= *expireAt;
}

HttpResponse StorageService::list(const HttpRequest& request, const std::string& bucket, const std::string& uid) {
  // The SDK lists one folder at a time: "a/b/" with the delimiter "/".
  const std::string prefix = request.param("prefix");
  const std::string delimiter = request.param("delimiter");
  // A prefix must end in '/', naming a folder such as "a/b/", and must obey the object name rules.
  if (!prefix.empty() && (prefix.back() != '/' || !validObjectName(prefix))) {
    return storageError(400, "Invalid prefix.");
  }
  if (!delimiter.empty() && delimiter != "/") return storageError(400, "Only the delimiter \"/\" is supported.");
  std::size_t maxResults = 1000;
  if (const std::string given = request.param("maxResults"); !given.empty()) {
    // At most four digits keeps stoul in range; the value is then clamped, so "0" becomes 1 and
    // "9999" becomes 1000.
    if (given.size() > 4 || given.find_first_not_of("0123456789") != std::string::npos) {
      return storageError(400, "Invalid maxResults.");
    }
    maxResults = std::clamp<std::size_t>(std::stoul(given), 1, 1000);
  }
  // The policy is asked about the folder without its slash, "a/b/" becoming "a/b", and about an
  // empty name at the bucket root.
  const std::string folder = prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
  if (!mayStore(uid, folder, StorageOp::List)) {
    return uid.empty() ? storageError(401, "Unauthenticated.") : storageError(403, "Permission denied.");
  }
  // Entries after the page token, in name order; a name below a further "/" shows as its folder.
  const std::string after = request.param("pageToken");
  std::lock_guard lock(m_state.lock());
  // The prefix is matched with substr rather than LIKE, so '%' and '_' in names have no special
  // meaning.
  Statement st = m_state.db().prepare(
      "SELECT name FROM objects WHERE bucket = ?1 AND substr(name, 1, length(?2)) = ?2 ORDER BY name");
  st.bind(1, bucket).bind(2, prefix);
  Json items = Json::array();
  Json prefixes = Json::array();
  std::string last;
  std::size_t count = 0;
  bool more = false;
  while (st.step()) {
    const std::string name = st.text(0);
    // With prefix "a/" and names "a/b/c", "a/b/d", "a/x": the first two both map to the folder
    // "a/b/", listed once because the second equals last, and "a/x" is an item. Without a
    // delimiter every name is an item.
    const std::size_t slash = delimiter.empty() ? std::string::npos : name.find('/', prefix.size());
    const std::string entry = slash == std::string::npos ? name : name.substr(0, slash + 1);
    // Entries at or below the page token are skipped, so the next page starts right after the last
    // entry of this one.
    if (entry == last || entry <= after) continue;
    // One entry beyond the page is read only to learn that more exist.
    if (count == maxResults) {
      more = true;
      break;
    }
    if (slash == std::string::npos) {
      items.push_back(Json{{"name", name}, {"bucket", bucket}});
    } else {
      prefixes.push_back(entry);
    }
    last = entry;
    ++count;
  }
  Json out{{"prefixes", prefixes}, {"items", items}};
  // The token is the last entry returned, either a name or a folder with its slash.
  if (more) out["nextPageToken"] = last;
  return jsonResponse(200, out.dump());
}

HttpResponse StorageService::download(const HttpRequest& request, const Object& object) {
  auto data = readFile(m_blobDir / object.blob);
  if (!data) return storageError(500, "Failed to read the object.");
  HttpResponse r;
  // Objects are whatever users uploaded: never a page of this origin, never sniffed into one.
  r.header("Content-Type", validContentType(object.contentType) ? object.contentType : "application/octet-stream");
  r.header("X-Content-Type-Options", "nosniff");
  r.header("Content-Disposition", "attachment");
  r.header("Content-Security-Policy", "sandbox; default-src 'none'");
  r.header("Accept-Ranges", "bytes");
  const std::string range = request.header("Range");
  if (!range.empty()) {
    auto span = parseRange(range, static_cast<std::int64_t>(data->size()));
    if (!span) {
      // An unusable Range, including any range on an empty object, answers 416 with the total size
      // and no body.
      r.status = 416;
      r.header("Content-Range", "bytes */" + std::to_string(data->size()));
      return r;
    }
    r.status = 206;
    r.header("Content-Range", "bytes " + std::to_string(span->first) + "-" + std::to_string(span->second) + "/" +
                                  std::to_string(data->size()));
    // span->second is inclusive, hence the +1: [10, 99] sends 90 bytes.
    r.body = data->substr(span->first, span->second - span->first + 1);
    return r;
  }
  r.body = std::move(*data);
  return r;
}

}  // namespace vexlo::localcloud
