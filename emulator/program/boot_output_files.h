// The files bootemu leaves for each boot, in <out>/boot-<n>/ (n from 1):
//
//   summary.txt              how the boot ended, the images started, the variables written
//   boot-log.txt             the boot log with virtual timestamps, then the boot attempts
//   screen.txt               the text screen at the end
//   transcript.txt           everything written to the consoles
//   serial.txt               the bytes sent out of the serial port, escape sequences included
//   picture-*.png            the framebuffer at the moments it was captured
//   variables-before.txt     the store the boot started with, decoded
//   variables-after.txt      the store it left
//   leaks.txt                pool and pages the drivers still held at the end
//   smbios.bin, smbios.txt   the SMBIOS dump and what `dmidecode --from-dump` makes of it
//   datahub.txt              the data-hub records
//   acpi-*.dat               the installed ACPI tables, as `iasl -d` reads them
#pragma once

#include <string>

#include "emulator/scenario/scenario_result.h"

namespace emulator {

// Throws std::runtime_error when a file cannot be written.
void WriteBootOutputs(const std::string& out, const ScenarioBoot& boot);

// The few lines a person reads first: the end, the images, the variables written.
std::string BootSummary(const ScenarioBoot& boot);

// The started images with their load options and results, one block each.
std::string StartedImagesText(const ScenarioBoot& boot);

}  // namespace emulator
