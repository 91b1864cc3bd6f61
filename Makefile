# Set-up and everyday commands. `make run` and `make test` work on a fresh
# machine: they install what is missing first.
JOBS ?= $(shell nproc)
SOAK_SECONDS ?= 120

.PHONY: run test docs deps configure build build-asan build-fuzz unit asan fuzz bench soak \
        fuzz-long fuzz-coverage clean

run: build
	./build/larch-site

test: CMAKE_FLAGS += -DLARCH_WERROR=ON
test: build build-asan build-fuzz
	cd build && ctest --output-on-failure -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS)
	scripts/run-fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),20)

# Writes the settings' tables of docs/configuration.md from the settings.
docs: configure
	cmake --build build -j$(JOBS) --target config_reference
	./build/config_reference docs/configuration.md

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLARCH_SANITIZE=ON -DLARCH_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

build-fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARCH_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-fuzz -j$(JOBS)

bench: deps
	bench/run.sh

# The program under mixed traffic for SOAK_SECONDS, optimised and with the
# sanitizers, then the connection checks at full size.
soak: build build-asan
	status=0; \
	scripts/soak.sh build $(SOAK_SECONDS) || status=1; \
	scripts/soak.sh build-asan $(SOAK_SECONDS) || status=1; \
	scripts/connection-checks.sh build full || status=1; \
	exit $$status

# Every fuzz target for FUZZ_SECONDS (600 unless set), its corpus merged back.
fuzz-long: build-fuzz
	scripts/fuzz-long.sh build-fuzz $(or $(FUZZ_SECONDS),600)

fuzz-coverage: deps
	scripts/fuzz-coverage.sh $(JOBS)

clean:
	rm -rf build build-asan build-fuzz build-bench build-coverage
