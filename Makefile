# Brantwell: `make run` and `make test` set up what is missing, build and run.

PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev \
            g++-mingw-w64-i686 wine wine32:i386 xvfb xauth \
            libasound2-dev pulseaudio pulseaudio-utils libasound2-plugins libasound2-plugins:i386 \
            valgrind pkgconf libstb-dev alsa-utils heroes-sound-tracks bomberclone-data xdotool imagemagick x11-utils \
            libgtk-3-dev adwaita-icon-theme libatspi2.0-dev at-spi2-core dbus-daemon openbox
MODULE_GIVEN := $(MODULE)
MODULE ?= /usr/share/games/heroes/mod/menu.xm
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

LINUX := build/linux
WINDOWS := build/windows
SANITIZE := build/sanitize
TSAN := build/tsan

.PHONY: run run-windows test bench deps linux windows sanitize tsan clean program

# The program itself: natively on the display when there is one; without a
# display the same song natively until Enter. MODULE=... plays another module.
run: linux
ifdef MODULE_GIVEN
	@$(LINUX)/brantwell-info $(MODULE)
	@$(LINUX)/brantwell-play $(MODULE)
else
	@tools/scripts/run-program $(LINUX)
endif

# The Windows program under Wine on the display (without one, as `make run`).
run-windows: linux windows
	@tools/scripts/run-program $(LINUX) $(WINDOWS)

# Every build first: the native build's checks compare it with the Windows one.
test: linux windows sanitize tsan
	cd $(LINUX) && ctest --output-on-failure -j $(JOBS)
	cd $(WINDOWS) && ctest --output-on-failure
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN) && ctest --output-on-failure -R player_threads

bench: linux
	@tools/scripts/ensure-packages libbenchmark-dev libxmp-dev
	cmake -S . -B $(LINUX)
	cmake --build $(LINUX) -j $(JOBS)
	$(LINUX)/mix_voices_bench
	@if [ -x $(LINUX)/render_bench ]; then $(LINUX)/render_bench; else echo "render_bench needs libxmp-dev"; fi
	bench/music_start.sh $(LINUX)/brantwell-play
	tools/scripts/play-cpu $(LINUX)/brantwell-play $(LINUX)/resources/brantwell.xm 60

deps:
	@tools/scripts/ensure-packages $(PACKAGES)

linux: deps
	cmake -S . -B $(LINUX) -G Ninja -DBRANTWELL_WINDOWS_BUILD=$(abspath $(WINDOWS))
	cmake --build $(LINUX) -j $(JOBS)

windows: deps linux
	cmake -S . -B $(WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBRANTWELL_HOST_BUILD=$(abspath $(LINUX))
	cmake --build $(WINDOWS) -j $(JOBS)

sanitize: deps
	CXX=clang++ cmake -S . -B $(SANITIZE) -G Ninja -DBRANTWELL_SANITIZE=ON -DBRANTWELL_FUZZ=ON \
	  -DBRANTWELL_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(SANITIZE) -j $(JOBS)

tsan: deps
	CXX=clang++ cmake -S . -B $(TSAN) -G Ninja -DBRANTWELL_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target brantwell_tests

# A program of one's own, natively and for Windows: make program SONG=my.xm
# PICTURE=me.png ICON=me.png TEXT=about.txt NAME=Nightfall OUT=dist/. Each
# input is optional (ours for the missing ones); only the command line's count.
given = $(if $(filter command line,$(origin $(1))),$($(1)))
program: deps
	@tools/scripts/make-program "$(call given,SONG)" "$(call given,PICTURE)" "$(call given,ICON)" \
	  "$(call given,TEXT)" "$(call given,NAME)" "$(call given,OUT)" $(JOBS)

clean:
	rm -rf build
