#pragma once
// An HTTP client for tests: answers every request with a set outcome (or
// one chosen per request) and remembers what was asked.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/http.h"

namespace vexlo::http {

class FakeClient final : public Client {
 public:
  struct Sent {
    Request request;
    std::string method;
    std::string body;
  };
  using Responder = std::function<Outcome(const Request&)>;

  explicit FakeClient(Outcome answer = {}) : m_answer(std::move(answer)) {}

  Outcome get(const Request& request) override { return answer(request, "GET", {}); }
  Outcome post(const Request& request, std::string_view body) override { return answer(request, "POST", body); }

  void setAnswer(Outcome answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
  }
  // Takes precedence over the set answer.
  void setResponder(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
  }

  std::vector<Request> requests() {
    std::lock_guard lock(m_mutex);
    std::vector<Request> requests;
    for (const auto& s : m_sent) requests.push_back(s.request);
    return requests;
  }
  std::vector<Sent> sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  Outcome answer(const Request& request, const char* method, std::string_view body) {
    std::lock_guard lock(m_mutex);
    m_sent.push_back({request, method, std::string(body)});
    return m_responder ? m_responder(request) : m_answer;
  }

  std::mutex m_mutex;
  Outcome m_answer;
  Responder m_responder;
  std::vector<Sent> m_sent;
};

}  // namespace vexlo::http
