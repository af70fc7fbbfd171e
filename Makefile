# Conventional entry points over CMake; see README.md.
BUILD      ?= build
TEST_BUILD ?= build-test
# The local fake music service that the tests and the offline demo talk to.
FAKE_HOST  ?= 127.0.0.1:47831
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup build run test-build test bench demo clean
BENCH_BUILD ?= build-bench
all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DSONGLOOM_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/songloom

# The build that talks to the local fake music service: the tests and the
# offline demo both run it.
test-build:
	@bash scripts/setup.sh test
	cmake -S . -B $(TEST_BUILD) -G Ninja -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) $(CMAKE_ARGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# The offline demo: a local fake of the music service and a program built
# against it.
demo: test-build
	bash scripts/demo.sh $(TEST_BUILD) $(FAKE_HOST)

# Benchmarks (not tests): each bench/*.sh prints its own figures.
bench:
	@bash scripts/setup.sh bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DSONGLOOM_BUILD_BENCH=ON -DSONGLOOM_BUILD_TESTS=OFF \
	    -DCMAKE_BUILD_TYPE=Release -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	for b in bench/*.sh; do bash $$b $(BENCH_BUILD) || exit 1; done

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD)
