# Orvalis: the two commands of the README.
#   make run [FILE=path]   install missing packages, configure, build, start the application
#   make test              install missing packages, configure, build, run every test
.PHONY: run test

BUILD_DIR := build
JOBS ?= $(shell nproc)
PYTHON := /usr/bin/python3

define setup
	./scripts/install-deps.sh
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DPython3_EXECUTABLE=$(PYTHON) -DORV_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
endef

run:
	$(setup)
	./scripts/run-app.sh $(BUILD_DIR)/src/app/orvalis $(if $(FILE),"$(FILE)")

test:
	$(setup)
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j $(JOBS)
