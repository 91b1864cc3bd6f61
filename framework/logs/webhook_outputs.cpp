#include "framework/logs/webhook_outputs.h"

#include <nlohmann/json.hpp>

#include "framework/logs/host_port.h"
#include "framework/logs/output_config.h"

namespace larch::logs {
namespace {

using Json = nlohmann::ordered_json;

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};
using UrlPart = std::unique_ptr<char, TextFree>;

UrlPart url_part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return nullptr;
  return UrlPart(text);
}

void check_webhook_url(const std::string& output, const std::string& webhookurl) {
  if (webhookurl.empty()) throw ConfigError(output + ": webhookurl is empty");
  const std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, webhookurl.c_str(), 0) != CURLUE_OK) {
    throw ConfigError(output + ": webhookurl is not a URL");
  }
  const UrlPart scheme = url_part(url.get(), CURLUPART_SCHEME);
  const UrlPart host = url_part(url.get(), CURLUPART_HOST);
  const std::string_view scheme_text = scheme ? scheme.get() : "";
  if (scheme_text == "https" || (scheme_text == "http" && host && is_loopback_host(host.get()))) {
    return;
  }
  throw ConfigError(output + ": webhookurl must be https (plain http only to a loopback host)");
}

std::string json_text(const Json& body) {
  // A record may hold bytes that are not UTF-8; they must not stop the post.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

class WebhookPoster {
 public:
  WebhookPoster(std::string url, TransferOptions options)
      : url_(std::move(url)), transfer_(std::move(options)) {
    headers_.append("Content-Type: application/json");
    headers_.append("Expect:");  // no wait for "100 Continue" before larger bodies
  }

  std::optional<std::string> post(const std::string& body, std::stop_token stop) {
    CURL* curl = transfer_.prepare("http,https");
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (auto cause = transfer_.perform(std::move(stop))) return cause;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return std::nullopt;
    return "the web hook answered with status " + std::to_string(status);
  }

 private:
  std::string url_;
  CurlTransfer transfer_;
  CurlList headers_;
};

using Payload = std::function<Json(const QueuedRecord&)>;

std::unique_ptr<BackgroundOutput> make_webhook_output(std::string name, int level, std::string url,
                                                      Payload payload, TransferOptions options) {
  auto poster = std::make_shared<WebhookPoster>(std::move(url), std::move(options));
  return std::make_unique<BackgroundOutput>(
      std::move(name), level,
      [poster, payload = std::move(payload)](const QueuedRecord& record, std::stop_token stop) {
        return poster->post(json_text(payload(record)), std::move(stop));
      });
}

}  // namespace

SlackConfig SlackConfig::parse(std::string_view json) {
  SlackConfig config;
  const ConfigField fields[] = {{"webhookurl", &config.webhookurl},
                                {"level", &config.level},
                                {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  check_webhook_url("slack", config.webhookurl);
  return config;
}

JianliaoConfig JianliaoConfig::parse(std::string_view json) {
  JianliaoConfig config;
  const ConfigField fields[] = {
      {"webhookurl", &config.webhookurl}, {"authorname", &config.authorname},
      {"title", &config.title},           {"redirecturl", &config.redirecturl},
      {"imageurl", &config.imageurl},     {"level", &config.level},
      {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  check_webhook_url("jianliao", config.webhookurl);
  return config;
}

std::unique_ptr<BackgroundOutput> make_slack_output(SlackConfig config, TransferOptions options) {
  return make_webhook_output(
      "slack", config.level, std::move(config.webhookurl),
      [](const QueuedRecord& record) {
        return Json{{"text", record.line}};
      },
      std::move(options));
}

std::unique_ptr<BackgroundOutput> make_jianliao_output(JianliaoConfig config,
                                                       TransferOptions options) {
  const int level = config.level;
  std::string url = std::move(config.webhookurl);
  return make_webhook_output(
      "jianliao", level, std::move(url),
      [config = std::move(config)](const QueuedRecord& record) {
        return Json{{"authorName", config.authorname},
                    {"title", config.title},
                    {"text", record.line},
                    {"redirectUrl", config.redirecturl},
                    {"imageUrl", config.imageurl}};
      },
      std::move(options));
}

}  // namespace larch::logs
