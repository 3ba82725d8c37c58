# The two commands of the README, and formatting.
JOBS ?= $(shell nproc)
KAVROD := build/default/tools/kavrod/kavrod

.PHONY: setup build demo test format

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

demo: build
	@rm -rf build/demo
	@$(KAVROD) install --root build/demo
	@echo "Machine root build/demo:"
	@cd build/demo && find . -type f -print | sort
	@echo "Registry keys:"
	@$(KAVROD) registry --root build/demo --max-values 12
	@echo "Printers:"
	@$(KAVROD) printers --root build/demo
	@echo "Defaults of the sample printer (first lines):"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --defaults | head -n 12
	@echo "Printer data of the sample printer (first lines):"
	@$(KAVROD) settings --root build/demo --printer "KAV C3520" --printer-data | head -n 8

test: setup
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@cd build/sanitize && ctest --output-on-failure -j $(JOBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
