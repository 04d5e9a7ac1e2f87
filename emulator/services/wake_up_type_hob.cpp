#include "emulator/services/wake_up_type_hob.h"

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

template <typename T>
void Append(std::vector<UINT8>& list, const T& value) {
  const auto* bytes = reinterpret_cast<const UINT8*>(&value);
  list.insert(list.end(), bytes, bytes + sizeof value);
}

}  // namespace

WakeUpTypeHob::WakeUpTypeHob(std::vector<UINT8> data) {
  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof handoff, 0};
  handoff.Version = 9;
  handoff.BootMode = BOOT_WITH_FULL_CONFIGURATION;
  Append(list_, handoff);
  // HOB lengths are multiples of 8.
  const size_t padded = (data.size() + 7) & ~static_cast<size_t>(7);
  EFI_HOB_GUID_TYPE guid_hob{};
  guid_hob.Header = {EFI_HOB_TYPE_GUID_EXTENSION, static_cast<UINT16>(sizeof guid_hob + padded), 0};
  guid_hob.Name = kWakeUpTypeHobGuid;
  Append(list_, guid_hob);
  data.resize(padded, 0);
  list_.insert(list_.end(), data.begin(), data.end());
  const EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  Append(list_, end);
  auto* first = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(list_.data());
  first->EfiEndOfHobList = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(list_.data() + list_.size() - sizeof end);
}

WakeUpTypeHob::WakeUpTypeHob(UINT32 wake_up_type)
    : WakeUpTypeHob(std::vector<UINT8>(reinterpret_cast<const UINT8*>(&wake_up_type),
                                       reinterpret_cast<const UINT8*>(&wake_up_type) + sizeof wake_up_type)) {}

EFI_STATUS WakeUpTypeHob::Install() {
  Platform& platform = Platform::Current();
  if (platform.ConfigurationTable(EFI_HOB_LIST_GUID) != nullptr) return EFI_ALREADY_STARTED;
  return platform.InstallConfigurationTable(&EFI_HOB_LIST_GUID, list_.data());
}

}  // namespace emulator
