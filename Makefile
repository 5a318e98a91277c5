# Brantwell: each command installs what it needs that is missing, builds and runs.

# What building and running the native program needs: the compiler, CMake,
# Ninja, ALSA, GTK 3, windres with mingw-w64's headers for the resources,
# stb for the makers that read the program's pictures, and the fonts and
# icons the window shows (Wine's Tahoma gives it the geometry it has under Wine).
RUN_PACKAGES := cmake ninja-build g++ pkgconf libasound2-dev libgtk-3-dev libstb-dev adwaita-icon-theme \
                fonts-dejavu-core fonts-wine binutils-mingw-w64-i686 mingw-w64-common
# The Windows program, and Wine with its own fonts to run it, its sound through
# ALSA (to a PulseAudio server through the 32-bit plugin).
WINDOWS_PACKAGES := g++-mingw-w64-i686 wine wine32:i386 fonts-wine libasound2-plugins:i386
# The benchmarks' libraries and peer, the sound server they play to and the
# modules they play.
BENCH_PACKAGES := libbenchmark-dev libxmp-dev libopenmpt-dev valgrind pulseaudio pulseaudio-utils libasound2-plugins \
                  heroes-sound-tracks bomberclone-data
# Every test: both builds, the sanitizers (clang), GoogleTest, valgrind, the
# modules by others, a sound server, virtual displays and what looks at them,
# SDL2 for the example that plays through it, and what makes and checks the
# Debian package and the zip, and reads the manual pages.
TEST_PACKAGES := $(RUN_PACKAGES) $(WINDOWS_PACKAGES) clang libclang-rt-14-dev libgtest-dev googletest \
                 libbenchmark-dev xvfb xauth pulseaudio pulseaudio-utils libasound2-plugins libasound2-plugins:i386 \
                 valgrind alsa-utils heroes-sound-tracks bomberclone-data imagemagick python3-xlib \
                 libatspi2.0-dev at-spi2-core dbus-daemon openbox libsdl2-dev \
                 dpkg-dev lintian zip unzip man-db groff-base x11-utils
# The Debian package and the Windows zip: both builds, dpkg-shlibdeps for
# the package's dependencies, lintian to check it, zip.
PACKAGE_PACKAGES := $(RUN_PACKAGES) g++-mingw-w64-i686 dpkg-dev lintian zip

# The WebAssembly build: Debian's Emscripten and the acorn its JavaScript
# tools need (found through NODE_PATH when another Node.js is first on the
# path), Node.js to run its tests, and headless Chromium with its driver and
# Python's Selenium for the page's tests.
WEB_PACKAGES := emscripten node-acorn nodejs
BROWSER_PACKAGES := chromium chromium-driver python3-selenium
TEST_PACKAGES += $(WEB_PACKAGES) $(BROWSER_PACKAGES)

# MODULE=... (`make run`) reaches run-program in the environment as given,
# unexpanded, so that any path arrives whole.
override MODULE := $(value MODULE)
export MODULE
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# More arguments for CMake when it sets up a build folder.
CMAKE_ARGS ?=

LINUX := build/linux
WINDOWS := build/windows
SANITIZE := build/sanitize
TSAN := build/tsan
WASM := build/web
WEB_PORT ?= 8000
ENSURE := tools/scripts/ensure-packages
# CMake's configure step, run only when the folder lacks it (or holds another
# value of a setting named).
CONFIGURE := tools/scripts/configure-build
# What the programs are made of; a build folder set up for them has no tests.
RUN_TARGETS := Brantwell brantwell-play brantwell-info

# What `make install` installs: the library, the tools and their manual pages.
INSTALL_TARGETS := brantwell brantwell-render brantwell-play brantwell-info manuals
PREFIX ?= /usr/local
# Where `make package` puts the Debian package and the Windows zip.
PACKAGE_OUT ?= dist

.PHONY: run run-windows test bench deps linux windows sanitize tsan run-linux run-windows-build clean program \
        install package web web-serve bench-web

# The program itself: natively on the display when there is one; without a
# display the same song natively until Enter. MODULE=... plays another module.
run: run-linux
	@tools/scripts/run-program $(LINUX)

# The Windows program under Wine on the display (without one, as `make run`).
run-windows: run-linux run-windows-build
	@tools/scripts/run-program $(LINUX) $(WINDOWS)

run-linux:
	@$(ENSURE) $(RUN_PACKAGES)
	@$(CONFIGURE) $(LINUX) -- -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS) --target $(RUN_TARGETS)

run-windows-build: run-linux
	@$(ENSURE) $(WINDOWS_PACKAGES)
	@$(CONFIGURE) $(WINDOWS) BRANTWELL_HOST_BUILD=$(abspath $(LINUX)) \
	  -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(WINDOWS) -j $(JOBS) --target Brantwell

