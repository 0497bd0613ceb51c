# ZERIK: `make run` builds and starts the editor, `make check` builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: setup setup-test build run check test asan-test bench clean install deb demo pictures screenshots

# What building and running needs; setup-test adds what the tests and measurements need.
setup:
	@sh scripts/setup.sh run

setup-test:
	@sh scripts/setup.sh test

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zerik

# Configured again so that a tree built before the test packages came finds them now.
test: setup-test build
	cmake -S . -B $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: setup-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZERIK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check: test asan-test

# Installs under $(PREFIX) (default /usr/local); DESTDIR stages the tree, as packagers expect.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package $(DEB_BUILD)/zerik_<version>_<arch>.deb, built for /usr in a tree of its own.
DEB_BUILD ?= build-deb
deb:
	@sh scripts/setup.sh deb
	JOBS=$(JOBS) sh scripts/deb.sh $(DEB_BUILD)

# Replays demo/sketch.zs headless: $(BUILD)/demo.plt and $(BUILD)/demo.png, the picture also as docs/demo.png.
demo: build
	rm -f $(BUILD)/demo.plt $(BUILD)/demo.png
	cd $(BUILD) && ./zerik --script $(CURDIR)/demo/sketch.zs > /dev/null
	mkdir -p docs
	cp $(BUILD)/demo.png docs/demo.png

# The README's export pictures: the demo drawing exported to PDF and rendered, and the same
# file as hp2xx converts it (docs/export-pdf.png, docs/export-hp2xx.png); a gnuplot plot as
# the editor reads it and as hp2xx draws it (docs/import-zerik.png, docs/import-hp2xx.png).
pictures: setup-test demo
	sh scripts/pictures.sh $(BUILD)

# Makes docs/window.png from the real window on a virtual X server (Xvfb): the demo drawing
# read at start, scaled twice, the readout on, Дуга asking.
screenshots: setup-test demo
	sh scripts/screenshots.sh $(BUILD)

bench: setup-test
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZERIK_BENCH=ON
	cmake --build build-release -j $(JOBS)
	./build-release/bench/zerik_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	python3 bench/compare.py build-release

# Fuzzes the drawing-file reader with libFuzzer for FUZZ_SECONDS (on FUZZ_WORKERS processes);
# new inputs collect in build-fuzz/corpus, a failing input lands in build-fuzz/.
FUZZ_SECONDS ?= 300
FUZZ_WORKERS ?= 1
.PHONY: fuzz
fuzz: setup-test
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	mkdir -p build-fuzz/corpus
	./build-fuzz/hpgl_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_WORKERS) -timeout=10 \
	  -dict=fuzz/hpgl.dict -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release build-fuzz build-deb
