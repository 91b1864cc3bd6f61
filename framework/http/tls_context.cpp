#include "framework/http/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "framework/core/error_reason.h"

namespace larch::http {
namespace {

// OpenSSL's reason alone ("no start line"), without its library's name.
std::string reason(const asio::error_code& error) {
  if (error.category() == asio::error::get_ssl_category()) {
    if (const char* text = ERR_reason_error_string(static_cast<unsigned long>(error.value()))) {
      return text;
    }
  }
  return error.message();
}

// OpenSSL's own texts for a file it cannot open are vague; the system's are not.
std::optional<std::string> open_error(const std::string& file) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(std::fopen(file.c_str(), "rb"),
                                                               &std::fclose);
  if (opened) return std::nullopt;
  return "open " + file + ": " + core::system_reason(errno);
}

bool key_mismatch(const asio::error_code& error) {
  const auto code = static_cast<unsigned long>(error.value());
  return error.category() == asio::error::get_ssl_category() && ERR_GET_LIB(code) == ERR_LIB_X509 &&
         ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH;
}

int accept_any(int, X509_STORE_CTX*) { return 1; }

asio::ssl::context server_context() {
  asio::ssl::context context(asio::ssl::context::tls_server);
  SSL_CTX* native = context.native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_options(
      native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // An idle connection gives its record buffers back.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  return context;
}

int notes_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void note_refusal(SSL* ssl, std::string reason) {
  if (auto* notes = static_cast<HandshakeNotes*>(SSL_get_ex_data(ssl, notes_index()))) {
    notes->refusal = std::move(reason);
  }
}

std::string_view server_name(SSL* ssl) {
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

// OpenSSL calls this even when the client sent no name.
int check_server_name(SSL* ssl, int* alert, void* chooser) {
  if (auto refusal = static_cast<CertificateChooser*>(chooser)->refusal(server_name(ssl))) {
    note_refusal(ssl, std::move(*refusal));
    *alert = SSL_AD_UNRECOGNIZED_NAME;
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  }
  return SSL_TLSEXT_ERR_OK;
}

int select_protocol(SSL*, const unsigned char** out, unsigned char* out_size,
                    const unsigned char* offered, unsigned int offered_size, void* chooser) {
  const std::string_view wanted = static_cast<CertificateChooser*>(chooser)->extra_protocol();
  // The offer is a list of names, each after its length byte.
  for (unsigned int at = 0; !wanted.empty() && at < offered_size;) {
    const unsigned int size = offered[at];
    if (at + 1 + size > offered_size) break;
    const std::string_view name(reinterpret_cast<const char*>(offered + at + 1), size);
    if (name == wanted) {
      *out = offered + at + 1;
      *out_size = static_cast<unsigned char>(size);
      return SSL_TLSEXT_ERR_OK;
    }
    at += 1 + size;
  }
  return SSL_TLSEXT_ERR_NOACK;
}

// Runs once the name and the protocol are known; -1 pauses the handshake
// (SSL_ERROR_WANT_X509_LOOKUP) until the connection asks again.
int choose_certificate(SSL* ssl, void* chooser) {
  const unsigned char* protocol = nullptr;
  unsigned int protocol_size = 0;
  SSL_get0_alpn_selected(ssl, &protocol, &protocol_size);
  const CertificateChooser::Choice choice = static_cast<CertificateChooser*>(chooser)->choose(
      ssl, server_name(ssl),
      std::string_view(reinterpret_cast<const char*>(protocol), protocol_size));
  switch (choice.outcome) {
    case CertificateChooser::Outcome::chosen:
      return 1;
    case CertificateChooser::Outcome::pending:
      return -1;
    case CertificateChooser::Outcome::refused:
      break;
  }
  note_refusal(ssl, choice.refusal);
  return 0;
}

std::optional<std::string> ask_for_client_certificates(asio::ssl::context& context,
                                                       const TlsConfig& config) {
  SSL_CTX* native = context.native_handle();
  if (!config.trusted_ca_file.empty()) {
    if (auto error = open_error(config.trusted_ca_file)) return error;
    asio::error_code error;
    context.load_verify_file(config.trusted_ca_file, error);
    if (error) {
      return "tls: cannot load certificate authorities " + config.trusted_ca_file + ": " +
             reason(error);
    }
    // The authorities are named to clients, so that they can choose a certificate.
    if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(config.trusted_ca_file.c_str())) {
      SSL_CTX_set_client_CA_list(native, names);
    }
  }
  const bool verify = config.client_auth == ClientAuth::verify_if_given ||
                      config.client_auth == ClientAuth::require_and_verify;
  const bool require = config.client_auth == ClientAuth::require_any ||
                       config.client_auth == ClientAuth::require_and_verify;
  SSL_CTX_set_verify(native, SSL_VERIFY_PEER | (require ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
                     verify ? nullptr : &accept_any);
  // Sessions that remember a client's certificate are resumed only here.
  static constexpr unsigned char session_context[] = "larch";
  SSL_CTX_set_session_id_context(native, session_context, sizeof session_context - 1);
  return std::nullopt;
}

}  // namespace

std::optional<ClientAuth> client_auth_policy(std::int64_t number) {
  if (number < 0 || number > 4) return std::nullopt;
  return static_cast<ClientAuth>(number);
}

TlsContextResult make_tls_context(const TlsConfig& config) {
  TlsContextResult result;
  if (auto error = open_error(config.certificate_file)) {
    result.error = std::move(*error);
    return result;
  }
  if (auto error = open_error(config.key_file)) {
    result.error = std::move(*error);
    return result;
  }
  asio::ssl::context context = server_context();
  SSL_CTX* native = context.native_handle();
  asio::error_code error;
  context.use_certificate_chain_file(config.certificate_file, error);
  if (error) {
    result.error = "tls: cannot load certificate " + config.certificate_file + ": " + reason(error);
    return result;
  }
  context.use_private_key_file(config.key_file, asio::ssl::context::pem, error);
  if (error && !key_mismatch(error)) {
    result.error = "tls: cannot load key " + config.key_file + ": " + reason(error);
    return result;
  }
  if (error || SSL_CTX_check_private_key(native) != 1) {
    ERR_clear_error();
    result.error = "tls: private key does not match public key";
    return result;
  }
  if (config.client_auth != ClientAuth::none) {
    if (auto failure = ask_for_client_certificates(context, config)) {
      result.error = std::move(*failure);
      return result;
    }
  }
  result.context.emplace(std::move(context));
  return result;
}

TlsContext make_tls_context(std::shared_ptr<CertificateChooser> chooser) {
  asio::ssl::context context = server_context();
  SSL_CTX* native = context.native_handle();
  SSL_CTX_set_tlsext_servername_callback(native, &check_server_name);
  SSL_CTX_set_tlsext_servername_arg(native, chooser.get());
  SSL_CTX_set_alpn_select_cb(native, &select_protocol, chooser.get());
  SSL_CTX_set_cert_cb(native, &choose_certificate, chooser.get());
  return TlsContext(std::move(context), std::move(chooser));
}

void attach_handshake_notes(SSL* ssl, HandshakeNotes* notes) {
  SSL_set_ex_data(ssl, notes_index(), notes);
}

}  // namespace larch::http
