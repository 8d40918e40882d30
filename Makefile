# Thin wrapper over CMake: `make run` starts the shell with the plugin, `make test` runs the tests.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all build run test test-sanitize fuzz bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel 4

run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target kivsh --parallel 4
	./$(BUILD)/kivsh/kivsh

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz

# Runs every benchmark (several minutes), prints the tables and draws bench/sort.png.
bench: build
	./$(BUILD)/bench/echolog_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
	  --benchmark_out=$(BUILD)/bench/results.json --benchmark_out_format=json
	python3 bench/report.py $(BUILD)/bench/results.json $(BUILD)/bench/sort.tsv | tee $(BUILD)/bench/results.md
	gnuplot -e "data='$(BUILD)/bench/sort.tsv'; output='bench/sort.png'" bench/plot.gp

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/.
test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize --parallel 4
	ctest --preset sanitize

# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for FUZZ_SECONDS, starting
# from the seeds in fuzz/corpus/ (new inputs go to build-fuzz/corpus/, the seeds stay as they are).
FUZZ_SECONDS ?= 60
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel 4
	for target in parse list hook; do \
	  mkdir -p build-fuzz/corpus/$$target && \
	  ./build-fuzz/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done
