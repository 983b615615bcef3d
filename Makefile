# One-command entry points. Each installs what it needs on a fresh Debian 12 machine.
.PHONY: test test-dev test-asan test-tsan deps clean

TEST_PACKAGES = cmake ninja-build g++ libgtest-dev libgmock-dev

# Every test: the plain build, then the same suite under ASan+UBSan and under TSan.
test: test-dev test-asan test-tsan

deps:
	tools/install-deps $(TEST_PACKAGES)

test-dev test-asan test-tsan: test-%: deps
	cmake --preset $*
	cmake --build --preset $*
	ctest --preset $*

clean:
	rm -rf build dist out
