# make run:  install what is missing, build, start the program.
# make test: the same, then every test.
# make fuzz: the fuzz harnesses, FUZZ_SECONDS each (they also run briefly in make test).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
CMAKE_ARGS ?=

.PHONY: run test fuzz deps build build-asan clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S shell -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	$(BUILD)/veltrisca

test: build
	@scripts/test.sh $(BUILD) $(ASAN_BUILD)

fuzz: deps
	@scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) dist
