# make test: install what is missing, build everything, run every test.
# make run:  build and start the dedicated server in the foreground.
# make run-announce: build and start a local announce service in the foreground.
# make play: build and start the game client.
# make pluvane: build and start the erosion tool in its window on the default input maps.
# make pluvane-maps: build and erode the default input maps unattended, writing the map sources.
# make fuzz: build the libFuzzer programs with clang in $(FUZZ_DIR) (see README.md).
BUILD_DIR ?= build
# The clang fuzz tree: every library instrumented, one program per fuzz target in $(FUZZ_DIR)/fuzz.
FUZZ_DIR ?= build-fuzz
# The server's program folder for make run: settings, log, data folders and saves live there.
RUN_DIR ?= $(BUILD_DIR)/run
# The local announce service's program folder: its settings, log, accounts and key pair.
ANNOUNCE_DIR ?= $(BUILD_DIR)/announce
# The game client's program folder for make play, shared with the single-player servers it starts.
PLAY_DIR ?= $(BUILD_DIR)/play
# The erosion tool's program folder: Pluvane.cfg, its shaders, input maps, log and output maps.
PLUVANE_DIR ?= $(BUILD_DIR)/pluvane
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run run-announce play pluvane pluvane-maps fuzz clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Suites that open windows need a display: the whole run goes under a virtual one. A test that
# fails runs once more (its first output stays in the log): the game tests run real clients and
# servers side by side, and on a two-core machine one of them can starve another of frames.
test: build
	cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2

# The server runs in the foreground until Ctrl-C (or "Exit" typed on its console). A missing
# Server.cfg in the run folder is written from the default one first; the content the server
# shares with its clients (data/shared, with the interface skins the build makes; see
# scripts/stage-content) and the default world's map sources are linked in from the source tree. The first start generates the default world and saves it in
# $(RUN_DIR)/data/private/Default Map.dat; later starts load it (delete it for a new world).
run: build
	mkdir -p $(RUN_DIR)/data/private
	test -f $(RUN_DIR)/Server.cfg || cp data/Server.cfg $(RUN_DIR)/Server.cfg
	scripts/stage-content $(BUILD_DIR) $(RUN_DIR)
	if [ ! -e "$(RUN_DIR)/data/private/noise sources" ]; then ln -sfn "$(CURDIR)/data/private/noise sources" "$(RUN_DIR)/data/private/noise sources"; fi
	VOSTREL_HOME=$(abspath $(RUN_DIR)) $(abspath $(BUILD_DIR))/bin/Server

# The announce service runs until Ctrl-C. On its first start it makes its account file and key
# pair in $(ANNOUNCE_DIR)/data/announce and prints its public key (also in announce.pub there):
# put it in the server's "Announce Server Key" setting.
run-announce: build
	mkdir -p $(ANNOUNCE_DIR)
	test -f $(ANNOUNCE_DIR)/AnnounceService.cfg || cp data/AnnounceService.cfg $(ANNOUNCE_DIR)/AnnounceService.cfg
	VOSTREL_HOME=$(abspath $(ANNOUNCE_DIR)) $(abspath $(BUILD_DIR))/bin/AnnounceService

# The client runs until its window is closed (or Ctrl-C). Its folder gets Vostrel.cfg from
# data/Vostrel.cfg when it has none, the shipped scripts and content linked in, and what a
# single-player server started by the client needs there (Server.cfg listening on the client's
# "Single Player Port", the shared content, the map sources); see scripts/prepare-play.
play: build
	scripts/prepare-play $(PLAY_DIR) $(BUILD_DIR)
	VOSTREL_HOME=$(abspath $(PLAY_DIR)) $(abspath $(BUILD_DIR))/bin/Vostrel

# The tool erodes for 6001 frames, then shows "Done! press esc to quit"; Escape ends it. Its
# folder gets Pluvane.cfg from data/pluvane when it has none, the shaders linked in and the
# default input maps made once (see scripts/prepare-pluvane).
pluvane: build
	scripts/prepare-pluvane $(PLUVANE_DIR) $(BUILD_DIR)
	VOSTREL_HOME=$(abspath $(PLUVANE_DIR)) $(abspath $(BUILD_DIR))/bin/Pluvane

# The same run on a virtual display, ended once heightmap.dds, sedimentmap.dds and watermap.dds
# are written in $(PLUVANE_DIR); copy them into a server's "data/private/noise sources/".
pluvane-maps: build
	scripts/prepare-pluvane $(PLUVANE_DIR) $(BUILD_DIR)
	scripts/erode-default-maps $(PLUVANE_DIR) $(BUILD_DIR)

fuzz:
	./scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVOSTREL_BUILD_FUZZERS=ON -DVOSTREL_BUILD_TESTS=OFF -DVOSTREL_BUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