# The library (libbrantwell.a, the headers, the CMake package, brantwell.pc),
# the tools and their manual pages, built natively and installed under
# PREFIX: make install PREFIX=/opt/brantwell (DESTDIR=... stages them).
install:
	@$(ENSURE) $(RUN_PACKAGES)
	@$(CONFIGURE) $(LINUX) -- -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS) --target $(INSTALL_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install $(LINUX) --prefix "$(PREFIX)"

# The Debian package (the tools, the library static and shared, the headers,
# the CMake package, the pkg-config file, the manual pages) and the Windows
# zip (Brantwell.exe, the tools, the headers and the library for mingw-w64),
# in PACKAGE_OUT; lintian then checks the package.
package:
	@$(ENSURE) $(PACKAGE_PACKAGES)
	@$(CONFIGURE) $(LINUX) -- -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS) --target $(INSTALL_TARGETS) brantwell_shared
	@$(CONFIGURE) $(WINDOWS) BRANTWELL_HOST_BUILD=$(abspath $(LINUX)) \
	  -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(WINDOWS) -j $(JOBS) --target Brantwell brantwell brantwell-render brantwell-play brantwell-info
	@tools/scripts/make-package $(LINUX) $(WINDOWS) "$(PACKAGE_OUT)" > $(LINUX)/package-files.txt
	@cat $(LINUX)/package-files.txt
	@grep '\.deb$$' $(LINUX)/package-files.txt | while IFS= read -r deb; do lintian --fail-on error "$$deb" || exit 1; done

# Every build first: the native build's checks compare it with the Windows
# one and with the WebAssembly one.
test: linux windows sanitize tsan web
	cd $(LINUX) && ctest --output-on-failure -j $(JOBS)
	cd $(WINDOWS) && ctest --output-on-failure
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN) && ctest --output-on-failure -R player_threads

bench:
	@$(ENSURE) $(RUN_PACKAGES) $(BENCH_PACKAGES)
	@$(CONFIGURE) $(LINUX) BRANTWELL_BENCH=ON -- -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS)
	$(LINUX)/mix_voices_bench
	$(LINUX)/render_bench
	$(LINUX)/engine_bench
	bench/mix_instructions.sh $(LINUX)/render_bench
	bench/music_start.sh $(LINUX)/brantwell-play
	tools/scripts/play-cpu $(LINUX)/brantwell-play $(LINUX)/resources/brantwell.xm 60

deps:
	@$(ENSURE) $(TEST_PACKAGES)

linux: deps
	@$(CONFIGURE) $(LINUX) BRANTWELL_TESTS=ON BRANTWELL_WINDOWS_BUILD=$(abspath $(WINDOWS)) \
	  BRANTWELL_WEB_BUILD=$(abspath $(WASM)) -- $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS)

windows: deps linux
	@$(CONFIGURE) $(WINDOWS) BRANTWELL_TESTS=ON BRANTWELL_HOST_BUILD=$(abspath $(LINUX)) \
	  -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_ARGS)
	cmake --build $(WINDOWS) -j $(JOBS)

# The player in WebAssembly and the page that plays any module: build/web/page.
web:
	@$(ENSURE) $(WEB_PACKAGES)
	@$(CONFIGURE) $(WASM) -- -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten-wasm32.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WASM) -j $(JOBS)

# The page on http://127.0.0.1:8000/ (WEB_PORT=... for another port), from
# this machine's own folder, until Ctrl+C.
web-serve: web
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WASM)/page

# The web build's render speed beside the native one, in Node.js and in
# headless Chromium, and its sizes.
bench-web: web
	@$(ENSURE) $(RUN_PACKAGES) $(BROWSER_PACKAGES) heroes-sound-tracks bomberclone-data
	@$(CONFIGURE) $(LINUX) -- -DBRANTWELL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(LINUX) -j $(JOBS) --target render_speed write_bench_module brantwell_program_inputs
	$(LINUX)/write_bench_module $(LINUX)/bench_32_channels.xm
	/usr/bin/python3 bench/web_bench.py --native $(LINUX)/render_speed --page $(WASM)/page \
	  --maker tools/scripts/make-web-program --song $(LINUX)/program/brantwell.xm --banner $(LINUX)/program/banner.bmp \
	  $(LINUX)/bench_32_channels.xm $$(find /usr/share/games -iname '*.xm' | sort)

sanitize: deps
	@CXX=clang++ $(CONFIGURE) $(SANITIZE) BRANTWELL_SANITIZE=ON BRANTWELL_FUZZ=ON BRANTWELL_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  -- $(CMAKE_ARGS)
	cmake --build $(SANITIZE) -j $(JOBS)

tsan: deps
	@CXX=clang++ $(CONFIGURE) $(TSAN) BRANTWELL_TSAN=ON -- $(CMAKE_ARGS)
	cmake --build $(TSAN) -j $(JOBS) --target brantwell_tests

# A program of one's own, natively and for Windows: make program SONG=my.xm
# PICTURE=me.png ICON=me.png TEXT=about.txt NAME=Nightfall OUT=dist/. Each
# input is optional (ours for the missing ones); only the command line's count.
# It needs the native program's packages, the Windows compiler, and Wine's
# Tahoma, in which the information text's lines are measured.
PROGRAM_PACKAGES := $(RUN_PACKAGES) g++-mingw-w64-i686 fonts-wine
given = $(if $(filter command line,$(origin $(1))),$($(1)))
# WEB=1 writes NAME.html too, the program as one page, from the web build.
program:
	@$(ENSURE) $(PROGRAM_PACKAGES)
	$(if $(call given,WEB),@$(MAKE) --no-print-directory web JOBS=$(JOBS))
	@BRANTWELL_WEB_BUILD=$(if $(call given,WEB),$(abspath $(WASM))) tools/scripts/make-program "$(call given,SONG)" "$(call given,PICTURE)" "$(call given,ICON)" \
	  "$(call given,TEXT)" "$(call given,NAME)" "$(call given,OUT)" $(JOBS)

clean:
	rm -rf build
