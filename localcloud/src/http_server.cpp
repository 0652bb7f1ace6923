#include "http_server.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vexlo::localcloud {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
constexpr std::size_t kBodyLimit = 64 * 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(120);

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
}  // namespace

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(tcp::socket socket, HttpServer& server)
      : m_stream(std::move(socket)), m_server(server), m_strand(m_stream.get_executor()) {}

  void start() { readRequest(); }
  void shutdown() {
    net::post(m_strand, [self = shared_from_this()] { self->close(); });
  }

  // Called through Exchange; always on the strand.
  void respond(std::uint64_t exchange, HttpResponse r) {
    if (exchange != m_exchange || m_state != State::Handling) return;
    r.header("Content-Length", std::to_string(r.body.size()));
    if (!m_keepAlive) r.header("Connection", "close");
    m_state = State::Done;
    queue(headerBlock(r) + "\r\n" + r.body);
  }
  void beginStream(std::uint64_t exchange, HttpResponse r) {
    if (exchange != m_exchange || m_state != State::Handling) return;
    r.header("Transfer-Encoding", "chunked");
    r.header("Cache-Control", "no-cache, no-store");
    if (!m_keepAlive) r.header("Connection", "close");
    m_state = State::Streaming;
    m_stream.expires_never();
    queue(headerBlock(r) + "\r\n");
    watchPeer();
  }
  void write(std::uint64_t exchange, std::string data) {
    if (exchange != m_exchange || m_state != State::Streaming || data.empty()) return;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    queue(std::string(size) + data + "\r\n");
  }
  void end(std::uint64_t exchange) {
    if (exchange != m_exchange || m_state != State::Streaming) return;
    m_state = State::Done;
    queue("0\r\n\r\n");
  }
  bool isCurrent(std::uint64_t exchange) const { return exchange == m_exchange && !m_closed; }
  net::strand<net::any_io_executor>& strand() { return m_strand; }
  void setOnClose(std::uint64_t exchange, std::function<void()> cb) {
    if (exchange != m_exchange || m_closed) {
      if (cb) cb();
      return;
    }
    m_onClose = std::move(cb);
  }

 private:
  enum class State { Reading, Handling, Streaming, Done };

  void readRequest() {
    m_state = State::Reading;
    m_parser.emplace();
    m_parser->body_limit(kBodyLimit);
    m_parser->header_limit(64 * 1024);
    m_stream.expires_after(kIdleTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
                     net::bind_executor(m_strand, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->onRead(ec);
                     }));
  }

  void onRead(beast::error_code ec);

  void watchPeer() {
    m_stream.socket().async_read_some(
        net::buffer(m_peek),
        net::bind_executor(m_strand, [self = shared_from_this(), ex = m_exchange](beast::error_code ec, std::size_t) {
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
    if (!m_writing) writeNext();
  }

  void writeNext() {
    if (m_outbox.empty()) {
      m_writing = false;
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
                     net::bind_executor(m_strand, [self = shared_from_this()](beast::error_code ec, std::size_t) {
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
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    m_stream.socket().close(ignored);
    if (auto cb = std::move(m_onClose)) cb();
    m_server.forget(this);
  }

  beast::tcp_stream m_stream;
  HttpServer& m_server;
  net::strand<net::any_io_executor> m_strand;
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

namespace {

class Exchange : public ResponseChannel {
 public:
  Exchange(std::shared_ptr<HttpConnection> c, std::uint64_t id) : m_conn(std::move(c)), m_id(id) {}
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
  std::shared_ptr<HttpConnection> m_conn;
  std::uint64_t m_id;
  std::shared_ptr<std::atomic<bool>> m_closedFlag = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

void HttpConnection::onRead(beast::error_code ec) {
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
  req.path = percentDecode(req.rawPath, false);
  if (q != std::string::npos) req.query = parseForm(target.substr(q + 1));
  for (const auto& field : msg) {
    req.headers[std::string(field.name_string())] = std::string(field.value());
  }
  req.body = std::move(msg.body());
  m_state = State::Handling;
  ++m_exchange;
  m_stream.expires_never();
  auto channel = std::make_shared<Exchange>(shared_from_this(), m_exchange);
  m_server.m_handler(std::move(req), std::move(channel));
}

HttpServer::HttpServer(net::io_context& io, Handler handler)
    : m_io(io), m_acceptor(net::make_strand(io)), m_handler(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::uint16_t> HttpServer::listen(std::uint16_t port) {
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
  m_acceptor.open(endpoint.protocol(), ec);
  if (!ec) m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) m_acceptor.bind(endpoint, ec);
  if (!ec) m_acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return makeError("Failed to listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  const std::uint16_t bound = m_acceptor.local_endpoint().port();
  accept();
  return bound;
}

void HttpServer::accept() {
  m_acceptor.async_accept(net::make_strand(m_io), [this](beast::error_code ec, tcp::socket socket) {
    if (m_stopped) return;
    if (!ec) {
      // Back-channel chunks are small and latency-bound: no Nagle delay.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto connection = std::make_shared<HttpConnection>(std::move(socket), *this);
      {
        std::lock_guard lock(m_mutex);
        m_connections.insert(connection);
      }
      connection->start();
    }
    accept();
  });
}

void HttpServer::forget(HttpConnection* connection) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
    if (it->get() == connection) {
      m_connections.erase(it);
      return;
    }
  }
}

bool HttpServer::idle() {
  std::lock_guard lock(m_mutex);
  return m_connections.empty();
}

void HttpServer::stop() {
  if (m_stopped.exchange(true)) return;
  net::post(m_acceptor.get_executor(), [this] {
    beast::error_code ignored;
    m_acceptor.close(ignored);
  });
  std::set<std::shared_ptr<HttpConnection>> connections;
  {
    std::lock_guard lock(m_mutex);
    connections = m_connections;
  }
  for (const auto& c : connections) c->shutdown();
}

}  // namespace vexlo::localcloud
