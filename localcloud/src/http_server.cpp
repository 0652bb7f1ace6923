#include "http_server.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace vexlo::localcloud {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
constexpr std::size_t kBodyLimit = std::size_t{64} * 1024 * 1024;
constexpr std::size_t kHeaderLimit = std::size_t{64} * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr auto kHandshakeTimeout = std::chrono::seconds(15);

std::string statusLine(int status) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason.data(), reason.size()) + "\r\n";
}

std::string headerBlock(const HttpResponse& r) {
  std::string out = statusLine(r.status);
  for (const auto& [name, value] : r.headers) {
    // A value that could end the header line would let stored data write headers of its own.
    if (!headerFieldSafe(name, value)) {
      std::cerr << "[LocalCloud] Dropped an unsafe value of response header " << percentEncode(name) << std::endl;
      continue;
    }
    out += name + ": " + value + "\r\n";
  }
  return out;
}

// Returns an empty string when the endpoint cannot be read, for example on a socket that has
// already disconnected.
std::string addressText(const tcp::socket& socket, bool local) {
  beast::error_code ec;
  const auto endpoint = local ? socket.local_endpoint(ec) : socket.remote_endpoint(ec);
  return ec ? std::string() : endpoint.address().to_string();
}
}  // namespace

// The acceptor runs on its own strand; tls is called once for each accepted connection and is left
// empty on the plain listener.
struct HttpServer::Listener {
  explicit Listener(net::io_context& io) : acceptor(net::make_strand(io)) {}
  tcp::acceptor acceptor;
  TlsContextSource tls;  // empty: plain HTTP
};

// What an exchange needs of its connection, whichever stream carries it.
class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
 public:
  ConnectionBase(HttpServer& server, net::strand<net::any_io_executor> strand, std::string peer)
      : m_server(server), m_strand(std::move(strand)), m_peer(std::move(peer)) {}
  virtual ~ConnectionBase() = default;
  virtual void start() = 0;
  virtual void shutdown() = 0;
  virtual void respond(std::uint64_t exchange, HttpResponse r) = 0;
  virtual void beginStream(std::uint64_t exchange, HttpResponse r) = 0;
  virtual void write(std::uint64_t exchange, std::string data) = 0;
  virtual void end(std::uint64_t exchange) = 0;
  virtual void setOnClose(std::uint64_t exchange, std::function<void()> cb) = 0;
  net::strand<net::any_io_executor>& strand() { return m_strand; }
  const std::string& peer() const { return m_peer; }
  bool counted = false;  // holds one of its peer's TLS connection slots

 protected:
  void forgetSelf() { m_server.forget(this); }
  // The handler is called on the connection's strand and answers later through the channel it is
  // given.
  void handle(HttpRequest request, ChannelPtr channel) { m_server.m_handler(std::move(request), std::move(channel)); }

  HttpServer& m_server;
  net::strand<net::any_io_executor> m_strand;
  std::string m_peer;
};

namespace {

// Handler-facing channel bound to one exchange number. Every call is posted to the connection's
// strand with that number, and the connection ignores numbers that are no longer current, so a
// late answer to an earlier request cannot reach a later one.
class Exchange : public ResponseChannel {
 public:
  Exchange(std::shared_ptr<ConnectionBase> c, std::uint64_t id) : m_conn(std::move(c)), m_id(id) {}
  void respond(HttpResponse r) override {
    net::post(m_conn->strand(), [c = m_conn, id = m_id, r = std::move(r)]() mutable { c->respond(id, std::move(r)); });
  }
  void beginStream(HttpResponse r) override {
    net::post(m_conn->strand(),
              [c = m_conn, id = m_id, r = std::move(r)]() mutable { c->beginStream(id, std::move(r)); });
  }
  void write(std::string d) override {
    net::post(m_conn->strand(), [c = m_conn, id = m_id, d = std::move(d)]() mutable { c->write(id, std::move(d)); });
  }
  void end() override {
    net::post(m_conn->strand(), [c = m_conn, id = m_id] { c->end(id); });
  }
  // The flag turns true only inside the callback registered by onClose, so closed() stays false on
  // an exchange where onClose was never called.
  bool closed() const override { return m_closedFlag->load(); }
  void onClose(std::function<void()> cb) override {
    net::post(m_conn->strand(), [c = m_conn, id = m_id, flag = m_closedFlag, cb = std::move(cb)]() mutable {
      c->setOnClose(id, [flag, cb = std::move(cb)] {
        flag->store(true);
        if (cb) cb();
      });
    });
  }

