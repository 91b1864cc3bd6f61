#pragma once
// One libcurl request at a time over a kept easy handle (so connections are
// reused), run through a multi handle so that a stop request ends it at
// once rather than at its time-out: the request's sockets are shut down,
// which also ends any wait inside libcurl (such as for an SMTP server's
// reply while the transfer is taken apart). Answers' bodies are discarded.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace larch::logs {

struct TransferOptions {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{5000};
  std::string ca_file;  // trusted authorities (PEM); empty: the system's store
};

class CurlTransfer {
 public:
  explicit CurlTransfer(TransferOptions options = {});
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // A fresh request with the options above, no signals, peers verified, and
  // only `protocols` allowed (libcurl's list form: "smtp", "http,https").
  CURL* prepare(const char* protocols);
  // Runs the prepared request; nullopt on success, else libcurl's cause.
  std::optional<std::string> perform(std::stop_token stop);

 private:
  struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  static int socket_opened(void* self, curl_socket_t socket, curlsocktype purpose);
  static int socket_closing(void* self, curl_socket_t socket);
  void shut_down_sockets();

  TransferOptions options_;
  char error_[CURL_ERROR_SIZE] = {};
  std::mutex sockets_lock_;  // the stop request comes from another thread
  std::vector<curl_socket_t> sockets_;
  // Declared after the sockets, which closing connections still reach; the
  // multi handle goes first, as libcurl asks.
  std::unique_ptr<CURL, EasyFree> easy_;
  std::unique_ptr<CURLM, MultiFree> multi_;
};

// A libcurl string list that frees itself.
class CurlList {
 public:
  CurlList() = default;
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
  ~CurlList() { curl_slist_free_all(head_); }

  void append(const std::string& item);
  curl_slist* get() const { return head_; }

 private:
  curl_slist* head_ = nullptr;
};

}  // namespace larch::logs
