BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench package clean

setup:
	@./scripts/setup

build: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/orvane

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	@for b in $$(cat $(BUILD_DIR)/bench_list.txt); do echo "== $$b"; ./$(BUILD_DIR)/bin/$$b || exit 1; done

package: build
	@cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR)

# The Windows build, cross-built with MinGW-w64 into build-windows/ (see README).
WINDOWS_BUILD_DIR ?= build-windows
export ORVANE_WINDOWS_CACHE ?= $(HOME)/.cache/orvane-windows

.PHONY: windows-setup windows test-windows windows-installer

windows-setup: setup
	@./scripts/windows/setup
	@./cmake/windows/third_party.sh > /dev/null

windows: windows-setup
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/windows/toolchain.cmake > /dev/null
	@nice -n 10 cmake --build $(WINDOWS_BUILD_DIR) -j 8

# The Windows build's tests under Wine, in a private network namespace (port 8010); the
# Linux program audits the same photos beside it.
test-windows: windows-installer
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orvane orvane-worker face_model_bundle
	@unshare --net sh -c 'ip link set lo up; /usr/bin/python3 tests/windows/wine_tests.py $(WINDOWS_BUILD_DIR) $(BUILD_DIR) .'

windows-installer: windows
	@nice -n 10 cmake --build $(WINDOWS_BUILD_DIR) --target windows_installer
