#pragma once
// The subjectAltName extension that names one host, built from the name's
// bytes as they are: no configuration-text parsing that a comma in a name
// could turn into further entries.

#include <openssl/x509.h>

#include <memory>
#include <string_view>

#include "framework/acme/openssl_handles.h"

namespace larch::acme {

using Extension = std::unique_ptr<X509_EXTENSION, OpenSslFree<X509_EXTENSION_free>>;

Extension dns_subject_alt_name(std::string_view name);

}  // namespace larch::acme
