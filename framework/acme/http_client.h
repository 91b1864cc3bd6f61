#pragma once
// HTTPS to the certificate authority, over libcurl. The server's
// certificate is always verified, against the given authorities or the
// system's; only https is spoken, redirects are not followed, bodies are
// bounded, and a transfer ends early once a stop is requested. One client
// is used by one thread at a time; it keeps its connection between requests.

#include <chrono>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

namespace larch::acme {

struct HttpAnswer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> fields;  // lower-case names; a repeated field keeps its last value

  std::string_view field(const std::string& lower_case_name) const;
};

struct HttpClientOptions {
  std::string ca_file = {};  // PEM; empty: the system's authorities
  std::chrono::seconds timeout{30};
  std::stop_token stop = {};
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Each throws AcmeError when no answer came.
  HttpAnswer get(const std::string& url);
  HttpAnswer head(const std::string& url);
  // With "Content-Type: application/jose+json".
  HttpAnswer post(const std::string& url, std::string_view jose_body);

 private:
  enum class Method { get, head, post };
  HttpAnswer perform(Method method, const std::string& url, std::string_view body);

  HttpClientOptions options_;
  void* curl_;  // CURL*
};

}  // namespace larch::acme
