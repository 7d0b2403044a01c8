# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD := build
TEST_BUILD := build/sanitize

.PHONY: run test build deps test-deps bench clean pictures web web-deps web-build web-for-test web-test-deps web-bench klas klas-build

deps:
	@sh scripts/install-deps.sh run

test-deps:
	@sh scripts/install-deps.sh web

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEEG_TESTS=OFF -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target weeg weegcln

run: build
	@./$(BUILD)/weeg

# The class server on its SQLite default (klasdata/), with the page of make web.
KLAS_ARGS ?= --data klasdata
klas-build:
	@sh scripts/install-deps.sh klas
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEEG_TESTS=OFF -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target weegklas

klas: klas-build
	@[ -f $(BUILD)/web/index.html ] || $(MAKE) web
	@./$(BUILD)/weegklas serve $(KLAS_ARGS)

test: test-deps web-for-test web-test-deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWEEG_SANITIZE=ON -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@sh scripts/run-ctest.sh $(TEST_BUILD) -j $(JOBS)

bench: test-deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DWEEG_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)

# The browser build: build/web holds the page (serve that folder).
web: web-deps web-build

# Only what the page's build needs; make test brings its browser tests' own.
web-deps:
	@sh scripts/install-deps.sh page

web-build:
	@mkdir -p build && emcmake cmake -S web -B build/web-obj -DCMAKE_BUILD_TYPE=Release >build/web-configure.log 2>&1 \
	  || { cat build/web-configure.log; exit 1; }
	@cmake --build build/web-obj -j $(JOBS)

# The tests use the page where it can be built; without emscripten its
# browser tests say they are skipped, and a page older than its sources is
# put aside (build/web.stale) so that no test runs against it.
WEB_SOURCES = web apps platform shell console equation exercises theory game reset report
web-for-test:
	@if command -v emcmake >/dev/null; then $(MAKE) web-build; \
	elif [ -f build/web/weeg.wasm ] && [ -n "$$(find $(WEB_SOURCES) -newer build/web/weeg.wasm -type f \
	    -not -path '*/node_modules/*' -print -quit)" ]; then \
	  rm -rf build/web.stale && mv build/web build/web.stale && \
	  echo "emscripten is missing and build/web is older than its sources: put aside as build/web.stale, no browser tests"; \
	else echo "emscripten is missing: no browser tests"; fi

# Size, start-up, idle CPU and key latency of the page in headless Chromium.
web-bench: web test-deps web-test-deps
	@node bench/web_measure.mjs

# The browser tests' driver (playwright-core), from web/package-lock.json.
web-test-deps:
	@command -v npm >/dev/null || exit 0; \
	[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || (cd web && npm ci --no-audit --no-fund >/dev/null)
	@command -v npm >/dev/null || exit 0; \
	[ server/tests/oidc/node_modules/.package-lock.json -nt server/tests/oidc/package-lock.json ] || (cd server/tests/oidc && npm ci --no-audit --no-fund >/dev/null)

# The README's pictures, made headless (exit status 75: the keys ran out, as
# intended, with the screen still up).
PICTURE = ./$(BUILD)/weeg --headless --clock 12:00:00.00
pictures: build
	@mkdir -p docs
	@$(PICTURE) --keys '{Enter}{Enter}' --png docs/main-menu.png 2>/dev/null || [ $$? -eq 75 ]
	@$(PICTURE) --keys '{Enter}{Enter}31{Enter}10{Enter}' --png docs/exercise.png 2>/dev/null || [ $$? -eq 75 ]
	@$(PICTURE) --keys '{Enter}{Enter}4{Enter}{Enter}3{Enter}{wait 3000}' --png docs/game.png 2>/dev/null || [ $$? -eq 75 ]
	@echo "docs/main-menu.png docs/exercise.png docs/game.png"

clean:
	rm -rf $(BUILD)

# Installing (PREFIX, DESTDIR as usual) and the Debian package.
PREFIX ?= /usr/local
.PHONY: install uninstall deb icon

# weegklas too where its libraries are there (sh scripts/install-deps.sh
# klas), with the page when make web has built it.
install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEEG_TESTS=OFF -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target weeg_installables
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

deb:
	@sh scripts/install-deps.sh deb
	@sh packaging/build-deb.sh build/deb $(JOBS)

# Remakes share/icons/ from the game's title screen (kept in the repository).
icon: build
	@sh scripts/install-deps.sh deb
	@sh packaging/make-icons.sh $(BUILD)/weeg
