#include "framework/logs/curl_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace larch::logs {
namespace {

// libcurl's process-wide state, made once and kept until the process ends.
void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

CurlTransfer::CurlTransfer(TransferOptions options) : options_(std::move(options)) {
  initialise_curl();
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) throw std::bad_alloc();
}

CURL* CurlTransfer::prepare(const char* protocols) {
  CURL* easy = easy_.get();
  curl_easy_reset(easy);
  error_[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
  // libcurl's default would write an answer's body to standard output.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CurlTransfer::socket_opened);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::socket_closing);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  return easy;
}

int CurlTransfer::socket_opened(void* self, curl_socket_t socket, curlsocktype) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  std::lock_guard lock(transfer.sockets_lock_);
  transfer.sockets_.push_back(socket);
  return CURL_SOCKOPT_OK;
}

// Closed under the lock, so that a stop request never shuts down a number
// that another file has taken meanwhile.
int CurlTransfer::socket_closing(void* self, curl_socket_t socket) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  std::lock_guard lock(transfer.sockets_lock_);
  std::erase(transfer.sockets_, socket);
  return ::close(socket);
}

void CurlTransfer::shut_down_sockets() {
  std::lock_guard lock(sockets_lock_);
  for (const curl_socket_t socket : sockets_) ::shutdown(socket, SHUT_RDWR);
}

std::optional<std::string> CurlTransfer::perform(std::stop_token stop) {
  CURL* easy = easy_.get();
  CURLM* multi = multi_.get();
  curl_multi_add_handle(multi, easy);
  const std::stop_callback wake(stop, [this, multi] {
    shut_down_sockets();
    curl_multi_wakeup(multi);
  });
  std::optional<std::string> cause = "cut short: the output is closing";
  for (int running = 1; running > 0 && !stop.stop_requested();) {
    if (const CURLMcode failed = curl_multi_perform(multi, &running); failed != CURLM_OK) {
      cause = curl_multi_strerror(failed);
      break;
    }
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE || message->easy_handle != easy) continue;
    const CURLcode result = message->data.result;
    if (result == CURLE_OK) {
      cause.reset();
    } else {
      cause = error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result));
    }
  }
  curl_multi_remove_handle(multi, easy);
  return cause;
}

void CurlList::append(const std::string& item) {
  curl_slist* grown = curl_slist_append(head_, item.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  head_ = grown;
}

}  // namespace larch::logs
