# ZERIK: `make run` builds and starts the editor, `make check` builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: setup build run check test asan-test bench clean install demo screenshots

setup:
	@sh scripts/setup.sh

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zerik

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZERIK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check: test asan-test

# Installs under $(PREFIX) (default /usr/local); DESTDIR stages the tree, as packagers expect.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# Replays demo/sketch.zs headless: $(BUILD)/demo.plt and $(BUILD)/demo.png, the picture also as docs/demo.png.
demo: build
	rm -f $(BUILD)/demo.plt $(BUILD)/demo.png
	cd $(BUILD) && ./zerik --script $(CURDIR)/demo/sketch.zs > /dev/null
	mkdir -p docs
	cp $(BUILD)/demo.png docs/demo.png

# Makes docs/window.png from the real window on a virtual X server (Xvfb): the demo drawing
# read at start, scaled twice, the readout on, Дуга asking.
screenshots: demo
	sh scripts/screenshots.sh $(BUILD)

bench: setup
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS)
	./build-release/bench/zerik_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	python3 bench/compare.py build-release

# Fuzzes the drawing-file reader with libFuzzer for FUZZ_SECONDS (on FUZZ_WORKERS processes);
# new inputs collect in build-fuzz/corpus, a failing input lands in build-fuzz/.
FUZZ_SECONDS ?= 300
FUZZ_WORKERS ?= 1
.PHONY: fuzz
fuzz: setup
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	mkdir -p build-fuzz/corpus
	./build-fuzz/hpgl_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_WORKERS) -timeout=10 \
	  -dict=fuzz/hpgl.dict -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-release build-fuzz
