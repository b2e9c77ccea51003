# Quibra: `make run` starts the app, `make test` runs the tests.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean format

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quibra

test: build
	scripts/test-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benches
	scripts/test-session scripts/run-benches $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
