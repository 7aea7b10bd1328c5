# One command builds and tests (make test); one runs the marking console against the stand-in
# print server (make demo). Both install the Debian packages they need first.

PACKAGES := build-essential cmake pkg-config gettext libcups2-dev libedit-dev googletest \
            libgtest-dev qtbase5-dev qttools5-dev-tools libx11-dev xvfb xdotool xclip x11-utils \
            imagemagick \
            cups-daemon cups-client cups-ipp-utils fonts-dejavu-core mandoc locales \
            clang-format po4a zsh fish
# What building and checking the Debian packages needs on top.
DEB_PACKAGES := dpkg-dev debhelper fakeroot lintian bash-completion autopkgtest
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= 2
# make install: PREFIX=/usr puts the catalogues where the programs look for them
# (/usr/share/locale, /usr/share/cups/locale/kesso); DESTDIR stages the files elsewhere.
PREFIX ?= /usr/local
DESTDIR ?=
# A CI run (CI=true, as CI services set it) builds with warnings as errors; the tree is kept
# clean of them, so a new warning fails there rather than piling up.
CMAKE_FLAGS := $(if $(filter true TRUE 1 yes,$(CI)),-DWERROR=ON,-DWERROR=OFF)
# Where make deb leaves the packages (git ignores build*).
DEB_DIR := build-deb

# The fuzz build alone needs clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FUZZ_SECONDS ?= 60

.PHONY: all deps deb-deps bench-deps fuzz-deps build build-asan build-demo build-fuzz test \
        test-plain test-asan fuzz demo demo-server install deb test-package bench clean

all: build

# Only the benchmarks use these: the peers of kesso and the plot. The tests never need them.
BENCH_PACKAGES := gnuplot-nox pinentry-qt zenity

# Installs whichever of the given Debian packages are missing.
define install-missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

deb-deps:
	$(call install-missing,$(PACKAGES) $(DEB_PACKAGES))
	dpkg-checkbuilddeps

bench-deps:
	$(call install-missing,$(PACKAGES) $(BENCH_PACKAGES))

build: deps
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build-asan -j$(JOBS)

test-plain: build
	cd build && ctest --output-on-failure -j$(JOBS)

# Any sanitizer report fails the test that triggered it: the runtime aborts with status 1.
# Stack frames live on the heap while they may still be pointed to, so that a pointer to a
# finished call's locals (one a library kept, say) is reported where it is used.
test-asan: build-asan
	cd build-asan && \
	ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:exitcode=99 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	ctest --output-on-failure -j$(JOBS)

test: test-plain test-asan

# Every walk over a server's answer under libFuzzer, ASan and UBSan, FUZZ_SECONDS per target.
# New corpus entries stay in build-fuzz/corpus/<target>; a crash fails the run and leaves its
# input in build-fuzz/crashes/<target>/ (docs/reliability.md).
fuzz-deps:
	$(call install-missing,$(PACKAGES) $(FUZZ_PACKAGES))

build-fuzz: fuzz-deps
	cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build-fuzz -j$(JOBS)

fuzz: build-fuzz
	fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# The demo needs only the console programs and the stand-in server: the first prompt comes as
# soon as those are built, without the password prompt and the tests.
build-demo: deps
	cmake -S . -B build
	cmake --build build -j$(JOBS) --target quillan-bin vesker test-print-server

demo: build-demo
	./test-server/run-demo build/bin

# The stand-in server with the demo jobs in the background, for the README's vesker examples.
demo-server: build-demo
	./test-server/start-demo-server build/bin

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

# The binary packages, built from a copy of the tree so that the tree stays clean; lintian
# looks down to its pedantic level and fails the target on any tag it shows.
deb: deb-deps
	rm -rf $(DEB_DIR)
	mkdir -p $(DEB_DIR)/source
	tar -c --exclude-vcs --exclude='./build*' --exclude='./obj-*' . | tar -x -C $(DEB_DIR)/source
	cd $(DEB_DIR)/source && dpkg-buildpackage -b -us -uc
	rm -rf $(DEB_DIR)/source
	lintian --pedantic --display-info --fail-on error,warning,info,pedantic --info $(DEB_DIR)/*.changes

# Installs the built packages into a scratch root and runs the programs from there; then
# Debian's own form of the package tests (debian/tests) with autopkgtest's null runner, which
# installs the packages on this machine: they are purged again, whatever the tests said. The
# tests run from a clean copy of the tree, without the build folders.
test-package: deb build
	./tests/package/installed-packages-test $(DEB_DIR) build/bin
	rm -rf $(DEB_DIR)/test-source
	mkdir -p $(DEB_DIR)/test-source
	tar -c --exclude-vcs --exclude='./build*' --exclude='./obj-*' . | tar -x -C $(DEB_DIR)/test-source
	status=0; \
	$(SUDO) autopkgtest -B $(DEB_DIR)/*.deb $(DEB_DIR)/test-source -- null || status=$$?; \
	DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get purge -y -q mac-print-tools kesso; \
	rm -rf $(DEB_DIR)/test-source; \
	exit $$status

# Our programs beside the library's own tools against a private scheduler full of held jobs;
# see docs/benchmarks.md. The filled spools stay in ~/.cache/mac-print-tools-bench for the next
# run; the figures land in build/bench/results.
bench: bench-deps build
	cmake --build build --target bench-tools -j$(JOBS)
	bench/run-bench build/bin build/bench build/bench/results

clean:
	rm -rf build build-asan build-fuzz $(DEB_DIR)
