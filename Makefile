# Entry points for a fresh Debian 12 machine, run as root:
#   make demo   installs, builds, and separates the shipped sample
#   make test   installs, builds everything, and runs the whole test suite:
#               the format check, clang-tidy, native, again under
#               AddressSanitizer and UBSan, under ThreadSanitizer, and the
#               Windows build under Wine
#   make fuzz   runs every fuzz target for FUZZ_SECONDS each
#   make bench  runs the benchmarks
#   make install  installs tarnwick, its manual page and its bash completion
#               into PREFIX (default /usr/local); make uninstall removes them
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
WIN32_BUILD_DIR ?= build-win32
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: deps build install uninstall test test-format test-tidy test-native test-sanitized test-thread test-windows demo fuzz bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program with its plug-in folders in $(PREFIX)/lib/tarnwick,
# $(PREFIX)/bin/tarnwick, the manual page in $(PREFIX)/share/man/man1 and the
# completion in $(PREFIX)/share/bash-completion/completions; DESTDIR stages
# them elsewhere, for both install and uninstall.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

uninstall:
	cmake -DPREFIX=$(PREFIX) -P cmake/Uninstall.cmake

test: test-format test-tidy test-native test-sanitized test-thread test-windows

# Every C++ file as .clang-format writes it.
test-format: deps
	bash scripts/check-format.sh

# clang-tidy (.clang-tidy) over our own sources, from the native build's
# compile commands.
test-tidy: build
	JOBS=$(JOBS) bash scripts/check-tidy.sh $(BUILD_DIR)

test-native: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The native suite again with every memory and undefined-behaviour report
# fatal, leaks included. The managed runtime does not run under the
# sanitizers, so the bridge's tests run in the native suite only.
test-sanitized: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON \
	  -DTARNWICK_BUILD_MANAGED=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

# The real host's tests and the program's under ThreadSanitizer: the pages
# separated ahead of the plug-in on worker threads, every report fatal (the
# program's own runs end with status 66 on one).
test-thread: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE_THREAD=ON \
	  -DTARNWICK_BUILD_MANAGED=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target realhost_tests hostapp_tests tarnwick
	TSAN_OPTIONS=halt_on_error=1:exitcode=66:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --test-dir $(TSAN_BUILD_DIR) --output-on-failure -j $(JOBS) -L host

test-windows: deps
	@if [ -f scripts/test-windows.sh ]; then bash scripts/test-windows.sh $(WIN32_BUILD_DIR); \
	else echo "test-windows: no Windows build yet"; fi

demo: build
	bash scripts/demo.sh $(BUILD_DIR)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON \
	  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_MANAGED=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets
	bash scripts/fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Benchmarks are measured, never asserted: this prints their figures, then
# tarnwick's separations timed against Ghostscript's tiffsep side by side.
bench: build
	$(BUILD_DIR)/bench/separation_benchmark
	python3 bench/tarnwick-vs-ghostscript.py --build $(BUILD_DIR)
	python3 bench/vector-plates.py --build $(BUILD_DIR)
	python3 bench/hostile-pages.py --build $(BUILD_DIR)
	python3 bench/transparent-pages.py --build $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(WIN32_BUILD_DIR) $(FUZZ_BUILD_DIR)
