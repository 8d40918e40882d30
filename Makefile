# Thin wrapper over CMake: `make run` starts the shell with the plugin, `make test` runs the tests.
# Both first install the Debian packages they need (tools/packages.sh), as .ci/run does.
BUILD ?= build
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
JOBS ?= 4
MAKEFLAGS += --no-print-directory

.PHONY: all build run test install bench bench-quick bench-binary bench-shells bench-history bench-readme-plot test-sanitize \
        fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	@tools/quietly.sh "Configuring $(BUILD)/" $(BUILD)/configure.log \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# Installs what the parts $(1) need when it is missing (tools/packages.sh), then configures once.
prepare = tools/packages.sh $(1) && $(MAKE) -s $(BUILD)/CMakeCache.txt

# Stops with CMake's note when the part in folder $(1) was left out for a missing package, after a
# fresh configure has looked for it once more.
require_part = if [ -f $(BUILD)/missing-$(1).txt ]; then cmake $(BUILD) >/dev/null 2>&1; fi; \
  if [ -f $(BUILD)/missing-$(1).txt ]; then cat $(BUILD)/missing-$(1).txt >&2; exit 1; fi

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel $(JOBS)

# What make adds to its recipes' environment: its own variables and those set on its command line.
# The shell starts without them, so that a `make` typed in it is not a sub-make of this one.
make_environment = MAKEFLAGS MAKELEVEL MAKEOVERRIDES MFLAGS MAKE_TERMOUT MAKE_TERMERR _ \
  $(foreach name,$(.VARIABLES),$(if $(filter command,$(origin $(name))),$(name)))

# Once the shell has run, its status is the session's, not make's: make could pass it on only with
# an error line that reads as a failed build.
run:
	@$(call prepare,shell)
	@tools/quietly.sh "Building kivsh and Echolog.so" $(BUILD)/build.log \
	  cmake --build $(BUILD) --target kivsh --parallel $(JOBS)
	@env $(addprefix -u ,$(make_environment)) $(BUILD)/kivsh/kivsh || true

test:
	@$(call prepare,shell tests)
	@$(call require_part,tests)
	@tools/quietly.sh "Building kivsh, Echolog.so and the tests" $(BUILD)/build.log \
	  cmake --build $(BUILD) --parallel $(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j 2

# Builds what the install needs (not the tests or benchmarks) and installs it under PREFIX.
install:
	@$(call prepare,shell)
	cmake --build $(BUILD) --target kivsh Echolog echolog_list_static --parallel $(JOBS)
	cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-minimal

# Every benchmark, three times, a group at a time (about 13 minutes): tables on standard output and
# in $(BUILD)/bench/full/, the sort plot there too when gnuplot is installed.
bench: bench-binary
	@bench/run.sh $(BUILD) full

# A first look in about a minute and a half: the smallest sizes, once each.
bench-quick: bench-binary
	@bench/run.sh $(BUILD) quick

# kivsh against dash, bash, mksh, busybox sh, zsh and yash on bench/workloads/, whole processes in
# turns (about 35 minutes; RUNS=N rounds, 5 by default).
RUNS ?= 5
bench-shells:
	@$(call prepare,shell shells)
	@tools/quietly.sh "Building kivsh and Echolog.so" $(BUILD)/build.log \
	  cmake --build $(BUILD) --target kivsh --parallel $(JOBS)
	python3 bench/shells.py $(BUILD)/kivsh/kivsh --runs $(RUNS)

# kivsh on a history of 1e6 records over three machines' files: start-up at a pseudo-terminal
# against an empty history, and recall against grep -F (about half a minute; PAIRS=N, 21 default).
PAIRS ?= 21
bench-history:
	@$(call prepare,shell shells)
	@tools/quietly.sh "Building kivsh and Echolog.so" $(BUILD)/build.log \
	  cmake --build $(BUILD) --target kivsh --parallel $(JOBS)
	python3 bench/history_scale.py $(BUILD)/kivsh/kivsh --pairs $(PAIRS)

bench-binary:
	@$(call prepare,shell bench)
	@$(call require_part,bench)
	@tools/quietly.sh "Building the benchmarks" $(BUILD)/build.log \
	  cmake --build $(BUILD) --target echolog_bench --parallel $(JOBS)

# Redraws the sort plot of docs/benchmarks.md, bench/sort.png, from the last full `make bench`.
bench-readme-plot:
	@test -f $(BUILD)/bench/full/sort.tsv || { echo "Run make bench first." >&2; exit 1; }
	gnuplot -e "data='$(BUILD)/bench/full/sort.tsv'; output='bench/sort.png'" bench/plot.gp

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/.
test-sanitize:
	@tools/packages.sh shell tests
	cmake --preset sanitize
	cmake --build --preset sanitize --parallel $(JOBS)
	ctest --preset sanitize

# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for FUZZ_SECONDS, starting
# from the seeds in fuzz/corpus/ (new inputs go to build-fuzz/corpus/, the seeds stay as they are).
FUZZ_SECONDS ?= 60
fuzz:
	@tools/packages.sh shell ci
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS)
	for target in parse expand in_shell list hook; do \
	  mkdir -p build-fuzz/corpus/$$target && \
	  ./build-fuzz/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done
