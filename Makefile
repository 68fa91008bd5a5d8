# The two commands of the README:
#   make run   - builds the unit and the viewer and starts vondrel under its
#                own unit root in ./run (the unit makes the root's folders)
#   make test  - builds and runs every test (AddressSanitizer + UBSan)
# Both install the Debian packages they need first (quick when present).

SHELL := /bin/bash
JOBS  ?= $(shell nproc)
BUILD ?= build
ROOT  := $(CURDIR)/run/root

# Build and run-time libraries, then the peers that tests talk to.
PACKAGES := cmake ninja-build g++ ccache pkg-config \
	libopenjp2-7-dev liblcms2-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	zlib1g-dev libjpeg62-turbo-dev libjpeg-turbo-progs libfreetype-dev liblzo2-dev libxml2-dev libpng-dev \
	libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev \
	clang libclang-rt-14-dev libssl-dev \
	lrzsz libopenjp2-tools pngcheck proj-bin socat tshark iproute2 python3-crcmod python3-serial python3-pymodbus python3-nmea2 python3-pil python3-ephem libpixman-1-dev geographiclib-tools libgeographiclib-dev gdal-data libopencv-imgproc-dev \
	fonts-dejavu-core fonts-liberation

export CCACHE_BASEDIR := $(CURDIR)
# Debug builds would otherwise hash the build folder into every object, so
# that a clone in another folder (CI's, a second work tree) finds nothing.
export CCACHE_NOHASHDIR ?= 1
export CCACHE_DIR ?= $(HOME)/.cache/ccache
export CCACHE_MAXSIZE ?= 5G

.PHONY: all deps configure build test test-asan test-tsan test-fuzz test-times tidy run bench bench-build clean fuzz fuzz-build tsan-build

all: build

deps:
	@missing=$$(dpkg-query -W -f='$${Package} $${Status}\n' $(PACKAGES) 2>/dev/null \
	    | awk '$$NF=="installed"{print $$1}' | sort -u | comm -13 - <(tr ' ' '\n' <<<"$(PACKAGES)" | grep . | sort -u)); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  export DEBIAN_FRONTEND=noninteractive; \
	  $$SUDO apt-get install -y -q --no-install-recommends $$missing \
	    || { $$SUDO apt-get update -q && $$SUDO apt-get install -y -q --no-install-recommends $$missing; }; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DVONDREL_SANITIZE=ON

configure: $(BUILD)/build.ninja

build: deps configure
	@sh testing/timed_build.sh $(BUILD) $(JOBS)

# The libFuzzer targets live in a second, clang-built tree; make test runs
# each for a few seconds, make fuzz for FUZZ_SECONDS each.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 600

$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
	  -DVONDREL_SANITIZE=ON -DVONDREL_FUZZ=ON -DVONDREL_BENCH=OFF

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	@sh testing/timed_build.sh $(FUZZ_BUILD) $(JOBS) vondrel_fuzz_targets

# The ThreadSanitizer tree builds the tests of the folders that run tasks or
# threads (vondrel_tests(... TSAN), target vondrel_tsan_targets) and the
# programs they start; make test runs them under the label tsan. A report
# ends the program that made it (status 66), which fails its test.
TSAN_BUILD ?= build-tsan
# ThreadSanitizer sleeps a second before every exit by default (to catch
# races at exit); our tests end their threads before they return, and a
# thousand such seconds were most of the run.
TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1 exitcode=66 atexit_sleep_ms=50
# Mesa's software rasteriser hands each frame to worker threads and waits
# for them with locks inside the driver, which the detector cannot see, so
# it reports the driver's own hand-offs as races. With no workers the frame
# is drawn in the thread that asked for it.
TSAN_MESA := LP_NUM_THREADS=0