 private:
  std::shared_ptr<ConnectionBase> m_conn;
  std::uint64_t m_id;
  std::shared_ptr<std::atomic<bool>> m_closedFlag = std::make_shared<std::atomic<bool>>(false);
};

// One connection over a plain TCP stream or a TLS stream on top of one.
template <class Stream>
class HttpConnection : public ConnectionBase {
 public:
  // Any stream other than a bare tcp_stream is the TLS one; kTls selects the handshake and is
  // reported as req.network.
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  // Both addresses are read before the socket is moved into the stream, and m_tls is declared,
  // hence initialised, before m_stream, which uses it.
  HttpConnection(tcp::socket socket, HttpServer& server, std::shared_ptr<net::ssl::context> tls)
      : ConnectionBase(server, net::strand<net::any_io_executor>(socket.get_executor()), addressText(socket, false)),
        m_tls(std::move(tls)),
        m_local(addressText(socket, true)),
        m_stream(makeStream(std::move(socket), m_tls.get())) {}

  void start() override {
    if constexpr (kTls) {
      // A client that never finishes the handshake holds nothing for long.
      lowest().expires_after(kHandshakeTimeout);
      m_stream.async_handshake(net::ssl::stream_base::server,
                               net::bind_executor(m_strand, [self = self()](beast::error_code ec) {
                                 if (ec) {
                                   self->close();
                                   return;
                                 }
                                 self->readRequest();
                               }));
    } else {
      readRequest();
    }
  }
  void shutdown() override {
    net::post(m_strand, [self = self()] { self->close(); });
  }

  // Called through Exchange; always on the strand.
  void respond(std::uint64_t exchange, HttpResponse r) override {
    // Calls for a stale exchange, or after the answer has started, are dropped, so only the first
    // respond or beginStream of an exchange takes effect.
    if (exchange != m_exchange || m_state != State::Handling) return;
    r.header("Content-Length", std::to_string(r.body.size()));
    if (!m_keepAlive) r.header("Connection", "close");
    m_state = State::Done;
    queue(headerBlock(r) + "\r\n" + r.body);
  }
  void beginStream(std::uint64_t exchange, HttpResponse r) override {
    if (exchange != m_exchange || m_state != State::Handling) return;
    r.header("Transfer-Encoding", "chunked");
    r.header("Cache-Control", "no-cache, no-store");
    if (!m_keepAlive) r.header("Connection", "close");
    m_state = State::Streaming;
    // A stream may stay quiet for a long time, so the idle timer is cleared; watchPeer then
    // notices the client going away.
    lowest().expires_never();
    queue(headerBlock(r) + "\r\n");
    watchPeer();
  }
  void write(std::uint64_t exchange, std::string data) override {
    if (exchange != m_exchange || m_state != State::Streaming || data.empty()) return;
    char size[32];
    // Each write becomes one chunk of hex length, CRLF, data, CRLF; 26 bytes give "1a\r\n". Empty
    // data is skipped because a zero-length chunk would end the body.
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    queue(std::string(size) + data + "\r\n");
  }
  void end(std::uint64_t exchange) override {
    if (exchange != m_exchange || m_state != State::Streaming) return;
    m_state = State::Done;
    // The zero-length chunk with an empty trailer ends the chunked body; the outbox draining then
    // moves the connection on.
    queue("0\r\n\r\n");
  }
  void setOnClose(std::uint64_t exchange, std::function<void()> cb) override {
    // On a stale exchange or a closed connection the callback runs at once, so the caller still
    // learns of the close.
    if (exchange != m_exchange || m_closed) {
      if (cb) cb();
      return;
    }
    m_onClose = std::move(cb);
  }

 private:
  enum class State { Reading, Handling, Streaming, Done };

  static Stream makeStream(tcp::socket socket, net::ssl::context* tls) {
    if constexpr (kTls) {
      return Stream(std::move(socket), *tls);
    } else {
      (void)tls;
      return Stream(std::move(socket));
    }
  }
  std::shared_ptr<HttpConnection> self() { return std::static_pointer_cast<HttpConnection>(shared_from_this()); }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

