# Entry points for a fresh Debian 12 machine, run as root:
#   make demo   installs, builds, and separates the shipped sample
#   make test   installs, builds everything, and runs the whole test suite
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test demo clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
