# Thin wrapper around CMake: make, make test, make example, make bench, make install.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# The plots use Debian's matplotlib, which serves /usr/bin/python3 (not any python3 on PATH).
PLOT = /usr/bin/python3 tools/hazplot.py
# The example's site of highest hazard, 14.361 E, 41.512 N: its curve and source shares.
EXAMPLE_SITE = 109

.PHONY: all configure deps deps-example program test example bench pgo install fuzz clean

# The programs only; the tests are built by make test.
all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Debian packages installed with apt-get where missing: the tests' (deps), the example's
# alone (cmake, g++, matplotlib, and GoogleTest unless CMAKE_FLAGS turns the tests off).
deps:
	bash tools/setup-deps.sh test

deps-example:
	HAZBOX_TESTS_CONFIGURED=$(if $(findstring BUILD_TESTING=OFF,$(CMAKE_FLAGS)),0,1) \
	  bash tools/setup-deps.sh example

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target hazbox

test: deps all
	cmake --build $(BUILD) -j $(JOBS) --target tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds hazbox alone and runs the bundled deck into out/.
example: deps-example program
	mkdir -p out
	$(BUILD)/hazbox --export out/region-export --return-periods 2475 --units g examples/region.deck \
	  out/region.report out/region.aux02 out/region.aux03; status=$$?; echo "exit status $$status"; \
	  test $$status -eq 0
	$(PLOT) map out/region-export/map.csv --years 50 -o out/region-map.png
	$(PLOT) map out/region-export/map.csv --return-period 2475 -o out/region-map-2475.png
	$(PLOT) curve out/region-export/curves.csv --site $(EXAMPLE_SITE) -o out/region-curve.png
	$(PLOT) sources out/region-export/sources.csv --site $(EXAMPLE_SITE) --years 50 \
	  -o out/region-sources.png

# Benchmark decks at the program's limits: CPU, wall time, memory and phases per deck; see README.
bench: program
	cmake --build $(BUILD) -j $(JOBS) --target bench_decks bench_run
	bash bench/run_bench.sh $(BUILD) out/bench

# hazbox built with the profile of its own runs on the bench decks, into $(PGO_BUILD)/hazbox
# (tools/pgo_build.sh); the plain build above does without it.
PGO_BUILD ?= build-pgo
pgo:
	bash tools/pgo_build.sh $(PGO_BUILD) $(JOBS)

# The programs into $(PREFIX)/bin.
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The fuzz targets (clang, libFuzzer with ASan and UBSan) for SECONDS seconds each, side by side
# on JOBS workers in all: the deck (seeded with the test decks; out/fuzz/), hazbox-export's
# work-file readers (out/fuzz-work-files/) and hazbox-merge's manifest reader
# (out/fuzz-manifest/). New inputs go to OUT/corpus, findings to OUT/.
SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
FUZZ_SIDE_JOBS = $(shell j=$$(( $(JOBS) / 4 )); echo $$(( j > 0 ? j : 1 )))
FUZZ_DECK_JOBS = $(shell j=$$(( $(JOBS) - 2 * $(FUZZ_SIDE_JOBS) )); echo $$(( j > 0 ? j : 1 )))
fuzz:
	bash tools/setup-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DHAZBOX_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_deck fuzz_work_files fuzz_manifest
	bash fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz_deck $(SECONDS) $(FUZZ_DECK_JOBS) out/fuzz & deck=$$!; \
	bash fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz_work_files $(SECONDS) $(FUZZ_SIDE_JOBS) \
	  out/fuzz-work-files - fuzz/corpus-work-files & work=$$!; \
	bash fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz_manifest $(SECONDS) $(FUZZ_SIDE_JOBS) \
	  out/fuzz-manifest - fuzz/corpus-manifest & manifest=$$!; \
	status=0; for p in $$deck $$work $$manifest; do wait $$p || status=1; done; exit $$status

clean:
	rm -rf $(BUILD) out
