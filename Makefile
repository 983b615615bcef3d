# One-command entry points. Each installs what it needs on a fresh Debian 12 machine.
# Plain `make` only lists them (make help).
.PHONY: help sim sim-deb sim-windows test-sim-windows demo demo-dll test test-dev test-sim-deb test-wrap test-asan test-tsan test-windows test-release test-fuzz fuzz fuzz-build dll dll-msvc release bench bench-sim deps deps-windows deps-msvc clean

TEST_PACKAGES    = cmake ninja-build g++ libgtest-dev libgmock-dev
WINDOWS_PACKAGES = cmake ninja-build g++-mingw-w64-x86-64-posix libstb-dev
# clang-cl, lld-link, llvm-dlltool and llvm-rc, with mingw-w64's Windows and libstdc++ headers.
MSVC_PACKAGES    = cmake ninja-build clang-tools-14 lld-14 llvm-14 mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
WINE_PACKAGES    = googletest wine wine64
RELEASE_PACKAGES = zip unzip git
PACKAGE_PACKAGES = dpkg-dev binutils
SIM_WINDOWS_PACKAGES = zip unzip fonts-wqy-microhei wine wine64 googletest
SIM_PACKAGES     = libfreetype-dev libpng-dev fonts-wqy-microhei tmux llvm-14
# The simulator runs a plugin DLL under wine; the Linux build cross-builds its wine half and the DLL.
BRIDGE_PACKAGES  = g++-mingw-w64-x86-64-posix wine wine64
BENCH_PACKAGES   = cmake ninja-build g++ libbenchmark-dev valgrind
FUZZ_PACKAGES    = cmake ninja-build clang libclang-rt-14-dev
FUZZ_SECONDS    ?= 3600
VERSION         := $(shell sed -n 's/^project.autoheli VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

help:
	@echo "make sim        build the simulator as bin/autoheli-sim, with the plugin module it runs"
	@echo "make sim-deb    the simulator as a Debian package: dist/autoheli-sim_VERSION_amd64.deb"
	@echo "make sim-windows  autoheli-sim.exe, the simulator for Windows: dist/windows/ and its zip"
	@echo "make demo       the same, then run the demo session: pictures, trace and summary in out/demo"
	@echo "make demo-dll   the demo on the DLL the release ships, run under wine: out/demo-dll"
	@echo "make dll        cross-build the plugin with mingw-w64: dist/autoheli.asi"
	@echo "make dll-msvc   build it in the Microsoft ABI with clang-cl, as the release ships it: dist/msvc/autoheli.asi"
	@echo "make release    the player's zip: dist/autoheli-VERSION-win64.zip"
	@echo "make test       every test: plain, clock about to wrap, ASan+UBSan, TSan, both DLLs under wine,"
	@echo "                the release, the simulator's package, 30 s of fuzzing (several minutes); make test-dev runs the plain suite alone,"
	@echo "                which runs both DLLs in the simulator under wine: it builds them and installs wine"
	@echo "make bench      the plugin's per-frame cost against the floor, and the DLLs' sizes"
	@echo "make bench-sim  the simulator's speed: sessions on the module and on both DLLs, and where a DLL's time goes"
	@echo "make fuzz       a long fuzzing run (FUZZ_SECONDS=$(FUZZ_SECONDS))"
	@echo "make clean      remove build/, dist/, out/ and bin/"
	@echo "Each installs the Debian packages it needs first (apt-get, as root or through sudo)."

# The simulator at a path that does not depend on the build: bin/autoheli-sim links to the
# program in build/dev/sim, which finds the plugin module of the same build, and the wine half
# that runs DLLs wherever mingw-w64 is there to cross-build it.
sim: deps
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim
	if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then cmake --build --preset dev --target wine_half; fi
	mkdir -p bin
	ln -sfn ../build/dev/sim/autoheli-sim bin/autoheli-sim
	@echo "built bin/autoheli-sim"

# Every test: the plain build, the same suite with the clock about to wrap, under ASan+UBSan
# and under TSan, both Windows DLLs under wine, the release, the simulator's package, and a short
# fixed-seed fuzzing run.
test: test-dev test-wrap test-asan test-tsan test-windows test-release test-sim-deb test-sim-windows test-fuzz

# The simulator as a Debian package that runs from wherever it is unpacked or installed, with
# the module it runs by default, the wine half for DLLs, the demo and the project's sessions.
sim-deb: sim
	tools/install-deps $(BRIDGE_PACKAGES) $(PACKAGE_PACKAGES)
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim wine_half
	mkdir -p dist
	tools/pack-sim-deb $(VERSION) build/dev dist/autoheli-sim_$(VERSION)_amd64.deb

# The package as a CI job uses it: unpacked in a fresh folder, and installed (as root), running
# the demo on its module and on the release's DLL.
test-sim-deb: sim-deb dll-msvc
	tests/package/check-sim-deb $(VERSION) dist/autoheli-sim_$(VERSION)_amd64.deb dist/msvc/autoheli.asi

# autoheli-sim.exe, cross-built with mingw-w64 in the Windows suite's build: dist/windows/ with
# what it runs beside it, and dist/autoheli-sim-VERSION-windows.zip of that folder.
sim-windows: deps-windows dll-msvc
	tools/install-deps $(SIM_WINDOWS_PACKAGES)
	cmake --preset windows
	cmake --build --preset windows --target autoheli-sim
	tools/pack-sim-windows $(VERSION) build/windows dist/msvc/autoheli.asi dist/windows \
	  dist/autoheli-sim-$(VERSION)-windows.zip

# The zip as a Windows user gets it, under wine: the demo as the Linux program runs it on both
# DLLs, the sessions as tests, and the table of the broken plugins of the simulator's tests.
test-sim-windows: sim-windows sim
	cmake --build --preset dev --target autoheli wine_half
	cmake --build --preset windows
	tests/package/check-sim-windows dist/autoheli-sim-$(VERSION)-windows.zip build/dev/sim/autoheli-sim \
	  build/dev/plugin/autoheli.so build/windows/plugin/autoheli.asi build/windows/tests/broken

# The main job: the plugin on the replacement host, driven by the bundled demo session; the
# pictures, the trace and the summary land in out/demo.
demo: sim
	bin/autoheli-sim run sim/sessions/demo.session --out out/demo

# The same demo on the DLL the release ships, dist/msvc/autoheli.asi, run under wine through
# the bridge's wine half; out/demo-dll holds what out/demo holds, to the byte.
demo-dll: sim dll-msvc
	tools/install-deps $(BRIDGE_PACKAGES)
	cmake --preset dev
	cmake --build --preset dev --target wine_half
	bin/autoheli-sim run sim/sessions/demo.session --plugin dist/msvc/autoheli.asi --out out/demo-dll

# The plugin as users install it: dist/autoheli.asi. Builds stay in their folders; these
# targets alone copy what ships to dist/.
dll: deps-windows
	cmake --preset dll
	cmake --build --preset dll
	mkdir -p dist
	cp build/dll/plugin/autoheli.asi dist/autoheli.asi
	@echo "built dist/autoheli.asi"

# The plugin in the Microsoft C++ ABI, as Windows authors build it: clang-cl and lld-link, no C
# runtime. dist/msvc/autoheli.asi. The build also makes the simulator's tests a broken plugin
# in that ABI, with its PDB, in build/msvc/tests/broken.
dll-msvc: deps-msvc
	cmake --preset msvc
	cmake --build --preset msvc
	mkdir -p dist/msvc
	cp build/msvc/plugin/autoheli.asi dist/msvc/autoheli.asi
	@echo "built dist/msvc/autoheli.asi"

# The player's release: dist/autoheli-VERSION-win64.zip, with the Microsoft-ABI DLL, the guides
# and what changed in Chinese and English, the licence and the DLL's checksum.
release: deps-msvc
	tools/install-deps $(RELEASE_PACKAGES)
	cmake --preset msvc
	cmake --build --preset release
	mkdir -p dist
	cp build/msvc/release/autoheli-$(VERSION)-win64.zip dist/
	@echo "built dist/autoheli-$(VERSION)-win64.zip"

# Per-frame cost against the floor, allocations, the key callback and the DLLs' sizes: one table.
bench: dll dll-msvc
	tools/install-deps $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/frame_bench

# The simulator's own speed: the demo and tests/sessions/ on the module and on both DLLs under
# wine, each DLL's time as a ratio to the module's, and where a DLL's time goes; then the same
# from the package unpacked in a fresh folder, its module and the release's DLL; and
# autoheli-sim.exe under wine on the demo against the Linux program on the module.
bench-sim: sim dll-msvc sim-deb sim-windows
	tools/install-deps $(BRIDGE_PACKAGES)
	cmake --build --preset dev --target autoheli wine_half
	tools/bench-sim bin/autoheli-sim build/dev/plugin/autoheli.so mingw=build/dev/wine-half-build/plugin/autoheli.asi \
	  msvc=dist/msvc/autoheli.asi
	@echo "autoheli-sim from dist/autoheli-sim_$(VERSION)_amd64.deb, unpacked:"
	unpacked=$$(mktemp -d) && dpkg-deb -x dist/autoheli-sim_$(VERSION)_amd64.deb $$unpacked && \
	  tools/bench-sim $$unpacked/usr/bin/autoheli-sim $$unpacked/usr/lib/autoheli-sim/autoheli.so \
	  msvc=dist/msvc/autoheli.asi; status=$$?; rm -rf $$unpacked; exit $$status
	tools/bench-sim-windows dist/windows/autoheli-sim.exe dist/msvc/autoheli.asi bin/autoheli-sim \
	  build/dev/plugin/autoheli.so

deps:
	tools/install-deps $(TEST_PACKAGES) $(SIM_PACKAGES)

deps-windows:
	tools/install-deps $(WINDOWS_PACKAGES)

deps-msvc:
	tools/install-deps $(MSVC_PACKAGES)

# The simulator's tests run the demo on both DLLs under wine: the build cross-builds the
# mingw-w64 one with the bridge's wine half, dll-msvc makes the one the release ships.
test-dev test-asan test-tsan: test-%: deps dll-msvc
	tools/install-deps $(BRIDGE_PACKAGES)
	cmake --preset $*
	cmake --build --preset $*
	ctest --preset $*

# The plain build's suite again, with the virtual clock starting just before 2^32.
test-wrap: test-dev
	ctest --preset wrap
	ctest --preset wrap-soon

# The whole Windows suite, once against each DLL, and autoheli-sim.exe's own.
test-windows: deps-windows dll-msvc
	tools/install-deps $(WINE_PACKAGES)
	cmake --preset windows
	cmake --build --preset windows
	ctest --preset windows

# The release's contents, and two builds of it from fresh clones byte for byte the same. After
# test-windows in make test, so that the DLL it finds in the zip is the one just tested.
test-release: release
	ctest --preset release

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
