# make run   builds and starts the program (the command-line demo when there is no display)
# make test  installs what is missing, builds and runs every test
# make package  the Debian package
PRESET ?= default
BUILD_DIR = build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test package nogui asan bench fuzz soak crash clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET); fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

test: build
	ctest --preset $(PRESET)

# The Debian package (build/default/pelmar_VERSION_ARCH.deb): apt install ./build/default/pelmar_*.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

nogui:
	$(MAKE) build PRESET=nogui

asan:
	$(MAKE) test PRESET=asan

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# Fault soak of the imports against the simulators (not part of test): SOAK_RUNS per kind,
# SOAK_SECONDS in all; see scripts/soak.sh.
soak: build
	@bash scripts/soak.sh $(BUILD_DIR)

# Kills of the importing process (SIGKILL) at moments spread over a transfer, KILLS per device
# kind (40): the archive must be as before plus only complete files, and the next import completes it.
crash: build
	@PELMAR_KILLS=$(or $(KILLS),40) $(BUILD_DIR)/tests/test_devices_reliability \
		--gtest_filter='*KilledMidTransfer*:*KilledAtEveryFileSystemStep*' | grep -E '^kills|OK|FAILED|PASSED'

fuzz:
	@PELMAR_FUZZ=1 bash scripts/install-deps.sh
	@bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
