# Lumaro build entry points. The test tree builds with AddressSanitizer and UBSan;
# benchmarks build in a separate release tree.
BUILD_DIR   ?= build/test
BENCH_DIR   ?= build/release
FUZZ_DIR    ?= build/fuzz
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
SUDO        := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PACKAGE_LIST ?= packages.txt
PACKAGES    := $(shell sed -e 's/\#.*//' $(PACKAGE_LIST))

.PHONY: all setup configure build test run bench fuzz clean

all: build

# Packages that bring a daemon (minidlna, a test peer; nginx, the streaming benchmark's
# yardstick) must never start it on the host
# network: while they install, a policy-rc.d that we put in place forbids service starts,
# and under systemd the peers' units are disabled afterwards. Tests start their own.
PEER_DAEMONS = minidlna nginx
NO_SERVICE_STARTS = if [ ! -e /usr/sbin/policy-rc.d ]; then \
	  printf '\043!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d && \
	  trap 'rm -f /usr/sbin/policy-rc.d' EXIT; fi;

setup:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "setup: installing" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) sh -c "$(NO_SERVICE_STARTS) env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y -qq --no-install-recommends $$missing"; \
	  if [ -d /run/systemd/system ]; then \
	    for unit in $(PEER_DAEMONS); do $(SUDO) systemctl disable --now $$unit >/dev/null 2>&1 || true; done; \
	  fi; \
	else \
	  echo "setup: all packages present"; \
	fi

# Configuring again is cheap and picks up folders that were added since.
configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARO_SANITIZE=ON -DLUMARO_SHARED_LIBS=ON -DLUMARO_TESTS=ON >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Serves a folder of media until Ctrl-C: the demo folder that lumaro-serve makes in
# build/run, or MEDIA=path. It serves on this machine only; LAN=1 announces it on the
# local network. Its library and settings live in build/run unless LUMARO_* say otherwise.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumaro-serve
	$(BUILD_DIR)/bin/lumaro-serve $(if $(MEDIA),--media "$(MEDIA)") $(if $(filter 1,$(LAN)),--lan)

# The streaming benchmark runs in a private network namespace, against nginx from its own list.
bench: setup
	$(MAKE) setup PACKAGE_LIST=packages-bench.txt
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARO_TESTS=OFF -DLUMARO_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; \
	  case $$b in */stream_bench) $(BENCH_DIR)/tests/support/lumaro_namespace_launcher $$b;; *) $$b;; esac; \
	done

# libFuzzer targets in a clang tree of their own, each run for FUZZ_SECONDS; the
# packages come from a second list so that setup and CI do not install them.
fuzz:
	$(MAKE) setup PACKAGE_LIST=packages-fuzz.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARO_TESTS=OFF -DLUMARO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_id3 fuzz_mp4 fuzz_playlist fuzz_http_message fuzz_asf \
	    fuzz_vorbis_ape fuzz_exif fuzz_soap_response fuzz_control_point fuzz_cds_arguments fuzz_soap_request \
	    fuzz_media_request fuzz_ssdp fuzz_gena_notify
	tests/fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build
