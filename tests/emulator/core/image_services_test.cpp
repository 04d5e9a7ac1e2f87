/*
 * Loads, starts, exits and unloads images through the boot services table of an emulated Platform.
 * The fixture stores one image file in a firmware volume and registers a callback under the same
 * program name, so starting the loaded image runs the callback inside the test process. The tests
 * feed LoadImage from a firmware volume path, a caller's buffer, a fake file system and a fake
 * load-file device, and compare status codes, the loaded image protocol and the start records. The
 * two fake devices are reached by installing their protocol and a device path on one handle before
 * LoadImage is called.
 */
#include "emulator/core/image_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_test_support.h"
#include "emulator/core/firmware_volume.h"
#include "emulator/core/program_image.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {
namespace {

using testing::AsPath;
using testing::PathOf;
using testing::PciNode;
using testing::RootNode;

constexpr EFI_GUID kVolume = {0xF0F0F0F0, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kLoaderFile = {0xF1F1F1F1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};

// The node length counts the terminator: "\EFI\BOOT" has 9 characters, so the data is (9 + 1) * 2
// = 20 bytes, and c_str() supplies the closing zero.
path_bytes::Bytes FileNode(const std::u16string& name) {
  return path_bytes::Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, name.c_str(),
                          (name.size() + 1) * sizeof(CHAR16));
}

// A new fixture is built for each test, so handles, start records and the run counter start from
// nothing every time.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name "Loader" must equal the one registered next, since it links the bytes found in the
    // volume to the callback.
    platform.Dxe().AddFirmwareVolume({kVolume, {ApplicationFile(kLoaderFile, "Loader")}});
    platform.Images().RegisterProgram("Loader", [this](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
      ++runs;
      EXPECT_EQ(st, platform.SystemTable());
      VOID* interface = nullptr;
      st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface);
      auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
      // Load options carry no terminator here, so the copy has to go by LoadOptionsSize. Copying
      // also matters because the image and its protocol are gone when the test compares the text.
      seen_options.assign(static_cast<const char*>(loaded->LoadOptions), loaded->LoadOptionsSize);
      // Leave through Exit, with a pool string as exit data.
      CHAR16* data = static_cast<CHAR16*>(AllocateCopyPool(u"bye", sizeof(u"bye")));
      // Exit of a running image does not come back to its caller; control resumes after
      // StartImage, and the pool buffer becomes the property of whoever called StartImage.
      st->BootServices->Exit(image, EFI_ABORTED, sizeof(u"bye"), data);
      ADD_FAILURE() << "Exit returned";
      return EFI_SUCCESS;
    });
  }
  // The handle starts as null so that callers can test the result. EXPECT is used because the
  // ASSERT macros return without a value and do not compile in a function that returns a handle.
  EFI_HANDLE Load(path_bytes::Bytes path, EFI_STATUS expected = EFI_SUCCESS) {
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), AsPath(path), nullptr, 0, &image), expected);
    return image;
  }

  Platform platform;
  // Members are initialised in declaration order, so this must stay below platform.
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  int runs = 0;
  std::string seen_options;
};

