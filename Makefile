# One command builds and tests (make test); one runs the marking console against the stand-in
# print server (make demo). Both install the Debian packages they need first.

PACKAGES := build-essential cmake pkg-config gettext libcups2-dev googletest libgtest-dev \
            qtbase5-dev qttools5-dev-tools libx11-dev xvfb xdotool x11-utils imagemagick \
            cups-daemon cups-client cups-ipp-utils
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= 2

.PHONY: all deps bench-deps build build-asan test test-plain test-asan demo bench clean

all: build

# Only the benchmarks use these: the peers of kesso and the plot. The tests never need them.
BENCH_PACKAGES := gnuplot-nox pinentry-qt zenity

# Installs whichever of the packages (make variable NEEDED) are missing.
define install_missing
	@missing=$$(for p in $(NEEDED); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi
endef

deps: NEEDED = $(PACKAGES)
deps:
	$(install_missing)

bench-deps: NEEDED = $(PACKAGES) $(BENCH_PACKAGES)
bench-deps:
	$(install_missing)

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

# Our programs beside the library's own tools against a private scheduler full of held jobs;
# see docs/benchmarks.md. The filled spools stay in ~/.cache/mac-print-tools-bench for the next
# run; the figures land in build/bench/results.
bench: bench-deps build
	cmake --build build --target bench-tools -j$(JOBS)
	bench/run-bench build/bin build/bench build/bench/results

clean:
	rm -rf build build-asan
