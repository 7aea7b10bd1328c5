# One command builds and tests (make test); one runs the marking console against the stand-in
# print server (make demo). Both install the Debian packages they need first.

PACKAGES := build-essential cmake pkg-config gettext libcups2-dev googletest libgtest-dev \
            qtbase5-dev qttools5-dev-tools libx11-dev xvfb xdotool x11-utils imagemagick \
            cups-daemon cups-client cups-ipp-utils
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= 2
# The fuzz build alone needs clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FUZZ_SECONDS ?= 60

.PHONY: all deps build build-asan build-fuzz test test-plain test-asan fuzz demo clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

build: deps
	cmake -S . -B build
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j$(JOBS)

test-plain: build
	cd build && ctest --output-on-failure -j$(JOBS)

# Any sanitizer report fails the test that triggered it: the runtime aborts with status 1.
test-asan: build-asan
	cd build-asan && \
	ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1:exitcode=99 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	ctest --output-on-failure -j$(JOBS)

test: test-plain test-asan

# Every walk over a server's answer under libFuzzer, ASan and UBSan, FUZZ_SECONDS per target.
# New corpus entries stay in build-fuzz/corpus/<target>; a crash fails the run and leaves its
# input in build-fuzz/crashes/<target>/ (docs/reliability.md).
build-fuzz: PACKAGES += $(FUZZ_PACKAGES)
build-fuzz: deps
	cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build-fuzz -j$(JOBS)

fuzz: build-fuzz
	fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

demo: build
	./test-server/run-demo build/bin

clean:
	rm -rf build build-asan build-fuzz
