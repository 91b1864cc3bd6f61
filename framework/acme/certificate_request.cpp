#include "framework/acme/certificate_request.h"

#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "framework/acme/openssl_handles.h"
#include "framework/acme/subject_alt_name.h"

namespace larch::acme {
namespace {

void free_extensions(STACK_OF(X509_EXTENSION) * list) {
  sk_X509_EXTENSION_pop_free(list, X509_EXTENSION_free);
}

}  // namespace

std::string certificate_request(EVP_PKEY* key, std::string_view name) {
  using Request = std::unique_ptr<X509_REQ, OpenSslFree<X509_REQ_free>>;
  using Extensions = std::unique_ptr<STACK_OF(X509_EXTENSION), OpenSslFree<&free_extensions>>;
  const Request request(X509_REQ_new());
  const Extensions extensions(sk_X509_EXTENSION_new_null());
  if (!request || !extensions) throw std::runtime_error("acme: cannot make a signing request");
  X509_REQ_set_version(request.get(), 0);
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(request.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.data()),
                             static_cast<int>(name.size()), -1, 0);
  X509_REQ_set_pubkey(request.get(), key);
  sk_X509_EXTENSION_push(extensions.get(), dns_subject_alt_name(name).release());
  if (X509_REQ_add_extensions(request.get(), extensions.get()) != 1 ||
      X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0) {
    throw std::runtime_error("acme: cannot make a signing request");
  }
  const int size = i2d_X509_REQ(request.get(), nullptr);
  std::string der(static_cast<std::size_t>(size), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509_REQ(request.get(), &out);
  return der;
}

}  // namespace larch::acme
