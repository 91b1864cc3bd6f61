#!/usr/bin/env bash
# Installs headless Chromium for the browser test, only when it is missing.
set -euo pipefail
command -v chromium >/dev/null 2>&1 && exit 0
exec "$(dirname "$0")/install-deps.sh" chromium
