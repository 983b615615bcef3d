# One-command entry points. Each installs what it needs on a fresh Debian 12 machine.
.PHONY: demo demo-dll test test-dev test-wrap test-asan test-tsan test-windows test-fuzz fuzz fuzz-build dll bench deps deps-windows clean

TEST_PACKAGES    = cmake ninja-build g++ libgtest-dev libgmock-dev
WINDOWS_PACKAGES = cmake ninja-build g++-mingw-w64-x86-64-posix
WINE_PACKAGES    = googletest wine wine64
SIM_PACKAGES     = libfreetype-dev libpng-dev fonts-wqy-microhei tmux
# The simulator runs a plugin DLL under wine; the Linux build cross-builds its wine half and the DLL.
BRIDGE_PACKAGES  = g++-mingw-w64-x86-64-posix wine wine64
BENCH_PACKAGES   = cmake ninja-build g++ libbenchmark-dev valgrind
FUZZ_PACKAGES    = cmake ninja-build clang libclang-rt-14-dev
FUZZ_SECONDS    ?= 3600

# Every test: the plain build, the same suite with the clock about to wrap, under ASan+UBSan
# and under TSan, the shipped Windows DLL under wine, and a short fixed-seed fuzzing run.
test: test-dev test-wrap test-asan test-tsan test-windows test-fuzz

# The main job: the plugin on the replacement host, driven by the bundled demo session; the
# pictures, the trace and the summary land in out/demo.
demo: deps
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim
	build/dev/sim/autoheli-sim run sim/sessions/demo.session --out out/demo

# The same demo on the shipped DLL, dist/autoheli.asi, run under wine; out/demo-dll holds what
# out/demo holds, to the byte.
demo-dll: deps
	tools/install-deps $(BRIDGE_PACKAGES)
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim
	build/dev/sim/autoheli-sim run sim/sessions/demo.session --plugin dist/autoheli.asi --out out/demo-dll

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
	tools/install-deps $(BRIDGE_PACKAGES)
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
	rm -rf build dist out