  void readRequest() {
    m_state = State::Reading;
    // A new parser per request; a request over the body limit of 64 MiB or the header limit of 64
    // KiB fails the read and closes the connection.
    m_parser.emplace();
    m_parser->body_limit(kBodyLimit);
    m_parser->header_limit(kHeaderLimit);
    lowest().expires_after(kIdleTimeout);
    http::async_read(
        m_stream, m_buffer, *m_parser,
        net::bind_executor(m_strand, [self = self()](beast::error_code ec, std::size_t) { self->onRead(ec); }));
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      close();
      return;
    }
    auto msg = m_parser->release();
    m_keepAlive = msg.keep_alive();
    HttpRequest req;
    req.method = std::string(msg.method_string());
    const std::string target(msg.target());
    const std::size_t q = target.find('?');
    req.rawPath = target.substr(0, q);
    // path is the percent-decoded form; rawPath keeps the target as sent.
    req.path = percentDecode(req.rawPath, false);
    if (q != std::string::npos) req.query = parseForm(target.substr(q + 1));
    for (const auto& field : msg) {
      // A repeated header name keeps only its last value.
      req.headers[std::string(field.name_string())] = std::string(field.value());
    }
    req.body = std::move(msg.body());
    req.network = kTls;
    req.peer = m_peer;
    req.localAddress = m_local;
    m_state = State::Handling;
    // The exchange number advances before the channel is made, which makes channels of earlier
    // requests stale.
    ++m_exchange;
    // The timer is cleared while the handler works, so a slow answer does not time the connection
    // out.
    lowest().expires_never();
    auto channel = std::make_shared<Exchange>(shared_from_this(), m_exchange);
    handle(std::move(req), std::move(channel));
  }

  void watchPeer() {
    // While streaming, whatever the client sends is read and discarded only to notice an error or
    // EOF and close; a read finishing after the exchange has moved on does nothing.
    m_stream.async_read_some(net::buffer(m_peek), net::bind_executor(m_strand, [self = self(), ex = m_exchange](
                                                                                   beast::error_code ec, std::size_t) {
                               if (ex != self->m_exchange) return;
                               if (ec) {
                                 self->close();
                               } else if (self->m_state == State::Streaming) {
                                 self->watchPeer();
                               }
                             }));
  }

  void queue(std::string data) {
    if (m_closed) return;
    m_outbox.push_back(std::move(data));
    // Only one async_write is outstanding at a time; later data waits in m_outbox in order.
    if (!m_writing) writeNext();
  }

  void writeNext() {
    if (m_outbox.empty()) {
      m_writing = false;
      // Once the outbox drains after a finished answer, the connection reads the next request when
      // keep-alive holds and closes otherwise.
      if (m_state == State::Done) {
        if (m_keepAlive) {
          readRequest();
        } else {
          close();
        }
      }
      return;
    }
    m_writing = true;
    net::async_write(m_stream, net::buffer(m_outbox.front()),
                     net::bind_executor(m_strand, [self = self()](beast::error_code ec, std::size_t) {
                       // The buffer being written stays at the front of the deque until its write
                       // completes, so its storage does not move during the write.
                       self->m_outbox.pop_front();
                       if (ec) {
                         self->close();
                         return;
                       }
                       self->writeNext();
                     }));
  }

  void close() {
    if (m_closed) return;
    m_closed = true;
    beast::error_code ignored;
    // Errors are ignored here because the socket may already be broken; the close callback is
    // moved out so it runs once, before the connection unregisters.
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
    if (auto cb = std::move(m_onClose)) cb();
    forgetSelf();
  }

  std::shared_ptr<net::ssl::context> m_tls;  // outlives the stream that uses it
  std::string m_local;
  Stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  std::deque<std::string> m_outbox;
  bool m_writing = false;
  bool m_closed = false;
  bool m_keepAlive = true;
  State m_state = State::Reading;
  std::uint64_t m_exchange = 0;
  std::function<void()> m_onClose;
  char m_peek[512];
};

using PlainConnection = HttpConnection<beast::tcp_stream>;
using TlsConnection = HttpConnection<beast::ssl_stream<beast::tcp_stream>>;

Result<std::uint16_t> bindListener(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if every earlier one succeeded, and the first error is reported with the
  // address and port.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  // An IPv6 listener takes IPv6 only, so it does not also claim the IPv4 addresses.
  if (!ec && endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return makeError("Failed to listen on " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port()) +
                     ": " + ec.message());
  }
  // Returns the port actually bound, which differs from the request when port 0 was asked for.
  return acceptor.local_endpoint().port();
}

}  // namespace

