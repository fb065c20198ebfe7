# make run:  install what is missing, build, start the program.
# make test: the same, then every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CMAKE_ARGS ?=

.PHONY: run test deps build build-asan clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S shell -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	$(BUILD)/veltrisca

test: build
	@scripts/test.sh $(BUILD) $(ASAN_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist
