# The two commands of the README (make run, make test), and the longer runs
# that have their own targets. Every target runs the idempotent set-up first,
# so a fresh Debian 12 machine needs nothing done by hand.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# A raylib 6 install of your own (its prefix); set-up then builds none.
RAYLIB_DIR ?=
export RAYLIB_DIR
ifneq ($(RAYLIB_DIR),)
CMAKE_FLAGS += -DRAYLIB_DIR=$(RAYLIB_DIR)
endif

.PHONY: all setup configure build run test assets package repro fuzz soak bench clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Plays the game.
run: build
	$(BUILD)/orvanel

# Every test, including those that need a window (under their own Xvfb).
test: build
	@bash scripts/run_tests.sh $(BUILD)

# Regenerates every file under assets/ from our own generators.
assets: build
	@bash scripts/make_assets.sh $(BUILD)

# Builds the Debian package.
package: build
	@bash scripts/make_package.sh $(BUILD)

# Builds the package twice from two fresh clones of the current commit, in
# different folders and environments, and compares them byte for byte.
repro: setup
	@bash scripts/repro.sh

# Longer reliability and performance runs.
fuzz: setup
	@bash scripts/fuzz.sh
soak: setup
	@bash scripts/soak.sh
bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
