# One command builds and tests (make test); one runs the marking console against the stand-in
# print server (make demo). Both install the Debian packages they need first.

PACKAGES := build-essential cmake pkg-config gettext libcups2-dev googletest libgtest-dev \
            qtbase5-dev qttools5-dev-tools libx11-dev xvfb xdotool x11-utils imagemagick \
            cups-daemon cups-client cups-ipp-utils locales
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= 2

.PHONY: all deps build build-asan test test-plain test-asan demo clean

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

demo: build
	./test-server/run-demo build/bin

clean:
	rm -rf build build-asan