HttpServer::HttpServer(net::io_context& io, Handler handler)
    : m_io(io), m_plain(std::make_shared<Listener>(io)), m_handler(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::uint16_t> HttpServer::listen(std::uint16_t port) {
  auto bound = bindListener(m_plain->acceptor, tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  if (bound) accept(m_plain);
  return bound;
}

Result<std::uint16_t> HttpServer::listenTls(const std::string& address, std::uint16_t port, TlsContextSource tls) {
  beast::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) return makeError("Not an IP address: " + address);
  // Plain HTTP and the loopback-only endpoints live on loopback; TLS is for the other addresses.
  if (ip.is_loopback() || ip.is_unspecified()) return makeError("Not a network address: " + address);
  auto listener = std::make_shared<Listener>(m_io);
  listener->tls = std::move(tls);
  auto bound = bindListener(listener->acceptor, tcp::endpoint(ip, port));
  if (!bound) return bound;
  {
    std::lock_guard lock(m_mutex);
    // Checked after binding, so a listener bound during stop is discarded with its shared pointer
    // and never accepts.
    if (m_stopped) return makeError("The server is stopping");
    // Listening on an address again replaces its listener: the old acceptor is closed on its own
    // strand, and its pending accept ends without re-arming.
    if (auto old = m_tls.find(address); old != m_tls.end()) {
      net::post(old->second->acceptor.get_executor(), [old = old->second] {
        beast::error_code ignored;
        old->acceptor.close(ignored);
      });
    }
    m_tls[address] = listener;
  }
  accept(listener);
  return bound;
}

void HttpServer::closeTls(const std::string& address) {
  std::shared_ptr<Listener> listener;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_tls.find(address);
    if (it == m_tls.end()) return;
    listener = it->second;
    m_tls.erase(it);
  }
  // The acceptor is closed on its own executor, where its accept operation runs, rather than on
  // the calling thread.
  net::post(listener->acceptor.get_executor(), [listener] {
    beast::error_code ignored;
    listener->acceptor.close(ignored);
  });
}

std::set<std::string> HttpServer::tlsAddresses() {
  std::lock_guard lock(m_mutex);
  std::set<std::string> out;
  for (const auto& [address, listener] : m_tls) out.insert(address);
  return out;
}

void HttpServer::accept(const std::shared_ptr<Listener>& listener) {
  listener->acceptor.async_accept(net::make_strand(m_io), [this, listener](beast::error_code ec, tcp::socket socket) {
    // A stopping server, an aborted accept or a closed acceptor ends the loop; any other error
    // skips only this socket and the loop re-arms.
    if (m_stopped || ec == net::error::operation_aborted || !listener->acceptor.is_open()) return;
    if (!ec) {
      // Back-channel chunks are small and latency-bound: no Nagle delay.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::shared_ptr<ConnectionBase> connection;
      if (listener->tls) {
        auto context = listener->tls();
        // A TLS source that yields no context refuses the connection.
        if (context) connection = std::make_shared<TlsConnection>(std::move(socket), *this, std::move(context));
      } else {
        connection = std::make_shared<PlainConnection>(std::move(socket), *this, nullptr);
      }
      bool admitted = connection != nullptr;
      if (admitted) {
        std::lock_guard lock(m_mutex);
        if (listener->tls) {
          int& open = m_peerConnections[connection->peer()];
          // Each peer address holds at most m_connectionsPerPeer TLS connections; with a limit of
          // 4 and 4 open, a fifth is refused. The entry created by operator[] is removed again
          // when the peer has none open.
          admitted = open < m_connectionsPerPeer.load();
          if (admitted) {
            ++open;
            connection->counted = true;
          } else if (open == 0) {
            m_peerConnections.erase(connection->peer());
          }
        }
        if (admitted) m_connections.insert(connection);
      }
      // A refused connection's socket closes with it.
      if (admitted) connection->start();
    }
    accept(listener);
  });
}

void HttpServer::forget(ConnectionBase* connection) {
  std::lock_guard lock(m_mutex);
  // Only counted connections release a slot, and clearing counted keeps a second forget from
  // releasing it twice.
  if (connection->counted) {
    connection->counted = false;
    auto it = m_peerConnections.find(connection->peer());
    if (it != m_peerConnections.end() && --it->second <= 0) m_peerConnections.erase(it);
  }
  // Erasing drops the server's own reference to the connection.
  for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
    if (it->get() == connection) {
      m_connections.erase(it);
      return;
    }
  }
}

// True when no connection is tracked; listeners do not count.
bool HttpServer::idle() {
  std::lock_guard lock(m_mutex);
  return m_connections.empty();
}

void HttpServer::stop() {
  // exchange makes stop run only once, whether it comes from the destructor or an explicit call.
  if (m_stopped.exchange(true)) return;
  std::vector<std::shared_ptr<Listener>> listeners{m_plain};
  std::set<std::shared_ptr<ConnectionBase>> connections;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [address, listener] : m_tls) listeners.push_back(listener);
    // Listeners and connections are copied under the lock, so the closing below happens without
    // holding it.
    connections = m_connections;
  }
  for (const auto& listener : listeners) {
    net::post(listener->acceptor.get_executor(), [listener] {
      beast::error_code ignored;
      listener->acceptor.close(ignored);
    });
  }
  // Each connection closes on its own strand, and close then removes it from the server through
  // forget.
  for (const auto& c : connections) c->shutdown();
}

}  // namespace vexlo::localcloud
