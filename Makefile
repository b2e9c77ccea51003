# Quibra: `make run` starts the app, `make test` runs the tests.
BUILD ?= build
# bash: the recipes use its process substitution.
SHELL := /bin/bash
# The whole-app sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer
# on every library, window, plugin, the app and its tests, and libFuzzer
# targets with clang): a second folder sharing the ccache.
ASAN_BUILD ?= build-asan
# The ThreadSanitizer build (clang): a third folder, apart from the address
# sanitizer's (a process carries one of the two).
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60
# SANITIZE=0 skips the sanitizer build in `make test`.
SANITIZE ?= 1

CLANG := $(shell command -v clang++ 2>/dev/null)
ASAN_COMPILERS := $(if $(CLANG),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

.PHONY: deps configure build build-asan build-asan-ci build-tsan run test test-main test-asan test-asan-ci test-tsan fuzz \
  bench format check-format clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBRA_SANITIZE=ON $(ASAN_COMPILERS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quibra

# The x11 tests take turns on a display (focus, stacking and injected keys
# must not mix), so they are split over two sessions that run side by side,
# each with its own display, window manager, bus, notification server, sound
# server and fake service: the first runs every other test and half of the
# x11 ones, the second the other half (its output follows once both ended).
# Tests labelled wayland run afterwards in a session of their own, a headless
# Wayland one (sway); those labelled wayland-gnome in another, mutter with the
# portal's GNOME backend. $(call run_suite,BUILD FOLDER,CTEST SELECTION)
# runs the selected tests of a build folder so.
x11_second = $(shell ctest --test-dir $(1) -N -L '^x11$$' $(2) 2>/dev/null | sed -n 's/^ *Test *.[0-9]*: //p' | \
  awk 'NR % 2 == 0' | paste -sd '|')
define run_suite
	@second='$(call x11_second,$(1),$(2))'; log=$(1)/Testing/x11-second-session.log; mkdir -p $(1)/Testing; \
	if [ -n "$$second" ]; then \
	  scripts/test-session ctest --test-dir $(1) --output-on-failure -j $(JOBS) -LE wayland $(2) -R "^($$second)$$" \
	    $(CTEST_ARGS) >$$log 2>&1 & \
	  pid=$$!; \
	fi; \
	echo "tests: half of the x11 tests in a second session: $$second"; \
	scripts/test-session ctest --test-dir $(1) --output-on-failure -j $(JOBS) -LE wayland $(2) \
	  $${second:+-E "^($$second)$$"} $(CTEST_ARGS); first=$$?; \
	other=0; \
	if [ -n "$$second" ]; then \
	  wait $$pid; other=$$?; \
	  echo "tests: the second x11 session:"; cat $$log; \
	fi; \
	[ $$first -eq 0 ] && [ $$other -eq 0 ]
	QUIBRA_TEST_WAYLAND=1 scripts/test-session ctest --test-dir $(1) --output-on-failure -j $(JOBS) -L '^wayland$$' \
	  $(2) --no-tests=ignore $(CTEST_ARGS)
	QUIBRA_TEST_WAYLAND=gnome scripts/test-session ctest --test-dir $(1) --output-on-failure -j $(JOBS) \
	  -L '^wayland-gnome$$' $(2) --no-tests=ignore $(CTEST_ARGS)
endef

test-main: build
	$(call run_suite,$(BUILD),)

# Every test of the whole-app sanitizer build, the x11 and Wayland ones
# included, and the fuzz targets' short runs.
test-asan: build-asan
	$(call run_suite,$(ASAN_BUILD),)

# Its subset that CI runs: the readers of outside bytes, the fuzz targets and
# the window tests labelled asan-ci (the app's scripted user paths, the editor
# window, the cards, the trim window, the recorder panel, recordings and the
# vault's actions); the other tests are left out to keep CI within its time
# (`make test-asan` runs them). Only the
# programs those tests run are built (a test's name is the target that builds
# its program, where it is one).
ASAN_CI_TESTS = -L '^(asan-ci|readers|fuzz)$$'
# $(call build_for_tests,BUILD FOLDER,CTEST SELECTION,TARGETS) builds the
# given targets and the programs the selected tests run (a test's name is
# the target that builds its program, where it is one).
define build_for_tests
	@targets=$$(ninja -C $(1) -t targets all | sed -n 's/^\([A-Za-z0-9_]*\): .*/\1/p' | sort -u); \
	wanted=$$(ctest --test-dir $(1) -N $(2) | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u); \
	cmake --build $(1) -j $(JOBS) --target $(3) $$(comm -12 <(echo "$$targets") <(echo "$$wanted"))
endef
build-asan-ci: deps $(ASAN_BUILD)/build.ninja
	$(call build_for_tests,$(ASAN_BUILD),$(ASAN_CI_TESTS),quibra)
test-asan-ci: build-asan-ci
	$(call run_suite,$(ASAN_BUILD),$(ASAN_CI_TESTS))

# The ThreadSanitizer build's tests: the window tests labelled tsan (the
# app's scripted user paths, the real program's paste and pin, the editor
# window, the cards, the trim window, the vault's actions, the upload HUD).
# Not part of `make test` (the build alone is ~40 CPU-minutes); run it with
# `make test-tsan`, or round after round with
# `scripts/soak-tests -b build-tsan -n 10 REGEX` (their names). Only the
# programs those tests run are built, and the library that orders Qt's
# hand-overs for the sanitizer (see cmake/ThreadSanitize.cmake).
TSAN_TESTS = -L '^tsan$$'
$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBRA_TSAN=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
build-tsan: deps $(TSAN_BUILD)/build.ninja
	$(call build_for_tests,$(TSAN_BUILD),$(TSAN_TESTS),quibra quibra_tsan_qt_sync)
test-tsan: build-tsan
	$(call run_suite,$(TSAN_BUILD),$(TSAN_TESTS))

ifeq ($(SANITIZE),0)
test: test-main
else
# The sanitizer build is started only once the main tests passed; `make test`
# runs its part that CI runs, `make test-asan` every test there.
test: test-main
	$(MAKE) --no-print-directory test-asan-ci
endif

fuzz: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target fuzzers
	scripts/test-session scripts/run-fuzz --seconds $(FUZZ_SECONDS) --work $(ASAN_BUILD)/fuzz \
	  $$(find $(ASAN_BUILD)/tests/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)

# The quick benches against the peers, one table at the end (see
# scripts/run-benches); BENCH_FULL=1 runs every bench at full length.
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benches
	scripts/test-session scripts/run-benches $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	scripts/check-format

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
