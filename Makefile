# Thin driver over CMake: the build itself lives in CMakeLists.txt.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
# The Release build that make, make test, make demo, make install and make package share.
BUILD_DIR ?= build
CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

.PHONY: all test sanitize-test demo install uninstall package windows windows-test windows-e2e windows-test-build lint-windows bench bench-full bench-build bench-windows fuzz verify-format format lint clean

# What make install puts in place, and nothing more: the tests are built by make test.
all:
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Stops with the line that configuring wrote when the build in folder $(1) has no tests.
tests_on = @if [ -f "$(1)/tests_off.txt" ]; then cat "$(1)/tests_off.txt" >&2; exit 1; fi

test: all
	$(call tests_on,$(BUILD_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target test_programs
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) sanitize-test
	python3 tools/skip_summary.py $(BUILD_DIR) build-sanitize

sanitize-test:
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFDBUTIL_SANITIZE=ON $(CMAKE_FLAGS)
	$(call tests_on,build-sanitize)
	cmake --build build-sanitize -j $(JOBS) --target all test_programs
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# About 20 MB: 250,000 records of 80 bytes, some 19,500 blocks for the pass.
DEMO_RECORDS ?= 250000
# The folder that holds the sample database and that the program works in.
DEMO_DIR ?= demo

# Builds the program alone, without the tests, so that the menu comes up soon. The sample
# goes only where no database is, or the demo's own from before: first, so that a folder
# with a database of its own stops the demo before anything is built.
demo:
	python3 tools/demo_database.py --records $(DEMO_RECORDS) "$(DEMO_DIR)"
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target fdbutil
	@echo
	@echo "$(DEMO_DIR)/allfiles.dat holds a sample database of $(DEMO_RECORDS) records" \
	  "($$(($(DEMO_RECORDS) * 80 / 1000000)) MB)"
	@echo "naming files on the drives C:, D: and E:. fdbutil starts in $(DEMO_DIR)/ with its menu:"
	@echo "  1    runs the pass: every E: becomes F:, while the progress bar grows;"
	@echo "       then the report shows the counters"
	@echo "  any  key after the report returns to the menu"
	@echo "  2    ends the program"
	@echo "Each make demo writes a new sample, so the pass has something to change again."
	@if [ -t 0 ]; then printf 'Press Enter to start. '; read answer; fi
	"$(BUILD_DIR)/fdbutil" -C "$(DEMO_DIR)"

# The lists of what was installed and of the folders made for it are kept apart from those
# of CMake, which the staging install of make package writes over. The folders add up over
# the installs until make uninstall.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
	cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed_files.txt
	cat $(BUILD_DIR)/install_folders.txt >> $(BUILD_DIR)/installed_folders.txt

# Removes what the last make install put in place, and the folders that installs made and
# left empty; give it the same DESTDIR.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD_DIR)/installed_files.txt \
	  -DFOLDERS=$(BUILD_DIR)/installed_folders.txt -P cmake/uninstall.cmake

# A Debian package of the Release build, named fdbutil_VERSION_ARCH.deb, in the build folder;
# where the cross compiler is installed also fdbutil-VERSION-win64.zip of the Windows build,
# in its folder (WINDOWS_BUILD_DIR= leaves it out).
package: all
	cmake --build $(BUILD_DIR) --target package
	@if [ -z "$(WINDOWS_BUILD_DIR)" ]; then :; \
	elif command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	  $(MAKE) windows WINDOWS_BUILD_DIR="$(WINDOWS_BUILD_DIR)" && \
	  cmake --build "$(WINDOWS_BUILD_DIR)" --target package; \
	else \
	  echo "make package: no Windows zip without g++-mingw-w64-x86-64-posix"; \
	fi

# The Windows build, cross-compiled with MinGW-w64: build-windows/fdbutil.exe, one static file.
WINDOWS_CONFIGURE = cmake -S . -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

WINDOWS_BUILD_DIR ?= build-windows

# Without the cross compiler CMake would stop with a message that names no package.
WINDOWS_COMPILER = x86_64-w64-mingw32-g++-posix
ifneq ($(filter windows windows-test windows-e2e windows-test-build lint-windows bench-windows,$(MAKECMDGOALS)),)
  ifeq ($(shell command -v $(WINDOWS_COMPILER)),)
    $(error $(WINDOWS_COMPILER) is missing (apt-get install g++-mingw-w64-x86-64-posix))
  endif
endif

windows:
	$(WINDOWS_CONFIGURE) -B $(WINDOWS_BUILD_DIR) -DFDBUTIL_TESTS=OFF
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

# The unit tests of the Windows build, run under Wine with a prefix of their own.
windows-test: windows-test-build
	tools/with_wine.sh build-windows-test/fdbutil.exe \
	  ctest --test-dir build-windows-test --output-on-failure -j $(JOBS) -LE wine-e2e

# The end-to-end tests of the Windows build: the real fdbutil.exe under Wine, in batch mode
# and in tmux, in one prefix for the run.
windows-e2e: windows-test-build
	tools/with_wine.sh build-windows-test/fdbutil.exe \
	  ctest --test-dir build-windows-test --output-on-failure -j $(JOBS) -L wine-e2e

windows-test-build:
	$(WINDOWS_CONFIGURE) -B build-windows-test -DFDBUTIL_TESTS=ON
	cmake --build build-windows-test -j $(JOBS) --target all test_programs

# The quick form, a few minutes without root: the disk of the build and a tmpfs.
bench: bench-build
	python3 bench/run.py --build build-bench

# Every contender and workload, and as root ext4, XFS and btrfs images on loop devices.
bench-full: bench-build
	python3 bench/run.py --build build-bench --full

bench-build:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDBUTIL_TESTS=OFF -DFDBUTIL_BENCH=ON
	cmake --build build-bench -j $(JOBS)

# fdbutil.exe against its floor in Win32 calls, in paired rounds under one Wine server, which
# runs with the programs on the one processor BENCH_WINDOWS_CPU.
BENCH_WINDOWS_CPU ?= $(shell echo $$(($$(nproc) - 1)))
bench-windows:
	$(WINDOWS_CONFIGURE) -B build-bench-windows -DFDBUTIL_TESTS=OFF -DFDBUTIL_BENCH=ON
	cmake --build build-bench-windows -j $(JOBS)
	taskset -c $(BENCH_WINDOWS_CPU) tools/with_wine.sh build-bench-windows/fdbutil.exe \
	  python3 bench/run_windows.py --build build-bench-windows

fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFDBUTIL_TESTS=OFF -DFDBUTIL_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	python3 fuzz/run.py --build build-fuzz

verify-format:
	cmake -S . -B build-verify -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDBUTIL_TESTS=OFF -DFDBUTIL_VERIFY=ON
	cmake --build build-verify -j $(JOBS)
	build-verify/tools/verify_format/verify_format

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The layer check of src/, then clang-tidy with the checks of .clang-tidy over every C++
# source; any finding fails.
lint:
	tools/check_layers.sh
	tools/lint.sh $(JOBS)

# The same over the Windows sources, with the headers of the cross-build.
lint-windows:
	tools/lint_windows.sh $(JOBS)

clean:
	rm -rf build build-sanitize build-bench build-bench-windows build-fuzz build-verify build-lint build-lint-windows build-windows \
	  build-windows-test demo
