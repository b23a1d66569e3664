# The commands people type. Each one first installs whatever Debian packages are missing.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build run test test-linux sanitize tsan bench fuzz install clean soak windows \
	windows-test

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset default -DVELUNOR_WERROR=$(WERROR) > /dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	@scripts/run

# Every test of both systems: the Linux tests, then the Windows unit tests under Wine.
test: test-linux
	$(MAKE) windows-test

test-linux: build
	ctest --preset default -j $(JOBS)

# The Windows build, cross-compiled with mingw-w64 into build-windows. Its first configure makes
# SQLite from Debian's source package; the build tree keeps it.
windows: deps
	cmake --preset windows -DVELUNOR_WERROR=$(WERROR) > /dev/null
	cmake --build --preset windows -j $(JOBS)

# The Windows unit tests under Wine, headless, as on a Chinese Windows. Wine's server and
# services run once for all the test programs.
windows-test: windows
	scripts/wine-run build-windows --start
	ctest --preset windows -j $(JOBS); status=$$?; scripts/wine-run build-windows --stop; \
	exit $$status

sanitize: deps
	cmake --preset sanitize -DVELUNOR_WERROR=$(WERROR) > /dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS) -LE gui
	cmake --preset tsan -DVELUNOR_WERROR=$(WERROR) > /dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS) -L threads

# Builds, then installs the program, its desktop entry and icons under PREFIX (/usr/local unless
# given), staged under DESTDIR when that is given. The prefix is configured into the build: an
# installed copy knows its bin directory and keeps data.db in the per-user data directory.
PREFIX ?= /usr/local
install: deps
	cmake --preset default -DVELUNOR_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) > /dev/null
	cmake --build --preset default -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build

bench: build
	@scripts/bench

# The long durability tests (label soak), left out of `make test`: they are registered for the
# ctest configuration "soak" only. --verbose shows the rounds and losses they count.
soak: build
	ctest --preset default -C soak -L soak --verbose

fuzz: deps
	cmake --preset fuzz > /dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-tsan build-fuzz build-windows