$(TSAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
	  -DVONDREL_TSAN=ON -DVONDREL_SANITIZE=OFF -DVONDREL_BENCH=OFF

tsan-build: deps $(TSAN_BUILD)/build.ninja
	@sh testing/timed_build.sh $(TSAN_BUILD) $(JOBS) vondrel_tsan_targets

# The benchmarks in an optimised tree, build-rel/: only the benchmarks and
# what they link (target vondrel_bench_targets). make test builds them there
# so that make bench cannot rot unseen; the Debug tree's ctest runs each
# briefly (label bench).
REL_BUILD ?= build-rel

$(REL_BUILD)/build.ninja: | deps
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVONDREL_SANITIZE=OFF

bench-build: deps $(REL_BUILD)/build.ninja
	@sh testing/timed_build.sh $(REL_BUILD) $(JOBS) vondrel_bench_targets

# Each test runs once: a test that fails now and then is a fault to find,
# not a run to repeat. The tools installed above are there, so a
# test that would skip for want of one fails instead (VONDREL_REQUIRE_TOOLS).
# The Debug tree also runs each folder's test program once whole, its tests
# shuffled (label whole), beside the one-test-per-process runs.
# Every stage runs, a failed one too, so that one run tells all; each stage
# (testing/run_stage.sh) gives ctest the machine's cores in quarters, runs
# in a temporary folder of its own that it removes, ends what a killed test
# left running, and closes with what each failed test said. At the end a
# table tells where the time went (make test-times prints it again).
TEST_TIMES = python3 testing/test_times.py fuzz=$(FUZZ_BUILD) tsan=$(TSAN_BUILD) asan=$(BUILD) rel=$(REL_BUILD)

# One stage alone: make test-asan, test-tsan or test-fuzz; LABEL narrows it
# to one folder's tests (LABEL=nav runs nav's tests of that tree).
LABEL ?=
STAGE_FUZZ = sh testing/run_stage.sh $(FUZZ_BUILD) $(JOBS) -L fuzz --timeout 600
STAGE_TSAN = $(TSAN_MESA) TSAN_OPTIONS="$(TSAN_OPTIONS)" VONDREL_REQUIRE_TOOLS=1 \
	sh testing/run_stage.sh $(TSAN_BUILD) $(JOBS) $(if $(LABEL),-L '^$(LABEL)-tsan$$',-L tsan) --timeout 1200
STAGE_ASAN = VONDREL_REQUIRE_TOOLS=1 sh testing/run_stage.sh $(BUILD) $(JOBS) $(if $(LABEL),-L '^$(LABEL)$$') --timeout 600

test: tidy build fuzz-build tsan-build bench-build
	@status=0; \
	$(STAGE_FUZZ) || status=1; \
	$(STAGE_TSAN) || status=1; \
	$(STAGE_ASAN) || status=1; \
	$(TEST_TIMES); \
	exit $$status

test-asan: build
	@$(STAGE_ASAN)

test-tsan: tsan-build
	@$(STAGE_TSAN)

test-fuzz: fuzz-build
	@$(STAGE_FUZZ)

test-times:
	@$(TEST_TIMES)

# A long-lived checkout keeps only the build trees of its configuration:
# a tree of this checkout under another name (an earlier layout, a renamed
# variable) is removed, as are stage folders a killed run left in /tmp.
tidy:
	@for d in build*/; do \
	  d=$${d%/}; \
	  case " $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(REL_BUILD) " in *" $$d "*) continue ;; esac; \
	  if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$(CURDIR)$$" $$d/CMakeCache.txt; then \
	    echo "removing $$d, a build tree this checkout no longer uses"; rm -rf $$d; fi; \
	done
	@find /tmp -maxdepth 1 -name 'vst.*' -mmin +1440 -exec rm -rf {} + 2>/dev/null || true

fuzz: fuzz-build
	cd $(FUZZ_BUILD) && VONDREL_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  ctest -L fuzz -j $(JOBS) --output-on-failure --timeout $$(( $(FUZZ_SECONDS) + 600 ))

run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target vondrel vondrel-view vondrel-demorec vondrel-chartgen vondrel-lakecard vondrel-flash \
	  vondrel-nmealog
	@if [ -n "$${DISPLAY:-}" ] && [ -x $(BUILD)/tools/vondrel-view ]; then \
	  VONDREL_ROOT=$(ROOT) $(BUILD)/tools/vondrel-view & fi
	@# The demo recording and the two cards (tools/run_root.sh, which the
	@# process tests use too).
	@sh tools/run_root.sh $(BUILD) $(ROOT)
	@# Start after start: an update (status 20 or 21) is installed and the
	@# unit starts again; the power off ends with 0, a fatal reset with 10
	@# and its FATAL.LOG line (tools/run_unit.sh).
	@sh tools/run_unit.sh $(BUILD) $(ROOT) $(ARGS)

bench: bench-build
	@for b in $(REL_BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; \
	done

clean:
	rm -rf $(BUILD) $(REL_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
