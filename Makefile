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

.PHONY: all setup configure build run test assets package repro fuzz soak bench clean web serve-web windows windows-package flakes screenshots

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

# The browser version in $(BUILD)/web: index.html, orvanel.js, orvanel.wasm,
# and the installable app's manifest, icons and service worker.
# emscripten's linker finds acorn among Debian's node modules.
WEB_CMAKE = $(BUILD)/web-cmake
web: configure
	@bash scripts/setup_web.sh
	@cmake --build $(BUILD) --target orvanel_embed orvanel_make_web_icons >/dev/null
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S web -B $(WEB_CMAKE) -G Ninja \
	  -Draylib_DIR=$(CURDIR)/.deps/raylib-web/lib/cmake/raylib \
	  -DGIF_LIBRARY=$(CURDIR)/.deps/giflib-web/lib/libgif.a \
	  -DGIF_INCLUDE_DIR=$(CURDIR)/.deps/giflib-web/include \
	  -DORVANEL_EMBED_TOOL=$(abspath $(BUILD))/orvanel_embed \
	  -DORVANEL_ICON_TOOL=$(abspath $(BUILD))/orvanel_make_web_icons \
	  -DORVANEL_WEB_OUTPUT=$(abspath $(BUILD))/web >$(BUILD)/web-configure.log 2>&1 \
	  || { cat $(BUILD)/web-configure.log; exit 1; }
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_CMAKE) -j $(JOBS)

# The Windows build, cross-built with mingw-w64 in $(BUILD)/windows-cmake
# (windows/CMakeLists.txt): $(BUILD)/windows/orvanel.exe, with its icon,
# version and manifest, and the Wine tests' own programs.
# scripts/setup_windows.sh first cross-builds SDL2, raylib and giflib once.
# The Linux build lends the tools that embed the assets and draw the icons.
WINDOWS_CMAKE = $(BUILD)/windows-cmake
windows: configure
	@bash scripts/setup_windows.sh
	@cmake --build $(BUILD) --target orvanel_embed orvanel_make_icons >/dev/null
	@cmake -S windows -B $(WINDOWS_CMAKE) -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DORVANEL_EMBED_TOOL=$(abspath $(BUILD))/orvanel_embed \
	  -DORVANEL_ICON_TOOL=$(abspath $(BUILD))/orvanel_make_icons \
	  -DORVANEL_WINDOWS_OUTPUT=$(abspath $(BUILD))/windows >$(BUILD)/windows-configure.log 2>&1 \
	  || { cat $(BUILD)/windows-configure.log; exit 1; }
	@cmake --build $(WINDOWS_CMAKE) -j $(JOBS)

# The Windows release in $(BUILD)/windows: orvanel-VERSION-setup.exe (an
# NSIS installer for one player) and orvanel-VERSION-windows.zip.
windows-package: windows
	@cmake --build $(WINDOWS_CMAKE) --target orvanel_package

# Serves $(BUILD)/web on 127.0.0.1 and prints the address to open.
PORT ?= 8080
serve-web: web
	@python3 scripts/serve_web.py $(BUILD)/web --port $(PORT)

# Every test, including those that need a window (under their own Xvfb),
# those of the browser version (in headless Chromium) and those of the
# Windows build (under Wine; scripts/run_tests.sh builds it first).
test: build web
	@bash scripts/run_tests.sh $(BUILD)

# Regenerates every file under assets/ from our own generators.
assets: build
	@bash scripts/make_assets.sh $(BUILD)

# Retakes packaging/screenshots/ (the menu and play, also in the README)
# with the game's own F12, from the fixed-seed build.
screenshots: build
	@python3 scripts/take_screenshots.py $(BUILD)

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
bench: build web
	@bash scripts/bench.sh $(BUILD)

# The window and browser tests N times over (make flakes N=10, BUSY=1 to
# keep both cores busy meanwhile); prints each test that failed, and how often.
N ?= 10
BUSY ?= 0
flakes: build web
	@bash scripts/find_flakes.sh $(BUILD) $(N) $(BUSY)

clean:
	rm -rf $(BUILD)
