#!/usr/bin/env bash
# Line and branch coverage of the parsers by the kept fuzz corpora: the fuzz
# targets built with clang's source-based coverage in build-coverage/, each
# run once over its corpus in fuzz/corpus/, the profiles merged, and
# llvm-cov's report printed for the parsers' sources; the annotated sources
# are written to build-coverage/coverage/index.html.
#
#   scripts/fuzz-coverage.sh [JOBS]
set -euo pipefail
jobs=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-coverage"
cd "$root"

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARCH_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j"$jobs"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
targets=()
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name%_fuzz}"
  [ -d "$corpus" ] || continue
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$target" -runs=0 "$corpus" >/dev/null 2>&1
  targets+=("$target")
done
objects=("${targets[0]}")
for target in "${targets[@]:1}"; do objects+=(-object "$target"); done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"

parsers=(
  framework/http/request_parser.cpp framework/http/chunked_decoder.cpp
  framework/http/request_target.cpp framework/context/multipart_parser.cpp
  framework/context/query.cpp framework/settings/config_parser.cpp
  framework/media/encoding_negotiation.cpp framework/acme/acme_messages.cpp
  framework/core/path_clean.cpp framework/core/formatter.cpp
  framework/templates/language/lexer.cpp framework/templates/language/parser.cpp
  framework/templates/escaping/transition.cpp framework/templates/escaping/escape_pass.cpp
  framework/templates/escaping/escape_html.cpp framework/templates/escaping/escape_js.cpp
  framework/templates/escaping/escape_url.cpp framework/templates/escaping/escape_css.cpp
  framework/sessions/session_id.cpp framework/sessions/session_data_codec.cpp
  framework/sessions/cookie_store.cpp framework/sessions/cookie_cipher.cpp
  framework/fastcgi/record_parser.cpp framework/fastcgi/name_value.cpp
  framework/fastcgi/request_params.cpp
)
present=()
for source in "${parsers[@]}"; do
  [ -f "$source" ] && present+=("$root/$source")
done
llvm-cov report -instr-profile "$profiles/merged.profdata" "${objects[@]}" "${present[@]}"
llvm-cov show -format=html -output-dir="$build/coverage" -instr-profile "$profiles/merged.profdata" \
  "${objects[@]}" "${present[@]}" >/dev/null
echo "annotated sources: $build/coverage/index.html"
