# Everyday commands; see README.md.
JOBS ?= $(shell nproc)

.PHONY: deps test test-asan test-tsan bench render fuzz clean

deps:
	@bash scripts/install-deps

build/%/build.ninja: deps
	cmake --preset $*

test: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@set -e; for b in build/release/bin/bench_*; do echo "== $$b"; "$$b" --benchmark_min_time=0.2; done

# Both fuzz targets in turn on $(JOBS) processes; ORV_FUZZ_SECONDS sets their total time.
fuzz: deps
	ORV_FUZZ_JOBS=$(JOBS) bash scripts/fuzz

# Renders every sample material (or every material of ORV=FILE) into renders/; see scripts/render.
render: deps
	ORV="$(ORV)" bash scripts/render

clean:
	rm -rf build
