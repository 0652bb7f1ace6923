#pragma once
// The cloud's HTTP/1.1 server on Boost.Beast: plain HTTP on 127.0.0.1 only,
// and optionally TLS (OpenSSL through Asio's SSL streams) on given non-loopback
// addresses. Each connection runs on its own strand; a streaming response holds
// no thread while it waits for data.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/result.h"
#include "http_types.h"

namespace boost::asio::ssl {
class context;
}

namespace vexlo::localcloud {

class ConnectionBase;

class HttpServer {
 public:
  using Handler = std::function<void(HttpRequest, ChannelPtr)>;
  // The TLS settings for the next connection; certificates may change between calls.
  using TlsContextSource = std::function<std::shared_ptr<boost::asio::ssl::context>()>;

  HttpServer(boost::asio::io_context& io, Handler handler);
  ~HttpServer();
  // Binds 127.0.0.1 only. port 0 picks a free one.
  Result<std::uint16_t> listen(std::uint16_t port);
  // Also serves TLS on this (non-loopback) address. port 0 picks a free one.
  Result<std::uint16_t> listenTls(const std::string& address, std::uint16_t port, TlsContextSource tls);
  // Stops accepting on a TLS address (its open connections end on their own).
  void closeTls(const std::string& address);
  std::set<std::string> tlsAddresses();
  // A peer holding this many open TLS connections gets no more.
  void setConnectionsPerPeer(int cap) { m_connectionsPerPeer = cap; }
  // Closes the listeners and every connection (asynchronously, on the I/O threads).
  void stop();
  bool idle();

 private:
  friend class ConnectionBase;
  struct Listener;
  void accept(const std::shared_ptr<Listener>& listener);
  void forget(ConnectionBase* connection);

  boost::asio::io_context& m_io;
  std::shared_ptr<Listener> m_plain;
  Handler m_handler;
  std::mutex m_mutex;
  std::set<std::shared_ptr<ConnectionBase>> m_connections;
  std::map<std::string, std::shared_ptr<Listener>> m_tls;
  std::map<std::string, int> m_peerConnections;
  std::atomic<int> m_connectionsPerPeer{24};
  std::atomic<bool> m_stopped{false};
};

}  // namespace vexlo::localcloud
