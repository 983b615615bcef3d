# One-command entry points. Each installs what it needs on a fresh Debian 12 machine.
# Plain `make` only lists them (make help).
.PHONY: help sim demo test test-dev test-wrap test-asan test-tsan test-windows test-fuzz fuzz fuzz-build dll bench deps deps-windows clean

TEST_PACKAGES    = cmake ninja-build g++ libgtest-dev libgmock-dev
WINDOWS_PACKAGES = cmake ninja-build g++-mingw-w64-x86-64-posix
WINE_PACKAGES    = googletest wine wine64
SIM_PACKAGES     = libfreetype-dev libpng-dev fonts-wqy-microhei tmux
BENCH_PACKAGES   = cmake ninja-build g++ libbenchmark-dev valgrind
FUZZ_PACKAGES    = cmake ninja-build clang libclang-rt-14-dev
FUZZ_SECONDS    ?= 3600

help:
	@echo "make sim     build the simulator as bin/autoheli-sim, with the plugin module it runs"
	@echo "make demo    the same, then run the demo session: pictures, trace and summary in out/demo"
	@echo "make dll     cross-build the plugin as users install it: dist/autoheli.asi"
	@echo "make test    every test: plain, clock about to wrap, ASan+UBSan, TSan, the DLL under wine,"
	@echo "             30 s of fuzzing (several minutes); make test-dev runs the plain suite alone"
	@echo "make bench   the plugin's per-frame cost against the floor, and the DLL's size"
	@echo "make fuzz    a long fuzzing run (FUZZ_SECONDS=$(FUZZ_SECONDS))"
	@echo "make clean   remove build/, dist/, out/ and bin/"
	@echo "Each installs the Debian packages it needs first (apt-get, as root or through sudo)."

# The simulator at a path that does not depend on the build: bin/autoheli-sim links to the
# program in build/dev/sim, which finds the plugin module of the same build.
sim: deps
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim
	mkdir -p bin
	ln -sfn ../build/dev/sim/autoheli-sim bin/autoheli-sim
	@echo "built bin/autoheli-sim"

# Every test: the plain build, the same suite with the clock about to wrap, under ASan+UBSan
# and under TSan, the shipped Windows DLL under wine, and a short fixed-seed fuzzing run.
test: test-dev test-wrap test-asan test-tsan test-windows test-fuzz

# The main job: the plugin on the replacement host, driven by the bundled demo session; the
# pictures, the trace and the summary land in out/demo.
demo: sim
	bin/autoheli-sim run sim/sessions/demo.session --out out/demo

# The plugin as users install it: dist/autoheli.asi.
dll: deps-windows
	cmake --preset dll
	cmake --build --preset dll
	@echo "built dist/autoheli.asi"

# Per-frame cost against the floor, allocations, the key callback and the DLL's size: one table.
bench: dll
	tools/install-deps $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/frame_bench

deps:
	tools/install-deps $(TEST_PACKAGES) $(SIM_PACKAGES)

deps-windows:
	tools/install-deps $(WINDOWS_PACKAGES)

test-dev test-asan test-tsan: test-%: deps
	cmake --preset $*
	cmake --build --preset $*
	ctest --preset $*

# The plain build's suite again, with the virtual clock starting just before 2^32.
test-wrap: test-dev
	ctest --preset wrap
	ctest --preset wrap-soon

test-windows: deps-windows
	tools/install-deps $(WINE_PACKAGES)
	cmake --preset windows
	cmake --build --preset windows
	ctest --preset windows

fuzz-build:
	tools/install-deps $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz

# About 30 s of fuzzed key timelines, fixed seed.
test-fuzz: fuzz-build
	tools/fuzz 30

# A long fuzzing run: make fuzz FUZZ_SECONDS=36000
fuzz: fuzz-build
	tools/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build dist out bin
