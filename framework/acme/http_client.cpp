#include "framework/acme/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include "framework/acme/acme_error.h"
#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"
#include "framework/settings/settings.h"

namespace larch::acme {
namespace {

// Certificate chains and ACME objects are a few kilobytes.
constexpr std::size_t max_body_bytes = 1 << 20;

struct Transfer {
  HttpAnswer answer;
  const std::stop_token* stop = nullptr;
  bool too_large = false;
};

std::size_t take_body(char* data, std::size_t, std::size_t size, void* transfer_pointer) {
  auto& transfer = *static_cast<Transfer*>(transfer_pointer);
  if (transfer.answer.body.size() + size > max_body_bytes) {
    transfer.too_large = true;
    return 0;
  }
  transfer.answer.body.append(data, size);
  return size;
}

std::size_t take_field(char* data, std::size_t, std::size_t size, void* transfer_pointer) {
  auto& fields = static_cast<Transfer*>(transfer_pointer)->answer.fields;
  std::string_view line(data, size);
  // A status line begins the fields of another answer (after 100 Continue).
  if (line.starts_with("HTTP/")) fields.clear();
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size;
  std::string_view value = line.substr(colon + 1);
  while (value.ends_with('\n') || value.ends_with('\r')) value.remove_suffix(1);
  fields[core::ascii::to_lower(line.substr(0, colon))] = std::string(core::trim_blanks(value));
  return size;
}

int check_stop(void* transfer_pointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(transfer_pointer)->stop->stop_requested() ? 1 : 0;
}

const char* method_name(int method) {
  static constexpr const char* names[] = {"GET", "HEAD", "POST"};
  return names[method];
}

}  // namespace

std::string_view HttpAnswer::field(const std::string& lower_case_name) const {
  const auto found = fields.find(lower_case_name);
  return found == fields.end() ? std::string_view() : std::string_view(found->second);
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
  if (curl_ == nullptr) throw AcmeError("acme: cannot start an HTTPS client");
}

HttpClient::~HttpClient() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpAnswer HttpClient::get(const std::string& url) { return perform(Method::get, url, {}); }

HttpAnswer HttpClient::head(const std::string& url) { return perform(Method::head, url, {}); }

HttpAnswer HttpClient::post(const std::string& url, std::string_view jose_body) {
  return perform(Method::post, url, jose_body);
}

HttpAnswer HttpClient::perform(Method method, const std::string& url, std::string_view body) {
  CURL* curl = static_cast<CURL*>(curl_);
  // Resetting keeps the open connection and the caches.
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.stop = &options_.stop;
  static const std::string user_agent =
      std::string(settings::framework_name) + "/" + std::string(settings::framework_version);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options_.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &take_field);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &check_stop);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_slist* fields = nullptr;
  if (method == Method::head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (method == Method::post) {
    fields = curl_slist_append(fields, "Content-Type: application/jose+json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  const CURLcode result = curl_easy_perform(curl);
  curl_slist_free_all(fields);
  const std::string request =
      std::string("acme: ") + method_name(static_cast<int>(method)) + " " + url + ": ";
  if (transfer.too_large) throw AcmeError(request + "answer larger than 1 MiB");
  if (result != CURLE_OK) throw AcmeError(request + curl_easy_strerror(result));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
  return std::move(transfer.answer);
}

}  // namespace larch::acme
