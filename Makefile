# Conventional entry points over CMake; see README.md.
BUILD      ?= build
TEST_BUILD ?= build-test
# The local fake music service that the tests and the offline demo talk to.
FAKE_HOST  ?= 127.0.0.1:47831
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup build run test bench demo clean
all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DSONGLOOM_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/songloom

test:
	@bash scripts/setup.sh test
	cmake -S . -B $(TEST_BUILD) -G Ninja -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) $(CMAKE_ARGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