// Follows one application through its whole life: load by path, set options, start, leave through
// Exit, and automatic unload.
TEST_F(ImageTest, LoadsAFirmwareVolumeFileAndStartsItWithItsLoadOptions) {
  auto path = FirmwareFileDevicePath(kVolume, kLoaderFile);
  EFI_HANDLE image = Load(path);
  ASSERT_NE(image, nullptr);
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      platform.Handles().Interface(image, EFI_LOADED_IMAGE_PROTOCOL_GUID));
  ASSERT_NE(loaded, nullptr);
  // The device is the handle of the volume that holds the file, not the file itself.
  EXPECT_EQ(loaded->DeviceHandle, platform.Dxe().Volumes()[0]);
  EXPECT_EQ(loaded->ParentHandle, platform.CoreImageHandle());
  // Applications get loader code memory; the driver test below expects EfiBootServicesCode
  // instead.
  EXPECT_EQ(loaded->ImageCodeType, EfiLoaderCode);
  // FilePath begins at the part after the device, here the firmware file node, while the loaded
  // image device path protocol checked next holds the full path.
  EXPECT_EQ(loaded->FilePath->SubType, MEDIA_PIWG_FW_FILE_DP);
  EXPECT_EQ(path_bytes::Copy(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
                platform.Handles().Interface(image, EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID))),
            path);

  char options[] = "quiet splash";
  // The protocol stores a pointer, so the array has to outlive the StartImage call.
  loaded->LoadOptions = options;
  // Dropping the terminator leaves 12 bytes, exactly the text the callback should see.
  loaded->LoadOptionsSize = sizeof(options) - 1;
  UINTN exit_size = 0;
  CHAR16* exit_data = nullptr;
  // The status is the one given to Exit, not the EFI_SUCCESS at the end of the callback.
  EXPECT_EQ(bs->StartImage(image, &exit_size, &exit_data), EFI_ABORTED);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen_options, "quiet splash");
  // Exit data is measured in bytes with its terminator: (3 + 1) * 2 = 8.
  EXPECT_EQ(exit_size, sizeof(u"bye"));
  EXPECT_EQ(std::u16string(exit_data), u"bye");
  // Without this free the check for live allocations at the end of the test would fail.
  bs->FreePool(exit_data);

  // ASSERT stops the test on an empty list, because the next line indexes into it.
  ASSERT_EQ(platform.Images().Starts().size(), 1u);
  const ImageStart& start = platform.Images().Starts()[0];
  EXPECT_EQ(start.name, "Loader");
  EXPECT_EQ(start.parent_name, "DxeCore");
  EXPECT_EQ(start.device_path, path);
  EXPECT_EQ(std::string(start.load_options.begin(), start.load_options.end()), "quiet splash");
  // The record outlives the image: its handle is already invalid, yet name, options and status can
  // still be read.
  EXPECT_TRUE(start.finished);
  EXPECT_EQ(start.status, EFI_ABORTED);
  EXPECT_EQ(start.exit_data, u"bye");
  // An application is unloaded once it has run.
  EXPECT_FALSE(platform.Handles().IsValid(image));
  // A dead handle is refused before anything is recorded, so the log still holds one start.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform.Log().OfKind("image-start").size(), 1u);
  EXPECT_TRUE(platform.Memory().LiveAllocations().empty());
}

// Tells the causes apart by status: nothing found at the path, bytes that are no runnable image,
// or a bad parent handle.
TEST_F(ImageTest, LoadFailuresSayWhy) {
  constexpr EFI_GUID kMissing = {0xDEAD, 1, 1, {0}};
  Load(FirmwareFileDevicePath(kVolume, kMissing), EFI_NOT_FOUND);
  Load(PathOf({RootNode(9)}), EFI_NOT_FOUND);  // no device serves the path

  EFI_HANDLE image = nullptr;
  // An array rather than a pointer, so sizeof covers the bytes after the embedded zero too.
  const char not_an_image[] = "MZ\x90\x00 this is a PE file";
  EXPECT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), nullptr, const_cast<char*>(not_an_image),
                          sizeof(not_an_image), &image),
            EFI_LOAD_ERROR);
  // This image is well formed, but no program is registered under its name.
  auto unknown = ImageFileBytes("NoSuchProgram");
  EXPECT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), nullptr, unknown.data(), unknown.size(), &image),
            EFI_LOAD_ERROR);
  EXPECT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), nullptr, nullptr, 0, &image), EFI_NOT_FOUND);
  // The bytes are good here, which leaves the parent, the address of a plain int, as the sole
  // reason for the refusal.
  auto loader = ImageFileBytes("Loader");
  int not_an_image_handle = 0;
  EXPECT_EQ(bs->LoadImage(false, &not_an_image_handle, nullptr, loader.data(), loader.size(), &image),
            EFI_INVALID_PARAMETER);
}

