// The setup variables of the emulated board, as its setup program would
// have stored them: "Setup", "System" and the per-component ones. Each may
// be left out (the driver then uses its defaults, or for "Setup" builds no
// GNVS area) or stored with a value of any length, to test short values.
//
//   emulator::SetupVariables values = emulator::ReferenceSetupVariables();
//   values.sa_ppi.reset();                        // no "SaPpiSetupVar"
//   (*values.setup)[0x0C] = 6;
//   emulator::StoreSetupVariables(store, values);
#pragma once

#include <optional>
#include <vector>

#include "emulator/runtime/variable_store.h"

namespace emulator {

struct SetupVariables {
  std::optional<std::vector<UINT8>> setup;          // "Setup", 261 bytes
  std::optional<std::vector<UINT8>> system;         // "System", 69 bytes
  std::optional<std::vector<UINT8>> sa_ppi;         // "SaPpiSetupVar", 183 bytes
  std::optional<std::vector<UINT8>> pch_protocol;   // "PchProtocolSetupVar", 548 bytes
  std::optional<std::vector<UINT8>> dptf_protocol;  // "DptfProtocolSetupVar", 11 bytes
  std::optional<std::vector<UINT8>> pch_ppi;        // "PchPpiSetupVar", 75 bytes
};

// The reference board's values: every variable present, UEFI boot enabled, thermal
// trip point 0 on and trip point 1 and passive cooling off, thermal level 3,
// all four C-state enables on, the HPET address select on.
SetupVariables ReferenceSetupVariables();

// Writes the present variables (attributes NV+BS+RT) and deletes the absent ones.
void StoreSetupVariables(VariableStore& store, const SetupVariables& values);

}  // namespace emulator
