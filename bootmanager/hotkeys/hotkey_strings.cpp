// The hotkey prompt texts in the seven languages of the string package list,
// and the string packages built from them when they are published.
//
// Each language keeps its texts as UTF-8, one after another in id order, each
// ending with its 0; the runs of ids it defines say which id each text has.
// The packages hold them as UCS-2 blocks, with a SKIP2 block over each gap
// of ids. "en-US" is the reference.
#include "hotkeys/hotkey_packages.h"
#include "hotkeys/package_writer.h"
#include "lib/hii_package_list.h"
#include "lib/pool_buffer.h"

namespace bootmanager {
namespace {

constexpr char8_t kEnglish[] =
    u8"English\0"
    u8"F2 = BIOS Setup     \0"
    u8"Entering BIOS Setup \0"
    u8"F5 = Boot Menu    \0"
    u8"Entering Boot Menu\0"
    u8"ESC = Diagnostic Splash\0"
    u8"Show Diagnostic Splash \0"
    u8"\0\0"  // 8, 9: empty
    u8"F11 = Internal Shell    \0"
    u8"Entering Internal Shell \0"
    u8"F12 = Legacy PXE    \0"
    u8"Boot from Legacy PXE\0"
    u8"ATA HDD          \0"
    u8"Boot from ATA HDD\0"
    u8"F9 = USB HDD      \0"
    u8"Boot from USB HDD \0"
    u8"F10 = USB FLOPPY    \0"
    u8"Boot from USB FLOPPY\0"
    u8"F3 = CD-ROM     \0"
    u8"Boot from CD-ROM\0"
    u8"ATAPI CD-ROM          \0"
    u8"Boot from ATAPI CD-ROM\0"
    u8"BEV DEVICE          \0"
    u8"Boot from BEV DEVICE\0"
    u8"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 26-40: empty
    u8"Boot Manager\0"
    u8"Current setting only supports UEFI OS.\r\r\n Load CSM modules in next boot?\0";

constexpr char8_t kFrench[] =
    u8"Français\0"
    u8"F2 = Configuration du BIOS\0"
    u8"Entrée dans la configuration du BIOS\0"
    u8"F5 = Menu de démarrage\0"
    u8"Entrée dans le menu de démarrage\0"
    u8"ESC = Écran de diagnostic\0"
    u8"Afficher l'écran de diagnostic\0"
    u8"\0\0"  // 8, 9: empty
    u8"F11 = Shell interne\0"
    u8"Entrée dans le shell interne\0"
    u8"F12 = PXE hérité\0"
    u8"Démarrer depuis PXE hérité\0"
    u8"Disque dur ATA\0"
    u8"Démarrer depuis le disque dur ATA\0"
    u8"F9 = Disque dur USB\0"
    u8"Démarrer depuis le disque dur USB\0"
    u8"F10 = Disquette USB\0"
    u8"Démarrer depuis la disquette USB\0"
    u8"F3 = CD-ROM\0"
    u8"Démarrer depuis le CD-ROM\0"
    u8"CD-ROM ATAPI\0"
    u8"Démarrer depuis le CD-ROM ATAPI\0"
    u8"Périphérique BEV\0"
    u8"Démarrer depuis le périphérique BEV\0"
    u8"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";  // 26-40: empty

constexpr char8_t kJapanese[] =
    u8"日本語\0"
    u8"F2 = BIOS セットアップ\0"
    u8"BIOS セットアップを起動しています\0"
    u8"F5 = ブートメニュー\0"
    u8"ブートメニューを起動しています\0"
    u8"ESC = 診断画面\0"
    u8"診断画面を表示\0"
    u8"\0\0"  // 8, 9: empty
    u8"F11 = 内蔵シェル\0"
    u8"内蔵シェルを起動しています\0"
    u8"F12 = レガシー PXE\0"
    u8"レガシー PXE から起動\0"
    u8"ATA ハードディスク\0"
    u8"ATA ハードディスクから起動\0"
    u8"F9 = USB ハードディスク\0"
    u8"USB ハードディスクから起動\0"
    u8"F10 = USB フロッピー\0"
    u8"USB フロッピーから起動\0"
    u8"F3 = CD-ROM\0"
    u8"CD-ROM から起動\0"
    u8"ATAPI CD-ROM\0"
    u8"ATAPI CD-ROM から起動\0"
    u8"BEV デバイス\0"
    u8"BEV デバイスから起動\0"
    u8"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 26-40: empty
    u8"ブートマネージャー\0"
    u8"現在の設定は UEFI OS のみをサポートしています。\r\r\n 次回の起動時に CSM "
    u8"モジュールを読み込みますか?\0";

constexpr char8_t kKorean[] =
    u8"한국말\0"
    u8"F2 = BIOS 설정\0"
    u8"BIOS 설정으로 들어갑니다\0"
    u8"F5 = 부팅 메뉴\0"
    u8"부팅 메뉴로 들어갑니다\0"
    u8"ESC = 진단 화면\0"
    u8"진단 화면 표시\0"
    u8"\0\0"  // 8, 9: empty
    u8"F11 = 내장 셸\0"
    u8"내장 셸로 들어갑니다\0"
    u8"F12 = 레거시 PXE\0"
    u8"레거시 PXE로 부팅\0"
    u8"ATA 하드 디스크\0"
    u8"ATA 하드 디스크로 부팅\0"
    u8"F9 = USB 하드 디스크\0"
    u8"USB 하드 디스크로 부팅\0"
    u8"F10 = USB 플로피\0"
    u8"USB 플로피로 부팅\0"
    u8"F3 = CD-ROM\0"
    u8"CD-ROM으로 부팅\0"
    u8"ATAPI CD-ROM\0"
    u8"ATAPI CD-ROM으로 부팅\0"
    u8"BEV 장치\0"
    u8"BEV 장치로 부팅\0"
    u8"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 26-40: empty
    u8"부팅 관리자\0"
    u8"현재 설정은 UEFI OS만 지원합니다.\r\r\n 다음 부팅 시 CSM 모듈을 불러올까요?\0";

constexpr char8_t kTraditionalChinese[] =
    u8"繁體中文\0"
    u8"F2 = BIOS 設定\0"
    u8"正在進入 BIOS 設定\0"
    u8"F5 = 開機選單\0"
    u8"正在進入開機選單\0"
    u8"ESC = 診斷畫面\0"
    u8"顯示診斷畫面\0"
    u8"F11 = 內建 Shell\0"
    u8"正在進入內建 Shell\0"
    u8"F12 = 傳統 PXE\0"
    u8"從傳統 PXE 開機\0"
    u8"ATA 硬碟\0"
    u8"從 ATA 硬碟開機\0"
    u8"F9 = USB 硬碟\0"
    u8"從 USB 硬碟開機\0"
    u8"F10 = USB 軟碟\0"
    u8"從 USB 軟碟開機\0"
    u8"F3 = CD-ROM\0"
    u8"從 CD-ROM 開機\0"
    u8"ATAPI CD-ROM\0"
    u8"從 ATAPI CD-ROM 開機\0"
    u8"BEV 裝置\0"
    u8"從 BEV 裝置開機\0"
    u8"開機管理員\0"
    u8"目前設定僅支援 UEFI 作業系統。\r\r\n 下次開機時載入 CSM 模組?\0";

constexpr char8_t kSimplifiedChinese[] =
    u8"简体中文\0"
    u8"F2 = BIOS 设置\0"
    u8"正在进入 BIOS 设置\0"
    u8"F5 = 启动菜单\0"
    u8"正在进入启动菜单\0"
    u8"ESC = 诊断画面\0"
    u8"显示诊断画面\0"
    u8"F11 = 内置 Shell\0"
    u8"正在进入内置 Shell\0"
    u8"F12 = 传统 PXE\0"
    u8"从传统 PXE 启动\0"
    u8"ATA 硬盘\0"
    u8"从 ATA 硬盘启动\0"
    u8"F9 = USB 硬盘\0"
    u8"从 USB 硬盘启动\0"
    u8"F10 = USB 软盘\0"
    u8"从 USB 软盘启动\0"
    u8"F3 = CD-ROM\0"
    u8"从 CD-ROM 启动\0"
    u8"ATAPI CD-ROM\0"
    u8"从 ATAPI CD-ROM 启动\0"
    u8"BEV 设备\0"
    u8"从 BEV 设备启动\0"
    u8"启动管理器\0"
    u8"当前设置仅支持 UEFI 操作系统。\r\r\n 下次启动时加载 CSM 模块?\0";

constexpr char8_t kRussian[] = u8"русский\0";

// The ids of one run, First to Last (all below 256).
struct IdRun {
  UINT8 First;
  UINT8 Last;
};

struct HotkeyLanguage {
  const char* Tag;
  const char8_t* Texts;
  UINT16 TextsSize;  // with the array's own final 0
  IdRun Runs[3];     // rising; a run with First 0 ends them
};

template <UINTN Size>
constexpr HotkeyLanguage Language(const char* tag, const char8_t (&texts)[Size], IdRun first,
                                  IdRun second = {}, IdRun third = {}) {
  return {tag, texts, static_cast<UINT16>(Size), {first, second, third}};
}

constexpr HotkeyLanguage kLanguages[kHotkeyStringPackageCount] = {
    Language("en-US", kEnglish, {1, 42}),
    Language("fr-FR", kFrench, {1, 40}),
    Language("ja-JP", kJapanese, {1, 42}),
    Language("ko-KR", kKorean, {1, 42}),
    Language("zh-CHT", kTraditionalChinese, {1, 7}, {10, 25}, {41, 42}),
    Language("zh-CHS", kSimplifiedChinese, {1, 7}, {10, 25}, {41, 42}),
    Language("ru-RU", kRussian, {1, 1}),
};

// One UCS-2 unit of a UTF-8 text (of at most three bytes: the texts are
// checked below to need nothing beyond U+FFFF); `text` moves past it.
constexpr UINT16 NextUnit(const char8_t*& text) {
  const UINT8 lead = static_cast<UINT8>(*text++);
  if (lead < 0xC0) return lead;
  if (lead < 0xE0) {
    const UINT16 unit = static_cast<UINT16>((lead & 0x1F) << 6 | (text[0] & 0x3F));
    text += 1;
    return unit;
  }
  const UINT16 unit = static_cast<UINT16>((lead & 0x0F) << 12 | (text[0] & 0x3F) << 6 | (text[1] & 0x3F));
  text += 2;
  return unit;
}

constexpr UINTN TagLength(const char* tag) {
  UINTN length = 0;
  while (tag[length] != 0) ++length;
  return length;
}

// Header: package header, HdrSize, StringInfoOffset, LanguageWindow,
// LanguageName, then the language tag and its terminator.
constexpr UINT32 StringHeaderSize(const char* tag) {
  return static_cast<UINT32>(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + TagLength(tag) + 1);
}

constexpr bool IsContinuation(char8_t byte) { return (static_cast<UINT8>(byte) & 0xC0) == 0x80; }

// The bytes that follow a lead byte, or kNoCharacter for a byte that starts
// no character of at most three bytes.
constexpr UINTN kNoCharacter = 3;
constexpr UINTN TrailBytes(UINT8 lead) {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead < 0xE0) return 1;
  if (lead >= 0xE0 && lead < 0xF0) return 2;
  return kNoCharacter;
}

// The texts are sound UTF-8 of one to three bytes a character, and there is
// one text for each id of the runs, no more and no less.
constexpr bool TextsMatchRuns(const HotkeyLanguage& language) {
  const char8_t* text = language.Texts;
  const char8_t* const end = language.Texts + language.TextsSize - 1;
  EFI_STRING_ID next = 1;
  for (const IdRun& run : language.Runs) {
    if (run.First == 0) break;
    if (run.First < next || run.Last < run.First) return false;
    for (UINTN id = run.First; id <= run.Last; ++id) {
      for (;;) {
        if (text >= end) return false;
        const UINTN trail = TrailBytes(static_cast<UINT8>(*text));
        if (trail == kNoCharacter || end - text <= static_cast<INTN>(trail)) return false;
        for (UINTN i = 1; i <= trail; ++i) {
          if (!IsContinuation(text[i])) return false;
        }
        if (NextUnit(text) == 0) break;
      }
    }
    next = static_cast<EFI_STRING_ID>(run.Last + 1);
  }
  return text == end;
}

constexpr bool AllTextsMatchRuns() {
  for (const HotkeyLanguage& language : kLanguages) {
    if (!TextsMatchRuns(language)) return false;
  }
  return true;
}
static_assert(AllTextsMatchRuns());

// Bytes of the seven packages with their prefixes: a UCS-2 block per text
// (its type, its units and terminator), a SKIP2 block per gap, the end block.
constexpr UINTN StringPackagesSize() {
  UINTN size = 0;
  for (const HotkeyLanguage& language : kLanguages) {
    size += sizeof(UINT32) + StringHeaderSize(language.Tag) + 1;
    EFI_STRING_ID next = 1;
    for (const IdRun& run : language.Runs) {
      if (run.First == 0) break;
      if (run.First > next) size += sizeof(EFI_HII_SIBT_SKIP2_BLOCK);
      next = static_cast<EFI_STRING_ID>(run.Last + 1);
    }
    const char8_t* text = language.Texts;
    const char8_t* const end = language.Texts + language.TextsSize - 1;
    while (text < end) {
      size += NextUnit(text) == 0 ? 3 : 2;  // the terminator's unit and the block type
    }
  }
  return size;
}
constexpr UINTN kStringPackagesSize = StringPackagesSize();

// Copies one text as UCS-2, terminator included; returns what follows it.
const char8_t* PutText(PackageWriter& out, const char8_t* text) {
  for (;;) {
    const UINT16 unit = NextUnit(text);
    out.U16(unit);
    if (unit == 0) return text;
  }
}

// Writes the language's package, prefix first, at `start`; returns its end.
UINT8* WriteStringPackage(UINT8* start, const HotkeyLanguage& language) {
  PackageWriter out{start + kPackageBodyOffset};
  const UINT32 headerSize = StringHeaderSize(language.Tag);
  out.U32(headerSize);  // HdrSize
  out.U32(headerSize);  // StringInfoOffset: the blocks follow the header
  ZeroMemory(out.At, sizeof(EFI_HII_STRING_PACKAGE_HDR::LanguageWindow));
  out.At += sizeof(EFI_HII_STRING_PACKAGE_HDR::LanguageWindow);
  out.U16(1);  // LanguageName: string id 1 names the language
  const UINTN tagSize = headerSize - offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
  MoveMemory(out.At, language.Tag, tagSize);  // with its terminator
  out.At += tagSize;
  const char8_t* text = language.Texts;
  EFI_STRING_ID next = 1;
  for (const IdRun& run : language.Runs) {
    if (run.First == 0) break;
    if (run.First > next) {
      out.U8(EFI_HII_SIBT_SKIP2);
      out.U16(static_cast<UINT16>(run.First - next));
    }
    for (UINTN id = run.First; id <= run.Last; ++id) {
      out.U8(EFI_HII_SIBT_STRING_UCS2);
      text = PutText(out, text);
    }
    next = static_cast<EFI_STRING_ID>(run.Last + 1);
  }
  out.U8(EFI_HII_SIBT_END);
  FinishPackage(start, out.At, EFI_HII_PACKAGE_STRINGS);
  return out.At;
}

}  // namespace

EFI_HII_PACKAGE_LIST_HEADER* BuildHotkeyStringPackageList() {
  PoolBuffer<UINT8> packages(AllocateBootPool(kStringPackagesSize));
  if (!packages) return nullptr;
  const VOID* p[kHotkeyStringPackageCount];
  UINT8* at = packages.Get();
  for (UINTN i = 0; i < kHotkeyStringPackageCount; ++i) {
    p[i] = at;
    at = WriteStringPackage(at, kLanguages[i]);
  }
  return static_cast<EFI_HII_PACKAGE_LIST_HEADER*>(BuildHiiPackageList(
      kHotkeyStringPackageCount, &HOTKEY_STRING_PACKAGE_LIST_GUID, p[0], p[1], p[2], p[3], p[4], p[5], p[6]));
}

}  // namespace bootmanager
