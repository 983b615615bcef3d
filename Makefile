# One-command entry points. Each installs what it needs on a fresh Debian 12 machine.
.PHONY: demo test test-dev test-asan test-tsan test-windows dll deps deps-windows clean

TEST_PACKAGES    = cmake ninja-build g++ libgtest-dev libgmock-dev
WINDOWS_PACKAGES = cmake ninja-build g++-mingw-w64-x86-64-posix
WINE_PACKAGES    = googletest wine wine64
SIM_PACKAGES     = libfreetype-dev libpng-dev fonts-wqy-microhei tmux

# Every test: the plain build, the same suite under ASan+UBSan and under TSan, and the
# shipped Windows DLL under wine.
test: test-dev test-asan test-tsan test-windows

# The main job: the plugin on the replacement host, driven by the bundled demo session; the
# pictures, the trace and the summary land in out/demo.
demo: deps
	cmake --preset dev
	cmake --build --preset dev --target autoheli-sim
	build/dev/sim/autoheli-sim run sim/sessions/demo.session --out out/demo

# The plugin as users install it: dist/autoheli.asi.
dll: deps-windows
	cmake --preset dll
	cmake --build --preset dll
	@echo "built dist/autoheli.asi"

deps:
	tools/install-deps $(TEST_PACKAGES) $(SIM_PACKAGES)

deps-windows:
	tools/install-deps $(WINDOWS_PACKAGES)

test-dev test-asan test-tsan: test-%: deps
	cmake --preset $*
	cmake --build --preset $*
	ctest --preset $*

test-windows: deps-windows
	tools/install-deps $(WINE_PACKAGES)
	cmake --preset windows
	cmake --build --preset windows
	ctest --preset windows

clean:
	rm -rf build dist out
