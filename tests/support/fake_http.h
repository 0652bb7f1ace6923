#pragma once
// An HTTP client for tests: answers every request with a set outcome and
// remembers what was asked.

#include <mutex>
#include <vector>

#include "base/http.h"

namespace vexlo::http {

class FakeClient final : public Client {
 public:
  explicit FakeClient(Outcome answer = {}) : m_answer(std::move(answer)) {}

  Outcome get(const Request& request) override {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    return m_answer;
  }

  void setAnswer(Outcome answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
  }

  std::vector<Request> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  std::mutex m_mutex;
  Outcome m_answer;
  std::vector<Request> m_requests;
};

}  // namespace vexlo::http
