# The two commands of the README, formatting and its check, and the clang-tidy run. Plain
# `make` builds.
JOBS ?= $(shell nproc)
KAVROD := build/default/tools/kavrod/kavrod
BUILD_LOG := build/build.log

.PHONY: build setup quiet-build demo demo-full test bench format format-check tidy

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

setup:
	@bash scripts/setup

# The build of the demo: its output goes to $(BUILD_LOG) and is shown only when it fails.
quiet-build: setup
	@mkdir -p build
	@echo "Building (output in $(BUILD_LOG)) ..."
	@if ! { cmake --preset default && cmake --build --preset default -j $(JOBS); } >$(BUILD_LOG) 2>&1; then \
		cat $(BUILD_LOG); echo "make: the build failed; its output is above and in $(BUILD_LOG)" >&2; exit 1; \
	fi

# The tour of the system (scripts/demo), short; demo-full shows every step at length.
demo: quiet-build
	@bash scripts/demo $(KAVROD) build/demo

demo-full: quiet-build
	@rm -rf build/demo build/demo-record.dm build/demo-job.spl build/demo-job.prn build/demo-text.prn
	@echo "$$ kavrod install --root build/demo"
	@$(KAVROD) install --root build/demo
	@echo
	@echo "Machine root build/demo:"
	@cd build/demo && find . -type f -print | sort
	@echo
	@echo "$$ kavrod registry --root build/demo --max-values 12"
	@$(KAVROD) registry --root build/demo --max-values 12
	@echo
	@echo "$$ kavrod printers --root build/demo"
	@$(KAVROD) printers --root build/demo
	@echo
	@echo "$$ kavrod settings --root build/demo --printer \"KAV C3520\" --defaults   (first lines)"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --defaults | head -n 12
	@echo
	@echo "$$ kavrod settings --root build/demo --printer \"KAV C3520\" --printer-data   (first lines)"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --printer-data | head -n 8
	@echo
	@echo "$$ kavrod settings --root build/demo --printer \"KAV C3520\" --save-devmode build/demo-record.dm"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --save-devmode build/demo-record.dm
	@echo
	@echo "$$ kavrod settings --root build/demo --printer \"KAV C3520\" --merge build/demo-record.dm   (first lines)"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --merge build/demo-record.dm | head -n 12
	@echo
	@echo "$$ kavrod devcaps --root build/demo --printer \"KAV C3520\" --devmode build/demo-record.dm"
	@$(KAVROD) devcaps --root build/demo --printer "KAV C3520" --devmode build/demo-record.dm
	@echo
	@echo "$$ kavrod print --root build/demo --printer \"KAV C3520\" --set 12=2 --spool build/demo-job.spl docs/examples/three-pages.json"
	@$(KAVROD) print --root build/demo --printer "KAV C3520" --set 12=2 --spool build/demo-job.spl docs/examples/three-pages.json
	@echo
	@echo "$$ kavrod dump build/demo-job.spl   (first lines)"
	@$(KAVROD) dump build/demo-job.spl | head -n 16 | cut -c 1-150
	@echo
	@echo "$$ kavrod print --root build/demo --printer \"KAV C3520\" --output build/demo-job.prn docs/examples/shapes.json"
	@$(KAVROD) print --root build/demo --printer "KAV C3520" --output build/demo-job.prn docs/examples/shapes.json
	@echo
	@echo "$$ kavrod dump build/demo-job.prn   (the KELPO the printer receives)"
	@$(KAVROD) dump build/demo-job.prn | cut -c 1-150
	@echo
	@echo "$$ kavrod print --root build/demo --printer \"KAV C3520\" --output build/demo-text.prn docs/examples/letter.txt"
	@$(KAVROD) print --root build/demo --printer "KAV C3520" --output build/demo-text.prn docs/examples/letter.txt
	@echo
	@echo "$$ kavrod dump build/demo-text.prn   (its first glyph records)"
	@$(KAVROD) dump build/demo-text.prn | grep '"op": "D' | head -n 6 | cut -c 1-150
	@echo
	@echo "$$ kavrod render build/demo-job.prn --out build/demo/shapes-%03d.png   (one PNG a printed side)"
	@$(KAVROD) render build/demo-job.prn --out build/demo/shapes-%03d.png
	@echo
	@echo "$$ kavrod render build/demo-text.prn --out build/demo/letter-%03d.png"
	@$(KAVROD) render build/demo-text.prn --out build/demo/letter-%03d.png
	@echo
	@echo "The shapes page and the letter as the printer prints them:" build/demo/shapes-*.png build/demo/letter-*.png

# The sanitize build, its output in $(TEST_BUILD_LOG) (shown when it fails), then every
# test (scripts/run-tests: one line per failing test, ctest's summary last).
TEST_BUILD_LOG := build/test-build.log
test: setup
	@mkdir -p build
	@echo "Building with the sanitizers (output in $(TEST_BUILD_LOG)) ..."
	@if ! { cmake --preset sanitize && cmake --build --preset sanitize -j $(JOBS); } >$(TEST_BUILD_LOG) 2>&1; then \
		cat $(TEST_BUILD_LOG); echo "make: the build failed; its output is above and in $(TEST_BUILD_LOG)" >&2; exit 1; \
	fi
	@bash scripts/run-tests build/sanitize $(JOBS)

# The benchmarks (docs/benchmarks.md): an optimised build of kavbench, its run, and the
# figures last, one "figure NAME VALUE" line each. BENCH_ARGS go to kavbench.
BENCH_LOG := build/bench/bench.log
bench: SHELL := /bin/bash
bench: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@set -o pipefail; build/bench/bench/kavbench $(BENCH_ARGS) | tee $(BENCH_LOG) | grep -v '^figure '
	@grep '^figure ' $(BENCH_LOG)

# Every C and C++ file of the repository, laid out by .clang-format (clang-format 14).
FORMAT_FILES := git ls-files -z '*.cpp' '*.h' '*.c'
format:
	@$(FORMAT_FILES) | xargs -0 clang-format -i

# Fails, naming the files, when one is not laid out as `make format` would lay it out.
format-check:
	@out=$$($(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror 2>&1) && exit 0; \
	files=$$(printf '%s\n' "$$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u); \
	if [ -z "$$files" ]; then \
		printf '%s\n' "$$out" >&2; echo "make: clang-format failed; its output is above" >&2; exit 1; \
	fi; \
	echo "make: these files are not laid out as .clang-format says:" >&2; \
	printf '  %s\n' $$files >&2; \
	echo "make: run 'make format' and commit what it changes" >&2; exit 1

# clang-tidy with the checks of .clang-tidy over every source of the default build (its
# compile_commands.json); a check that fires fails it. Generated sources are left out.
TIDY_SOURCES := ^$(CURDIR)/(bench|graphics|include|lib|models|outside|platform|resources|services|spooler|tests|tools)/
tidy: setup
	@cmake --preset default >/dev/null
	@run-clang-tidy -p build/default -quiet -j $(JOBS) -extra-arg=-Wno-error '$(TIDY_SOURCES)' || { \
		echo "make: clang-tidy reported the errors above (the checks of .clang-tidy); mend the code they name" >&2; \
		exit 1; }