// An image is the eight-byte marker followed by a name that ends at a zero byte or at the end of
// the data.
TEST(ProgramImage, OnlyTheMarkerAndAPrintableNameMakeAnImage) {
  struct Case {
    const char* what;
    std::string bytes;
    bool is_image;
  };
  // Cases with a zero byte pass an explicit length, since a plain literal would be cut at the
  // zero. The second case counts 8 marker bytes, 5 name bytes, the zero and 2 bytes of padding, 16
  // in all.
  const Case cases[] = {
      {"marker and name", std::string("EMUIMAGEShell"), true},
      {"name ended by zero, padding after", std::string("EMUIMAGEShell\0\xFF\xFF", 16), true},
      {"marker only", "EMUIMAGE", false},
      {"empty name", std::string("EMUIMAGE\0", 9), false},
      {"control byte in the name", "EMUIMAGESh\x01ll", false},
      {"wrong marker", "EMUIMAGXShell", false},
      {"name too long", "EMUIMAGE" + std::string(kMaxProgramName + 1, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProgramOfImage(c.bytes.data(), c.bytes.size()).has_value(), c.is_image);
  }
}

// A file system with one file, just enough for LoadImage.
struct OneFileSystem {
  struct File {
    EFI_FILE_PROTOCOL protocol;
    OneFileSystem* owner;
    bool root;
    // Offset of the next byte to read; Open sets it back to 0.
    UINTN position;
  };
  // The protocol callbacks are plain functions without a usable this, so they find the disk here.
  // It must be set before LoadImage uses the protocol, and one disk can be active at a time.
  static OneFileSystem* self;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL fs{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume};
  std::u16string name;
  std::vector<UINT8> content;
  File root{MakeFile(), this, true, 0};
  File file{MakeFile(), this, false, 0};
  // Written on every Open, even a failing one, so a test can see the path that LoadImage put
  // together.
  std::u16string asked;

  // The empty braces leave the other function pointers null, so code that starts using another
  // file call needs an entry here first.
  static EFI_FILE_PROTOCOL MakeFile() {
    EFI_FILE_PROTOCOL f{};
    f.Revision = EFI_FILE_PROTOCOL_REVISION;
    f.Open = Open;
    f.Close = Close;
    f.Read = Read;
    return f;
  }
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root) {
    *root = &self->root.protocol;
    return EFI_SUCCESS;
  }
  // Compares the complete path, case and backslashes included, whichever handle it is called on.
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** out, const CHAR16* name, UINT64,
                                UINT64) {
    self->asked = name;
    if (self->asked != self->name) return EFI_NOT_FOUND;
    self->file.position = 0;
    *out = &self->file.protocol;
    return EFI_SUCCESS;
  }
  // Nothing to release, because both File objects are members of the disk.
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL*) { return EFI_SUCCESS; }
  // Hands out at most what is left. With 10 bytes of content and position 8, a request for 5
  // copies 2; the next one gets 0 bytes with EFI_SUCCESS, which is how UEFI files report their
  // end.
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL*, UINTN* size, VOID* buffer) {
    UINTN left = self->content.size() - self->file.position;
    *size = std::min(*size, left);
    std::memcpy(buffer, self->content.data() + self->file.position, *size);
    self->file.position += *size;
    return EFI_SUCCESS;
  }
};
OneFileSystem* OneFileSystem::self = nullptr;

