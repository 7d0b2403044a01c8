# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD := build
TEST_BUILD := build/sanitize

.PHONY: run test build deps test-deps bench clean web web-deps web-build web-test-deps

deps:
	@sh scripts/install-deps.sh run

test-deps:
	@sh scripts/install-deps.sh web

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEEG_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target weeg weegcln

run: build
	@./$(BUILD)/weeg

test: test-deps web-build web-test-deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWEEG_SANITIZE=ON -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: test-deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DWEEG_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)

# The browser build: build/web holds the page (serve that folder).
web: web-deps web-build

web-deps:
	@sh scripts/install-deps.sh web

web-build:
	@emcmake cmake -S web -B build/web-obj -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/web-obj -j $(JOBS)

# The browser tests' driver (playwright-core), from web/package-lock.json.
web-test-deps:
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || (cd web && npm ci --no-audit --no-fund >/dev/null)

clean:
	rm -rf $(BUILD)
