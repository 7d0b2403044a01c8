# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD := build
TEST_BUILD := build/sanitize

.PHONY: run test build deps test-deps bench clean pictures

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
