# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD := build
TEST_BUILD := build/sanitize

.PHONY: run test build deps test-deps bench clean

deps:
	@sh scripts/install-deps.sh run

test-deps:
	@sh scripts/install-deps.sh test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEEG_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target weeg weegcln

run: build
	@./$(BUILD)/weeg

test: test-deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWEEG_SANITIZE=ON -DWEEG_BENCH=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: test-deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DWEEG_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Installing (PREFIX, DESTDIR as usual) and the Debian package.
PREFIX ?= /usr/local
.PHONY: install uninstall deb icon

install: build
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
