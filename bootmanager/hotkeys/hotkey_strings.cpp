// The hotkey prompt texts in the seven languages of the string package list.
// Ids that a language does not define are skipped; "en-US" is the reference.
#include "hotkeys/hii_package_builder.h"
#include "hotkeys/hotkey_packages.h"

namespace bootmanager {
namespace {

constexpr HiiStringEntry kEnglish[] = {
    {1, u"English"},
    {2, u"F2 = BIOS Setup     "},
    {3, u"Entering BIOS Setup "},
    {4, u"F5 = Boot Menu    "},
    {5, u"Entering Boot Menu"},
    {6, u"ESC = Diagnostic Splash"},
    {7, u"Show Diagnostic Splash "},
    {8, u""},
    {9, u""},
    {10, u"F11 = Internal Shell    "},
    {11, u"Entering Internal Shell "},
    {12, u"F12 = Legacy PXE    "},
    {13, u"Boot from Legacy PXE"},
    {14, u"ATA HDD          "},
    {15, u"Boot from ATA HDD"},
    {16, u"F9 = USB HDD      "},
    {17, u"Boot from USB HDD "},
    {18, u"F10 = USB FLOPPY    "},
    {19, u"Boot from USB FLOPPY"},
    {20, u"F3 = CD-ROM     "},
    {21, u"Boot from CD-ROM"},
    {22, u"ATAPI CD-ROM          "},
    {23, u"Boot from ATAPI CD-ROM"},
    {24, u"BEV DEVICE          "},
    {25, u"Boot from BEV DEVICE"},
    {26, u""}, {27, u""}, {28, u""}, {29, u""}, {30, u""}, {31, u""}, {32, u""}, {33, u""},
    {34, u""}, {35, u""}, {36, u""}, {37, u""}, {38, u""}, {39, u""}, {40, u""},
    {41, u"Boot Manager"},
    {42, u"Current setting only supports UEFI OS.\r\r\n Load CSM modules in next boot?"},
};

constexpr HiiStringEntry kFrench[] = {
    {1, u"Français"},
    {2, u"F2 = Configuration du BIOS"},
    {3, u"Entrée dans la configuration du BIOS"},
    {4, u"F5 = Menu de démarrage"},
    {5, u"Entrée dans le menu de démarrage"},
    {6, u"ESC = Écran de diagnostic"},
    {7, u"Afficher l'écran de diagnostic"},
    {8, u""},
    {9, u""},
    {10, u"F11 = Shell interne"},
    {11, u"Entrée dans le shell interne"},
    {12, u"F12 = PXE hérité"},
    {13, u"Démarrer depuis PXE hérité"},
    {14, u"Disque dur ATA"},
    {15, u"Démarrer depuis le disque dur ATA"},
    {16, u"F9 = Disque dur USB"},
    {17, u"Démarrer depuis le disque dur USB"},
    {18, u"F10 = Disquette USB"},
    {19, u"Démarrer depuis la disquette USB"},
    {20, u"F3 = CD-ROM"},
    {21, u"Démarrer depuis le CD-ROM"},
    {22, u"CD-ROM ATAPI"},
    {23, u"Démarrer depuis le CD-ROM ATAPI"},
    {24, u"Périphérique BEV"},
    {25, u"Démarrer depuis le périphérique BEV"},
    {26, u""}, {27, u""}, {28, u""}, {29, u""}, {30, u""}, {31, u""}, {32, u""}, {33, u""},
    {34, u""}, {35, u""}, {36, u""}, {37, u""}, {38, u""}, {39, u""}, {40, u""},
};

constexpr HiiStringEntry kJapanese[] = {
    {1, u"日本語"},
    {2, u"F2 = BIOS セットアップ"},
    {3, u"BIOS セットアップを起動しています"},
    {4, u"F5 = ブートメニュー"},
    {5, u"ブートメニューを起動しています"},
    {6, u"ESC = 診断画面"},
    {7, u"診断画面を表示"},
    {8, u""},
    {9, u""},
    {10, u"F11 = 内蔵シェル"},
    {11, u"内蔵シェルを起動しています"},
    {12, u"F12 = レガシー PXE"},
    {13, u"レガシー PXE から起動"},
    {14, u"ATA ハードディスク"},
    {15, u"ATA ハードディスクから起動"},
    {16, u"F9 = USB ハードディスク"},
    {17, u"USB ハードディスクから起動"},
    {18, u"F10 = USB フロッピー"},
    {19, u"USB フロッピーから起動"},
    {20, u"F3 = CD-ROM"},
    {21, u"CD-ROM から起動"},
    {22, u"ATAPI CD-ROM"},
    {23, u"ATAPI CD-ROM から起動"},
    {24, u"BEV デバイス"},
    {25, u"BEV デバイスから起動"},
    {26, u""}, {27, u""}, {28, u""}, {29, u""}, {30, u""}, {31, u""}, {32, u""}, {33, u""},
    {34, u""}, {35, u""}, {36, u""}, {37, u""}, {38, u""}, {39, u""}, {40, u""},
    {41, u"ブートマネージャー"},
    {42, u"現在の設定は UEFI OS のみをサポートしています。\r\r\n 次回の起動時に CSM モジュールを読み込みますか?"},
};

constexpr HiiStringEntry kKorean[] = {
    {1, u"한국말"},
    {2, u"F2 = BIOS 설정"},
    {3, u"BIOS 설정으로 들어갑니다"},
    {4, u"F5 = 부팅 메뉴"},
    {5, u"부팅 메뉴로 들어갑니다"},
    {6, u"ESC = 진단 화면"},
    {7, u"진단 화면 표시"},
    {8, u""},
    {9, u""},
    {10, u"F11 = 내장 셸"},
    {11, u"내장 셸로 들어갑니다"},
    {12, u"F12 = 레거시 PXE"},
    {13, u"레거시 PXE로 부팅"},
    {14, u"ATA 하드 디스크"},
    {15, u"ATA 하드 디스크로 부팅"},
    {16, u"F9 = USB 하드 디스크"},
    {17, u"USB 하드 디스크로 부팅"},
    {18, u"F10 = USB 플로피"},
    {19, u"USB 플로피로 부팅"},
    {20, u"F3 = CD-ROM"},
    {21, u"CD-ROM으로 부팅"},
    {22, u"ATAPI CD-ROM"},
    {23, u"ATAPI CD-ROM으로 부팅"},
    {24, u"BEV 장치"},
    {25, u"BEV 장치로 부팅"},
    {26, u""}, {27, u""}, {28, u""}, {29, u""}, {30, u""}, {31, u""}, {32, u""}, {33, u""},
    {34, u""}, {35, u""}, {36, u""}, {37, u""}, {38, u""}, {39, u""}, {40, u""},
    {41, u"부팅 관리자"},
    {42, u"현재 설정은 UEFI OS만 지원합니다.\r\r\n 다음 부팅 시 CSM 모듈을 불러올까요?"},
};

constexpr HiiStringEntry kTraditionalChinese[] = {
    {1, u"繁體中文"},
    {2, u"F2 = BIOS 設定"},
    {3, u"正在進入 BIOS 設定"},
    {4, u"F5 = 開機選單"},
    {5, u"正在進入開機選單"},
    {6, u"ESC = 診斷畫面"},
    {7, u"顯示診斷畫面"},
    {10, u"F11 = 內建 Shell"},
    {11, u"正在進入內建 Shell"},
    {12, u"F12 = 傳統 PXE"},
    {13, u"從傳統 PXE 開機"},
    {14, u"ATA 硬碟"},
    {15, u"從 ATA 硬碟開機"},
    {16, u"F9 = USB 硬碟"},
    {17, u"從 USB 硬碟開機"},
    {18, u"F10 = USB 軟碟"},
    {19, u"從 USB 軟碟開機"},
    {20, u"F3 = CD-ROM"},
    {21, u"從 CD-ROM 開機"},
    {22, u"ATAPI CD-ROM"},
    {23, u"從 ATAPI CD-ROM 開機"},
    {24, u"BEV 裝置"},
    {25, u"從 BEV 裝置開機"},
    {41, u"開機管理員"},
    {42, u"目前設定僅支援 UEFI 作業系統。\r\r\n 下次開機時載入 CSM 模組?"},
};

constexpr HiiStringEntry kSimplifiedChinese[] = {
    {1, u"简体中文"},
    {2, u"F2 = BIOS 设置"},
    {3, u"正在进入 BIOS 设置"},
    {4, u"F5 = 启动菜单"},
    {5, u"正在进入启动菜单"},
    {6, u"ESC = 诊断画面"},
    {7, u"显示诊断画面"},
    {10, u"F11 = 内置 Shell"},
    {11, u"正在进入内置 Shell"},
    {12, u"F12 = 传统 PXE"},
    {13, u"从传统 PXE 启动"},
    {14, u"ATA 硬盘"},
    {15, u"从 ATA 硬盘启动"},
    {16, u"F9 = USB 硬盘"},
    {17, u"从 USB 硬盘启动"},
    {18, u"F10 = USB 软盘"},
    {19, u"从 USB 软盘启动"},
    {20, u"F3 = CD-ROM"},
    {21, u"从 CD-ROM 启动"},
    {22, u"ATAPI CD-ROM"},
    {23, u"从 ATAPI CD-ROM 启动"},
    {24, u"BEV 设备"},
    {25, u"从 BEV 设备启动"},
    {41, u"启动管理器"},
    {42, u"当前设置仅支持 UEFI 操作系统。\r\r\n 下次启动时加载 CSM 模块?"},
};

constexpr HiiStringEntry kRussian[] = {
    {1, u"русский"},
};

template <UINTN Count>
constexpr UINTN CountOf(const HiiStringEntry (&)[Count]) {
  return Count;
}

constinit const auto kEnglishPackage =
    BuildStringPackage<StringPackageSize("en-US", kEnglish, CountOf(kEnglish))>("en-US", kEnglish, CountOf(kEnglish));
constinit const auto kFrenchPackage =
    BuildStringPackage<StringPackageSize("fr-FR", kFrench, CountOf(kFrench))>("fr-FR", kFrench, CountOf(kFrench));
constinit const auto kJapanesePackage =
    BuildStringPackage<StringPackageSize("ja-JP", kJapanese, CountOf(kJapanese))>("ja-JP", kJapanese, CountOf(kJapanese));
constinit const auto kKoreanPackage =
    BuildStringPackage<StringPackageSize("ko-KR", kKorean, CountOf(kKorean))>("ko-KR", kKorean, CountOf(kKorean));
constinit const auto kTraditionalChinesePackage =
    BuildStringPackage<StringPackageSize("zh-CHT", kTraditionalChinese, CountOf(kTraditionalChinese))>("zh-CHT", kTraditionalChinese, CountOf(kTraditionalChinese));
constinit const auto kSimplifiedChinesePackage =
    BuildStringPackage<StringPackageSize("zh-CHS", kSimplifiedChinese, CountOf(kSimplifiedChinese))>("zh-CHS", kSimplifiedChinese, CountOf(kSimplifiedChinese));
constinit const auto kRussianPackage =
    BuildStringPackage<StringPackageSize("ru-RU", kRussian, CountOf(kRussian))>("ru-RU", kRussian, CountOf(kRussian));

}  // namespace

constinit const VOID* const HotkeyStringPackages[kHotkeyStringPackageCount] = {
    &kEnglishPackage, &kFrenchPackage,           &kJapanesePackage, &kKoreanPackage,
    &kTraditionalChinesePackage, &kSimplifiedChinesePackage, &kRussianPackage,
};

}  // namespace bootmanager
