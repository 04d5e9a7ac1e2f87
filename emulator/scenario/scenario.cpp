/*
 * Builds the inputs of a scenario and answers what holds for a given boot. The Add methods all end
 * in AddVariable, which appends in call order and returns the scenario for chaining. Settings are
 * looked up from the narrowest scope outwards: the boot's own, then the scenario's, then a
 * default.
 */
#include "emulator/scenario/scenario.h"

#include <stdexcept>

#include "emulator/scenario/load_option_image.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/runtime_services.h"

namespace emulator {

CapsuleImage MakeCapsule(const EFI_GUID& guid, UINT32 flags, std::span<const UINT8> payload) {
  EFI_CAPSULE_HEADER header{};
  header.CapsuleGuid = guid;
  header.HeaderSize = sizeof(EFI_CAPSULE_HEADER);
  header.Flags = flags;
  // The size counts header and payload together: a 100-byte payload behind the 28-byte header
  // gives 128.
  header.CapsuleImageSize = static_cast<UINT32>(sizeof(EFI_CAPSULE_HEADER) + payload.size());
  CapsuleImage capsule;
  const auto* raw = reinterpret_cast<const UINT8*>(&header);
  capsule.bytes.assign(raw, raw + sizeof header);
  capsule.bytes.insert(capsule.bytes.end(), payload.begin(), payload.end());
  return capsule;
}

ProgramBehaviour DefaultProgramBehaviour(const std::string& program) {
  if (program == "osloader") return {ProgramAction::HandOver, EFI_SUCCESS};
  return {ProgramAction::Return, EFI_SUCCESS};
}

Scenario& Scenario::AddVariable(std::u16string name, const EFI_GUID& guid, UINT32 attributes,
                                std::vector<UINT8> data) {
  variables.push_back(Variable{std::move(name), guid, attributes, std::move(data)});
  return *this;
}

Scenario& Scenario::AddWideStringVariable(std::u16string name, std::u16string_view text, UINT32 attributes) {
  return AddVariable(std::move(name), EFI_GLOBAL_VARIABLE_GUID, attributes, WideStringBytes(text));
}

Scenario& Scenario::AddLoadOption(std::u16string name, UINT32 attributes, std::u16string_view description,
                                  const std::vector<std::u16string>& device_paths,
                                  std::span<const UINT8> optional_data) {
  // Converted before anything is added, so a throw leaves the variables unchanged.
  auto image = LoadOptionImage(attributes, description, device_paths, optional_data);
  if (!image)
    throw std::invalid_argument("load option " + Ucs2ToUtf8(name) + ": a device path does not convert");
  return AddVariable(std::move(name), EFI_GLOBAL_VARIABLE_GUID, 7, std::move(*image));
}

BootSetup& Scenario::Boot(size_t index) {
  // Boot(2) on a scenario with one boot makes three. Growing can move the vector's elements, so a
  // reference from an earlier call must not be used after it.
  if (index >= boots.size()) boots.resize(index + 1);
  return boots[index];
}

void Scenario::SetBootCount(size_t count) { boots.resize(count); }

UINT32 Scenario::BootModeOf(size_t index) const {
  // An index past the last boot falls back to the scenario's mode and, unlike Boot, adds nothing.
  // A mode of 0 set for the boot still counts as set.
  if (index < boots.size() && boots[index].boot_mode) return *boots[index].boot_mode;
  return boot_mode;
}

ProgramBehaviour Scenario::ProgramBehaviourOf(size_t index, const std::string& program) const {
  if (index < boots.size()) {
    auto it = boots[index].programs.find(program);
    // The entry found replaces the scenario's as a whole; action and status are not merged.
    if (it != boots[index].programs.end()) return it->second;
  }
  auto it = programs.find(program);
  return it != programs.end() ? it->second : DefaultProgramBehaviour(program);
}

}  // namespace emulator
