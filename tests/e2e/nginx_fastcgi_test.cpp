// The program behind a real nginx with fastcgi_pass, over TCP with the usual
// fastcgi_params and over a Unix-domain socket with the README's parameters:
// the answers are those the program gives over HTTP.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/nginx_process.h"
#include "tests/e2e/site_process.h"
#include "tests/support/fastcgi_client.h"

namespace larch::e2e {
namespace {

using larch::testing::FcgiClient;

// The parameters that the README's configuration gives.
const char* const readme_params = R"(
      fastcgi_param REQUEST_METHOD  $request_method;
      fastcgi_param REQUEST_URI     $request_uri;
      fastcgi_param SERVER_PROTOCOL $server_protocol;
      fastcgi_param CONTENT_TYPE    $content_type;
      fastcgi_param CONTENT_LENGTH  $content_length;
      fastcgi_param REMOTE_ADDR     $remote_addr;
      fastcgi_param REMOTE_PORT     $remote_port;
)";

// The parameters of the usual fastcgi_params file.
const char* const fastcgi_params = R"(
fastcgi_param  QUERY_STRING       $query_string;
fastcgi_param  REQUEST_METHOD     $request_method;
fastcgi_param  CONTENT_TYPE       $content_type;
fastcgi_param  CONTENT_LENGTH     $content_length;
fastcgi_param  SCRIPT_NAME        $fastcgi_script_name;
fastcgi_param  REQUEST_URI        $request_uri;
fastcgi_param  DOCUMENT_URI       $document_uri;
fastcgi_param  SERVER_PROTOCOL    $server_protocol;
fastcgi_param  REQUEST_SCHEME     $scheme;
fastcgi_param  HTTPS              $https if_not_empty;
fastcgi_param  GATEWAY_INTERFACE  CGI/1.1;
fastcgi_param  REMOTE_ADDR        $remote_addr;
fastcgi_param  REMOTE_PORT        $remote_port;
fastcgi_param  SERVER_ADDR        $server_addr;
fastcgi_param  SERVER_PORT        $server_port;
fastcgi_param  SERVER_NAME        $server_name;
)";

class NginxFastcgiTest : public ::testing::Test {
 protected:
  NginxFastcgiTest() {
    for (Deployment* site : {&http_site_, &tcp_site_, &unix_site_}) {
      write_file(site->dir() / "static/css/site.css", "p { margin: 0; }\n");
    }
    write_file(http_site_.dir() / "conf/app.conf",
               "HTTPAddr = 127.0.0.1\nHTTPPort = " + std::to_string(http_port_) + "\n");
    write_file(tcp_site_.dir() / "conf/app.conf", "EnableFcgi = true\nHTTPAddr = 127.0.0.1\n"
                                                  "HTTPPort = " + std::to_string(fcgi_port_) + "\n");
    write_file(unix_site_.dir() / "conf/app.conf",
               "EnableFcgi = true\nHTTPPort = 0\nHTTPAddr = " + socket_path_ + "\n");
    write_file(nginx_.prefix() / "fastcgi_params", fastcgi_params);
  }

  std::string http_block() const {
    return "  upstream larch_tcp { server 127.0.0.1:" + std::to_string(fcgi_port_) +
           "; keepalive 4; }\n"
           "  upstream larch_unix { server unix:" + socket_path_ + "; keepalive 4; }\n"
           "  server {\n    listen 127.0.0.1:" + std::to_string(nginx_tcp_port_) + ";\n"
           "    location / {\n      include fastcgi_params;\n      fastcgi_pass larch_tcp;\n"
           "      fastcgi_keep_conn on;\n    }\n  }\n"
           "  server {\n    listen 127.0.0.1:" + std::to_string(nginx_unix_port_) + ";\n"
           "    location / {\n      fastcgi_pass larch_unix;\n      fastcgi_keep_conn on;\n" +
           readme_params + "    }\n  }\n";
  }

  int http_port_ = free_port();
  int fcgi_port_ = free_port();
  int nginx_tcp_port_ = free_port();
  int nginx_unix_port_ = free_port();
  Deployment http_site_{""};
  Deployment tcp_site_{""};
  Deployment unix_site_{""};
  std::string socket_path_ = (unix_site_.dir() / "larch.sock").string();
  Nginx nginx_{http_block()};
};

TEST_F(NginxFastcgiTest, PagesThroughNginxAreThoseOfTheHttpMode) {
  http_site_.start();
  tcp_site_.start();
  unix_site_.start();
  ASSERT_TRUE(Nginx::installed()) << "nginx is missing: install the Debian package nginx";
  ASSERT_TRUE(nginx_.start(nginx_tcp_port_)) << nginx_.error_log();
  ASSERT_TRUE(http_site_.wait_for_output("http server Running on"));
  // The FastCGI sites announce nothing: they serve once they take a connection.
  FcgiClient::tcp(fcgi_port_);
  FcgiClient::unix_socket(socket_path_);
  for (const int nginx_port : {nginx_tcp_port_, nginx_unix_port_}) {
    for (const char* path : {"/", "/fortnite", "/static/css/site.css", "/nothing"}) {
      SCOPED_TRACE(std::string(path) + " through nginx port " + std::to_string(nginx_port));
      // Twice: the second request goes over a kept upstream connection.
      for (int round = 0; round < 2; ++round) {
        const Answer direct(round_trip(http_port_, request("GET", path)));
        const Answer proxied(round_trip(nginx_port, request("GET", path)));
        EXPECT_EQ(proxied.status_line(), direct.status_line()) << nginx_.error_log();
        EXPECT_EQ(proxied.body, direct.body);
        for (const char* field : {"Content-Type", "Content-Length", "Last-Modified",
                                  "X-Content-Type-Options", "Accept-Ranges"}) {
          EXPECT_EQ(proxied.field(field), direct.field(field)) << field;
        }
      }
    }
  }
  EXPECT_FALSE(contains(nginx_.error_log(), "[error]")) << nginx_.error_log();
}

}  // namespace
}  // namespace larch::e2e
