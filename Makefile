# make run     boot the example kernel in QEMU, from a boot loader and from UEFI firmware
# make image KERNEL=file [KERNEL_BSS_SIZE=bytes] [OUT=file]
#              wrap a kernel of your own
# make test    run every test
# make lint    check the formatting, and run clang-tidy
# make bench [KERNEL=file]
#              count the instructions of a boot, beside liblzma's
#
# Each installs the Debian packages that it lacks. Everything built goes under build/.

SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

KERNEL_BSS_SIZE ?= 0
OUT ?= build/quarn.img

# These reach the scripts through the environment, unexpanded, so that any file name is safe.
override KERNEL := $(value KERNEL)
override KERNEL_BSS_SIZE := $(value KERNEL_BSS_SIZE)
override OUT := $(value OUT)
export KERNEL KERNEL_BSS_SIZE OUT

# $(call build,TARGETS) installs the packages of the current command and builds for ARM.
define build
scripts/install-packages $@
test -e build/build.ninja || cmake -S . -B build -G Ninja --log-level=WARNING >/dev/null
cmake --build build --target $(1) -- --quiet | sed '/^ninja: no work to do/d'
endef
configure_tests = test -e build/host/build.ninja || \
  cmake -S tests -B build/host -G Ninja --log-level=WARNING >/dev/null

.PHONY: run image test lint bench clean
.NOTPARALLEL:
.SILENT:

run:
	$(call build,image_parts example_kernel)
	scripts/wrap-kernel build/example_kernel.bin 0 build/example.img build/example.elf
	scripts/run-example build/example.img

image:
	scripts/wrap-kernel --check "$$KERNEL" "$$KERNEL_BSS_SIZE" "$$OUT"
	$(call build,image_parts)
	scripts/wrap-kernel "$$KERNEL" "$$KERNEL_BSS_SIZE" "$$OUT" build/quarn.elf

test:
	$(call build,all)
	$(configure_tests)
	cmake --build build/host
	ctest --test-dir build/host --output-on-failure --no-tests=error --parallel "$$(nproc)"

lint:
	$(call build,image_parts)
	$(configure_tests)
	scripts/lint

bench:
	$(call build,image_parts bench)
	bench/run "$$KERNEL"

clean:
	rm -rf build
