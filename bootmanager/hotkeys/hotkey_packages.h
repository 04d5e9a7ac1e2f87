// The two resources from which the hotkey prompt is shown: the hotkey string
// packages (one per language) and the prompt image package.
#pragma once

#include "uefi/hii.h"

namespace bootmanager {

inline constexpr EFI_GUID HOTKEY_STRING_PACKAGE_LIST_GUID = {
    0x328FC86F, 0x3C15, 0x49EE, {0xAF, 0xCE, 0x56, 0x56, 0xF1, 0x02, 0x32, 0x82}};

// "en-US", "fr-FR", "ja-JP", "ko-KR", "zh-CHT", "zh-CHS", "ru-RU", in that order.
constexpr UINTN kHotkeyStringPackageCount = 7;

// The package list of the string packages (HOTKEY_STRING_PACKAGE_LIST_GUID),
// as BuildHiiPackageList gives it, built when it is published; null when out
// of pool. The caller releases it.
EFI_HII_PACKAGE_LIST_HEADER* BuildHotkeyStringPackageList();

// The image package, prefixed by a u32 holding its length plus 4: image 1
// (175 x 14), the prompt to press Del for the system utilities; image 2
// (84 x 14), the notice to wait. Drawn into pool when it is published, as
// the platform keeps its own copy; null when out of pool. The caller releases
// it.
VOID* BuildHotkeyImagePackage();

}  // namespace bootmanager
