# The commands people type. Each one first installs whatever Debian packages of the sets it needs
# are missing (scripts/install-deps): building and running for the program, the test tools only
# for the targets that test, benchmark or fuzz.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WERROR := $(if $(CI),ON,OFF)
CONFIGURE := cmake --preset default -DVELUNOR_WERROR=$(WERROR)
# The build tree holds the tests (and the benchmarks that run against the tests' fake toolkit)
# once GoogleTest is installed; the targets that run them ask for them.
WITH_TESTS := -DVELUNOR_BUILD_TESTS=ON

.PHONY: all deps build run test test-build test-linux lint sanitize bench fuzz install uninstall \
	deb clean soak windows windows-configure windows-test windows-package

all: build

deps:
	@scripts/install-deps build run

build: deps
	$(CONFIGURE) > /dev/null
	cmake --build --preset default -j $(JOBS)

# Without a desktop, scripts/run starts a display of its own, which needs the display set.
run: build
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || scripts/install-deps display
	@scripts/run

test-build:
	@scripts/install-deps build run test
	$(CONFIGURE) $(WITH_TESTS) > /dev/null
	cmake --build --preset default -j $(JOBS)

# Every test of both systems: the Linux tests, then the Windows unit tests under Wine.
test: test-linux
	$(MAKE) windows-test

test-linux: test-build
	ctest --preset default -j $(JOBS)

# The Windows build, cross-compiled with mingw-w64 into build-windows, with its unit tests. Its
# first configure makes SQLite from Debian's source package; the build tree keeps it.
windows: windows-configure
	cmake --build --preset windows -j $(JOBS)

# The Windows build tree configured, without building: its compile_commands.json is what
# clang-tidy reads the Windows sources by.
windows-configure:
	@scripts/install-deps build windows
	cmake --preset windows -DVELUNOR_WERROR=$(WERROR) $(WITH_TESTS) > /dev/null

# The Windows tests under Wine, as on a Chinese Windows: the unit tests headless, with Wine's
# server and services run once for all the test programs; velunor.exe on a display of its own.
windows-test: windows
	@scripts/install-deps windows display windows-package
	scripts/wine-run build-windows --start
	ctest --preset windows -j $(JOBS); status=$$?; scripts/wine-run build-windows --stop; \
	exit $$status

# The Windows packages in build-windows/packages (scripts/windows-package): the setup (NSIS), the
# MSI (wixl) and the portable zip. With SIGN_PFX=file.pfx SIGN_PASS_FILE=file holding its password,
# the program, the setup's uninstaller, the setup and the MSI are signed (osslsigncode).
windows-package: windows
	@scripts/install-deps windows-package
	SIGN_PFX="$(SIGN_PFX)" SIGN_PASS_FILE="$(SIGN_PASS_FILE)" scripts/windows-package build-windows

# The static checks: no include cycle between the folders of src/; each toolkit's headers only
# in its backend and the two mains (Qt's and X's under platform/qt, the Windows API's under
# platform/win32 and in the *_win32.cpp files); clang-tidy (configured in .clang-tidy) quiet on
# every source file of src/: those the Linux build compiles, read by the build tree's compile
# commands, and the Windows-only ones (named *_win32.cpp or under platform/win32), read by the
# Windows build tree's as a clang for the mingw-w64 target with mingw's own C++ headers.
WINDOWS_HEADERS := windows|windowsx|commctrl|shellapi|shlobj|shlwapi|oleacc|ole2|objbase|winbase|io
lint: build windows-configure
	@scripts/install-deps test
	@scripts/check-include-cycles
	@misplaced=$$( \
	  grep -rlE '^#include <(Q[A-Za-z]+|X11/|xcb/)' src | grep -vE '^src/(platform/qt|app)/'; \
	  grep -rlE '^#include <($(WINDOWS_HEADERS))\.h>' src | \
	    grep -vE '^src/(platform/win32|app)/|_win32\.(cpp|h)$$'); \
	if [ -n "$$misplaced" ]; then \
	  echo "toolkit or system headers outside their backend:" $$misplaced; exit 1; \
	fi
	find src -name '*.cpp' ! -name '*_win32.cpp' ! -path 'src/platform/win32/*' | sort | \
	xargs -P $(JOBS) -n 1 clang-tidy -p build --quiet --warnings-as-errors='*'
	cxx=$$(x86_64-w64-mingw32-g++-posix -print-file-name=include/c++) && \
	find src \( -name '*_win32.cpp' -o -path 'src/platform/win32/*.cpp' \) | sort | \
	xargs -P $(JOBS) -n 1 clang-tidy -p build-windows --quiet --warnings-as-errors='*' \
	  --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
	  --extra-arg=-isystem$$cxx --extra-arg=-isystem$$cxx/x86_64-w64-mingw32 \
	  --extra-arg=-isystem$$cxx/backward

sanitize:
	@scripts/install-deps build run test
	cmake --preset sanitize -DVELUNOR_WERROR=$(WERROR) $(WITH_TESTS) > /dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	cmake --preset tsan -DVELUNOR_WERROR=$(WERROR) $(WITH_TESTS) > /dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS) -L threads

# Builds, then installs the program, its desktop entry, icons, AppStream metadata and manual page
# under PREFIX (/usr/local unless given), staged under DESTDIR when that is given. The prefix is
# configured into the build: an installed copy knows its bin directory and keeps data.db in the
# per-user data directory. The list of installed files (cmake's manifest, which leaves DESTDIR out,
# with DESTDIR put in front) is kept in build/installed-files.txt, from which `make uninstall`
# removes them.
PREFIX ?= /usr/local
install: deps
	$(CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) > /dev/null
	cmake --build --preset default -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build
	sed 's|^|$(DESTDIR)|' build/install_manifest.txt > build/installed-files.txt

# Removes the files of the last `make install`, as listed in build/installed-files.txt; folders
# are left, as other programs may share them.
uninstall:
	@scripts/uninstall build/installed-files.txt

# The Debian package build/velunor_0.7-1_amd64.deb (and its debug symbols, velunor-dbgsym, as a
# .ddeb beside it), made by cpack from the build tree's install rules.
deb:
	@scripts/install-deps build run package
	$(CONFIGURE) > /dev/null
	cmake --build --preset default -j $(JOBS)
	cd build && cpack -G DEB

# With a Windows build tree (make windows), velunor.exe is measured under Wine too.
bench: test-build
	@if [ -d build-windows ]; then $(MAKE) windows; fi
	@scripts/bench

# The long durability tests (label soak), left out of `make test`: they are registered for the
# ctest configuration "soak" only. --verbose shows the rounds and losses they count.
soak: test-build
	ctest --preset default -C soak -L soak --verbose

fuzz:
	@scripts/install-deps build fuzz
	cmake --preset fuzz > /dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-tsan build-fuzz build-windows
