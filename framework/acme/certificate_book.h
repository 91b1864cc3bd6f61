#pragma once
// What is known of each host name: the certificate in force, whether an
// order for it is under way, the failure that holds the next order back,
// and the handshakes that wait for the order. Shared by the handshakes (on
// any worker thread) and the manager's thread; nothing here blocks, but for
// the one lock, under which the waiting handshakes are also called back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/acme/certified_key.h"
#include "framework/acme/retry_schedule.h"
#include "framework/http/certificate_chooser.h"

namespace larch::acme {

class CertificateBook {
 public:
  using Clock = std::chrono::system_clock;

  explicit CertificateBook(RetrySchedule retry) : retry_(retry) {}

  struct Lookup {
    SharedCertifiedKey certificate;  // in force: serve it
    bool pending = false;            // an order is under way: wait for it
    bool start_order = false;        // this lookup asked for that order
    std::string refusal;             // neither: why there is no certificate
  };
  // For a handshake. A name without a certificate in force gets one order,
  // asked for by the first lookup, unless a failed order holds it back.
  Lookup lookup(const std::string& name, Clock::time_point now);

  // Calls `resume` once the order under way for the name has ended; at once
  // when none is. The call must not come back into the book.
  std::unique_ptr<http::CertificateChooser::Waiting> when_ready(const std::string& name,
                                                                std::function<void()> resume);

  // The end of an order: the waiting handshakes are called back.
  void installed(const std::string& name, SharedCertifiedKey certificate,
                 Clock::time_point renew_at);
  // A name that has a certificate keeps it, and its renewal is tried again
  // after the wait; one that has none is refused until then. Returns the wait.
  std::chrono::seconds failed(const std::string& name, std::string reason, Clock::time_point now,
                              std::optional<std::chrono::seconds> asked = std::nullopt);

  // Failed orders in a row for the name.
  int failures(const std::string& name) const;
  // The names whose renewal is due, each then under way; and when the next
  // one falls due, if any will.
  std::vector<std::string> take_due_renewals(Clock::time_point now);
  std::optional<Clock::time_point> next_renewal() const;

 private:
  struct Entry {
    SharedCertifiedKey certificate;
    Clock::time_point renew_at = Clock::time_point::max();
    bool ordering = false;
    int failures = 0;
    std::string failure;
    Clock::time_point retry_at{};
    std::map<std::uint64_t, std::function<void()>> waiting;
  };
  class Waiter;

  // Under the lock.
  void end_order(Entry& entry);
  void forget_waiter(const std::string& name, std::uint64_t id);

  RetrySchedule retry_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t next_waiter_ = 0;
};

}  // namespace larch::acme
