# Conventional entry points over CMake; see README.md.
BUILD      ?= build
TEST_BUILD ?= build-test
# The local fake music service that the tests and the offline demo talk to.
FAKE_HOST  ?= 127.0.0.1:47831
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup build run install package test-build test test-asan test-tsan fuzz bench demo clean
PACKAGE_BUILD ?= build-package
CMAKE_INSTALL_PREFIX ?= /usr/local
BENCH_BUILD ?= build-bench
ASAN_BUILD  ?= build-asan
TSAN_BUILD  ?= build-tsan
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 180
all: build

setup:
	@bash scripts/setup.sh

# The program, and the segmenter's dictionary image compiled into data/jieba
# so that the first cloud does not wait for it.
build: setup
	cmake -S . -B $(BUILD) -G Ninja -DSONGLOOM_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/tools/songloom_compile_image data/jieba

run: build
	./$(BUILD)/src/songloom

# Installs the program under CMAKE_INSTALL_PREFIX (and DESTDIR when given).
install: setup
	cmake -S . -B $(BUILD) -G Ninja -DSONGLOOM_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(CMAKE_INSTALL_PREFIX) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

# The Debian package, $(PACKAGE_BUILD)/songloom_<version>_<arch>.deb.
package:
	@bash scripts/setup.sh package
	bash dist/make_deb.sh $(PACKAGE_BUILD) $(JOBS)

# The build that talks to the local fake music service: the tests and the
# offline demo both run it.
test-build:
	@bash scripts/setup.sh test
	cmake -S . -B $(TEST_BUILD) -G Ninja -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) $(CMAKE_ARGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# The suite under the sanitizers: every report ends its process, and any
# report of any process fails the run (tools/sanitizers/ctest_checked.sh).
# Suppressions (tools/sanitizers/) name outside libraries only. The leak
# check leaves the dynamic TLS of libraries loaded later (Qt's image plugins
# load libjpeg) unscanned: gcc 12's LeakSanitizer reads a bogus range for it
# under Debian 12's glibc and crashes at exit; none of our pointers live there.
SAN_DIR   = $(CURDIR)/tools/sanitizers
ASAN_ENV  = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0 \
            LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Debian's Qt is not instrumented, and TSan cannot see its futex-based QMutex
# and QSemaphore: the allocator calls made inside Qt's own libraries (thread
# pool hand-overs, image scaling threads) are left out. Our code, Qt's inline
# code compiled into it included, is checked in full.
TSAN_ENV  = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1

# ASan+UBSan over the whole suite (gcc leaves float-cast-overflow out of
# "undefined"; clang, in the fuzz build, keeps it in), but for the package
# test, which builds and tests the package of a release build (make test
# runs it).
test-asan:
	@bash scripts/setup.sh sanitize
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) \
	    -DSONGLOOM_SANITIZE=address,undefined,float-cast-overflow $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(ASAN_ENV) bash $(SAN_DIR)/ctest_checked.sh $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE package

# TSan over the tests that run code on several threads (label threads).
test-tsan:
	@bash scripts/setup.sh sanitize
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DSONGLOOM_SERVICE_HOST=$(FAKE_HOST) \
	    -DSONGLOOM_SANITIZE=thread $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	$(TSAN_ENV) bash $(SAN_DIR)/ctest_checked.sh $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# libFuzzer targets (clang, ASan+UBSan), each run FUZZ_SECONDS on a copy of
# its seed corpus in fuzz/corpus/.
fuzz:
	@bash scripts/setup.sh sanitize
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DSONGLOOM_BUILD_TESTS=OFF \
	    -DSONGLOOM_BUILD_FUZZ=ON -DSONGLOOM_SANITIZE=fuzzer-no-link,address,undefined $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	$(ASAN_ENV) bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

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
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
