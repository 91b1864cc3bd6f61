#pragma once
// Automatic certificates as the settings ask for them: with `AutoTLS` on,
// the HTTPS listener takes each handshake's certificate from a certificate
// manager for the host names of `Domains`, cached in `TLSCacheDir`, from
// the certificate authority that the environment names (LARCH_ACME_DIRECTORY,
// LARCH_ACME_CA_FILE). tls-alpn-01 is answered on the HTTPS listener, and,
// when the HTTP listener runs too, http-01 on that one.

#include "framework/acme/certificate_manager.h"
#include "framework/settings/settings.h"

namespace larch::server {

// Whether automatic certificates serve an HTTPS listener.
bool automatic_certificates_on(const settings::ListenSettings& listen);

acme::ManagerOptions certificate_options(const settings::ListenSettings& listen);

}  // namespace larch::server
