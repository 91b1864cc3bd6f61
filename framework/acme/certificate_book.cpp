#include "framework/acme/certificate_book.h"

#include "framework/core/duration_text.h"

namespace larch::acme {

class CertificateBook::Waiter final : public http::CertificateChooser::Waiting {
 public:
  Waiter(CertificateBook& book, std::string name, std::uint64_t id)
      : book_(book), name_(std::move(name)), id_(id) {}
  ~Waiter() override { book_.forget_waiter(name_, id_); }

 private:
  CertificateBook& book_;
  std::string name_;
  std::uint64_t id_;
};

CertificateBook::Lookup CertificateBook::lookup(const std::string& name, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  Entry& entry = entries_[name];
  Lookup result;
  if (entry.certificate && now < entry.certificate->not_after()) {
    result.certificate = entry.certificate;
  } else if (entry.ordering) {
    result.pending = true;
  } else if (entry.failures > 0 && now < entry.retry_at) {
    result.refusal =
        "acme: no certificate for \"" + name + "\": " + entry.failure + "; next attempt in " +
        core::duration_text(std::chrono::ceil<std::chrono::seconds>(entry.retry_at - now));
  } else {
    entry.ordering = true;
    result.pending = true;
    result.start_order = true;
  }
  return result;
}

std::unique_ptr<http::CertificateChooser::Waiting> CertificateBook::when_ready(
    const std::string& name, std::function<void()> resume) {
  const std::lock_guard lock(mutex_);
  Entry& entry = entries_[name];
  if (!entry.ordering) {
    resume();
    return nullptr;
  }
  const std::uint64_t id = next_waiter_++;
  entry.waiting.emplace(id, std::move(resume));
  return std::make_unique<Waiter>(*this, name, id);
}

void CertificateBook::forget_waiter(const std::string& name, std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  if (const auto found = entries_.find(name); found != entries_.end()) {
    found->second.waiting.erase(id);
  }
}

void CertificateBook::end_order(Entry& entry) {
  entry.ordering = false;
  for (auto& [id, resume] : entry.waiting) resume();
  entry.waiting.clear();
}

void CertificateBook::installed(const std::string& name, SharedCertifiedKey certificate,
                                Clock::time_point renew_at) {
  const std::lock_guard lock(mutex_);
  Entry& entry = entries_[name];
  entry.certificate = std::move(certificate);
  entry.renew_at = renew_at;
  entry.failures = 0;
  entry.failure.clear();
  end_order(entry);
}

std::chrono::seconds CertificateBook::failed(const std::string& name, std::string reason,
                                             Clock::time_point now,
                                             std::optional<std::chrono::seconds> asked) {
  const std::lock_guard lock(mutex_);
  Entry& entry = entries_[name];
  const std::chrono::seconds wait = retry_.after(++entry.failures, asked);
  entry.failure = std::move(reason);
  entry.retry_at = now + wait;
  if (entry.certificate) entry.renew_at = entry.retry_at;
  end_order(entry);
  return wait;
}

int CertificateBook::failures(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(name);
  return found == entries_.end() ? 0 : found->second.failures;
}

std::vector<std::string> CertificateBook::take_due_renewals(Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> due;
  for (auto& [name, entry] : entries_) {
    if (entry.certificate && !entry.ordering && entry.renew_at <= now) {
      entry.ordering = true;
      due.push_back(name);
    }
  }
  return due;
}

std::optional<CertificateBook::Clock::time_point> CertificateBook::next_renewal() const {
  const std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (const auto& [name, entry] : entries_) {
    if (entry.certificate && !entry.ordering && (!next || entry.renew_at < *next)) {
      next = entry.renew_at;
    }
  }
  return next;
}

}  // namespace larch::acme