TEST_F(ImageTest, LoadsFromAFileSystemJoiningTheFileNodes) {
  OneFileSystem disk;
  OneFileSystem::self = &disk;
  disk.name = u"\\EFI\\BOOT\\BOOTX64.EFI";
  disk.content = ImageFileBytes("Loader");
  auto device_path = PathOf({RootNode(), PciNode(2, 0)});
  EFI_HANDLE device = nullptr;
  // Starting from a null handle creates a new one, and both protocols must sit on it for the path
  // to lead to the file system.
  ASSERT_EQ(
      bs->InstallMultipleProtocolInterfaces(&device, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &disk.fs,
                                            &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(device_path), nullptr),
      EFI_SUCCESS);

  // Neither node has a backslash at the joint, so the loader must add one to get
  // "\EFI\BOOT\BOOTX64.EFI".
  EFI_HANDLE image =
      Load(PathOf({RootNode(), PciNode(2, 0), FileNode(u"\\EFI\\BOOT"), FileNode(u"BOOTX64.EFI")}));
  EXPECT_EQ(disk.asked, disk.name);
  ASSERT_NE(image, nullptr);
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      platform.Handles().Interface(image, EFI_LOADED_IMAGE_PROTOCOL_GUID));
  EXPECT_EQ(loaded->DeviceHandle, device);
  EXPECT_EQ(loaded->ImageSize, disk.content.size());

  // The device still matches; it is Open that fails this time.
  Load(PathOf({RootNode(), PciNode(2, 0), FileNode(u"\\EFI\\BOOT\\MISSING.EFI")}), EFI_NOT_FOUND);
}

struct NetworkBoot {
  // Works in two steps: a call without a large enough buffer reports the size needed, and a second
  // call with that much room gets the bytes.
  static EFI_STATUS EFIAPI LoadFile(EFI_LOAD_FILE_PROTOCOL*, EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN boot_policy,
                                    UINTN* size, VOID* buffer) {
    // Refusing a false policy lets the test see that LoadImage passes its first argument on.
    if (!boot_policy) return EFI_UNSUPPORTED;
    static const auto image = ImageFileBytes("Loader");
    if (buffer == nullptr || *size < image.size()) {
      *size = image.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, image.data(), image.size());
    *size = image.size();
    return EFI_SUCCESS;
  }
  EFI_LOAD_FILE_PROTOCOL protocol{LoadFile};
};

TEST_F(ImageTest, LoadsWhatALoadFileDeviceHandsOut) {
  NetworkBoot nic;
  auto device_path = PathOf({RootNode(), PciNode(25, 0)});
  EFI_HANDLE device = nullptr;
  bs->InstallMultipleProtocolInterfaces(&device, &EFI_LOAD_FILE_PROTOCOL_GUID, &nic.protocol,
                                        &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(device_path), nullptr);
  EFI_HANDLE image = nullptr;
  // The path ends at the device, with no file node, so the device alone decides what is loaded.
  auto path = device_path;
  EXPECT_EQ(bs->LoadImage(true, platform.CoreImageHandle(), AsPath(path), nullptr, 0, &image), EFI_SUCCESS);
  EXPECT_EQ(platform.Images().ImageName(image), "Loader");
  EXPECT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), AsPath(path), nullptr, 0, &image),
            EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI DriverUnload(EFI_HANDLE) { return EFI_SUCCESS; }

// Unlike an application, a driver that returns success keeps its handle until UnloadImage is
// called and its own Unload function agrees.
TEST_F(ImageTest, ADriverThatSucceedsStaysLoadedUntilUnloaded) {
  platform.Images().RegisterProgram("Driver", DriverEntry, ImageKind::BootServiceDriver);
  auto bytes = ImageFileBytes("Driver");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), nullptr, bytes.data(), bytes.size(), &image),
            EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_TRUE(platform.Handles().IsValid(image));
  EXPECT_EQ(bs->UnloadImage(image), EFI_UNSUPPORTED);  // no Unload function
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      platform.Handles().Interface(image, EFI_LOADED_IMAGE_PROTOCOL_GUID));
  EXPECT_EQ(loaded->ImageCodeType, EfiBootServicesCode);
  // UnloadImage looks at this field when it is called, so setting it after the refusal is enough.
  loaded->Unload = DriverUnload;
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);
  EXPECT_FALSE(platform.Handles().IsValid(image));

  // Exit of an image that never started simply unloads it.
  ASSERT_EQ(bs->LoadImage(false, platform.CoreImageHandle(), nullptr, bytes.data(), bytes.size(), &image),
            EFI_SUCCESS);
  // Here Exit does return, since no running callback has to be left.
  EXPECT_EQ(bs->Exit(image, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(platform.Handles().IsValid(image));
}

}  // namespace
}  // namespace emulator
