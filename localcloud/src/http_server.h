#pragma once
// A loopback HTTP/1.1 server on Boost.Beast. Each connection runs on its own
// strand; a streaming response holds no thread while it waits for data.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/result.h"
#include "http_types.h"

namespace vexlo::localcloud {

class HttpConnection;

class HttpServer {
 public:
  using Handler = std::function<void(HttpRequest, ChannelPtr)>;

  HttpServer(boost::asio::io_context& io, Handler handler);
  ~HttpServer();
  // Binds 127.0.0.1 only. port 0 picks a free one.
  Result<std::uint16_t> listen(std::uint16_t port);
  // Closes the listener and every connection (asynchronously, on the I/O threads).
  void stop();
  bool idle();

 private:
  friend class HttpConnection;
  void accept();
  void forget(HttpConnection* connection);

  boost::asio::io_context& m_io;
  boost::asio::ip::tcp::acceptor m_acceptor;
  Handler m_handler;
  std::mutex m_mutex;
  std::set<std::shared_ptr<HttpConnection>> m_connections;
  std::atomic<bool> m_stopped{false};
};

}  // namespace vexlo::localcloud
