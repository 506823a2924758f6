# Lumaro build entry points. The test tree builds with AddressSanitizer and UBSan;
# `make run`, `make serve` and the benchmarks build in a separate release tree.
BUILD_DIR   ?= build/test
RELEASE_DIR ?= build/release
FUZZ_DIR    ?= build/fuzz
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
PACKAGE_LIST ?= packages.txt

.PHONY: all setup configure release-tree build test soak tsan run serve bench fuzz format clean

all: build

# Installs what the package list names and this machine lacks, in one apt-get call.
setup:
	tools/setup-packages $(PACKAGE_LIST)

# Configuring again is cheap and picks up folders that were added since.
configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARO_SANITIZE=ON -DLUMARO_SHARED_LIBS=ON -DLUMARO_TESTS=ON >/dev/null

# The release tree is configured once, with the benchmarks' options; after that its build
# runs CMake again by itself when a CMakeLists.txt changes or a folder gains one, so that
# `make run` and `make serve` start at once.
RELEASE_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DLUMARO_TESTS=OFF -DLUMARO_BENCH=ON
release-tree: setup
	test -f $(RELEASE_DIR)/build.ninja || cmake -S . -B $(RELEASE_DIR) -G Ninja $(RELEASE_OPTIONS) >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	status=0; (cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	tools/slowest-tests $(BUILD_DIR); exit $$status

# Runs the suites that start threads, processes or sockets SOAK_RUNS times over, at twice
# the parallelism of the machine, to find the next intermittent failure before CI does.
SOAK_RUNS ?= 10
soak: build
	cd $(BUILD_DIR) && ctest -L soak --output-on-failure -j $$(( 2 * $(JOBS) )) --repeat until-fail:$(SOAK_RUNS)

# Builds the interface, display, player and DVD suites with ThreadSanitizer (instead of the
# test tree's sanitizers) in a tree of their own, at the lowest priority, and runs them;
# every test there reads the suppressions of tests/tsan.supp. Not part of `make test`.
TSAN_DIR ?= build/tsan
TSAN_JOBS ?= 3
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
TSAN_PROGRAMS ?= lumaro_ui_tests lumaro_ui_drawing_tests lumaro_ui_effects_tests lumaro_ui_input_tests lumaro_ui_pages_tests \
    lumaro_ui_plugins_tests lumaro_ui_resources_tests lumaro_ui_skin_tests lumaro_ui_sound_tests \
    lumaro_ui_styles_tests lumaro_display_tests app_player_tests app_player_cd_tests app_player_disc_tests \
    app_player_dvd_tests app_player_engine_tests app_player_slideshow_tests platform_dshow_dvd_tests
tsan: setup
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARO_SANITIZE=OFF -DLUMARO_SHARED_LIBS=ON \
	    -DLUMARO_TESTS=ON -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" \
	    -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
	    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
	    -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	nice -n 19 cmake --build $(TSAN_DIR) -j $(TSAN_JOBS) --target $(TSAN_PROGRAMS)
	tools/program-suites $(TSAN_DIR) $(TSAN_JOBS) $(TSAN_PROGRAMS)

# Shows the interface over a library of media: the demo folder that lumaro-serve makes in
# build/run, or MEDIA=path. The library is served as `make serve` serves it while the
# program runs; closing the program or Ctrl-C ends the run. Without a display it serves
# the library only (`xvfb-run -a make run` shows the interface headless). The programs
# are the release tree's, optimised and without sanitizers, so the interface starts fast;
# the tests run the sanitizer build's.
run: release-tree
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target lumaro-serve
	$(RELEASE_DIR)/bin/lumaro-serve --ui $(SERVE_OPTIONS)

# Serves a folder of media until Ctrl-C, without the interface: the demo folder or
# MEDIA=path. It serves on this machine only; LAN=1 announces it on the local network
# (for `make run` too). The library and settings live in build/run unless LUMARO_* say
# otherwise.
serve: release-tree
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target lumaro-serve
	$(RELEASE_DIR)/bin/lumaro-serve $(SERVE_OPTIONS)

SERVE_OPTIONS = $(if $(MEDIA),--media "$(MEDIA)") $(if $(filter 1,$(LAN)),--lan)

# The streaming benchmark runs in a private network namespace, against nginx from its own list.
bench:
	tools/setup-packages packages.txt packages-bench.txt
	cmake -S . -B $(RELEASE_DIR) -G Ninja $(RELEASE_OPTIONS)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	for b in $(RELEASE_DIR)/bench/*_bench; do echo "== $$b"; \
	  case $$b in */stream_bench) $(RELEASE_DIR)/tests/support/lumaro_namespace_launcher $$b;; *) $$b;; esac; \
	done

# libFuzzer targets in a clang tree of their own, each run for FUZZ_SECONDS; the
# packages come from a second list so that setup and CI do not install them.
fuzz:
	tools/setup-packages packages.txt packages-fuzz.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARO_TESTS=OFF -DLUMARO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_id3 fuzz_mp4 fuzz_playlist fuzz_http_message fuzz_asf \
	    fuzz_vorbis_ape fuzz_exif fuzz_soap_response fuzz_control_point fuzz_cds_arguments fuzz_soap_request \
	    fuzz_media_request fuzz_ssdp fuzz_gena_notify fuzz_image_library fuzz_mpeg4_headers fuzz_pes_scanner fuzz_cddb \
	    fuzz_riff_parser fuzz_flv_tags fuzz_mpeg_audio_header fuzz_cd_toc fuzz_dvd_pack fuzz_dvd_ifo fuzz_x_file \
	    fuzz_subtitle_cues fuzz_web_service fuzz_input_map fuzz_skin_files
	tests/fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Formats every C++ file of the tree with the root .clang-format.
format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

clean:
	rm -rf build
