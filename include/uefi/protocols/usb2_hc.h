// EFI_USB2_HC_PROTOCOL: a USB host controller (UHCI, EHCI or XHCI), its root
// hub ports and the transfers it carries to device addresses. MajorRevision
// is the USB revision the controller implements (1, 2 or 3).
#pragma once

#include "uefi/base_types.h"
#include "uefi/protocols/usb_io.h"

// Declares the interface a USB bus driver uses to run a host controller. GetCapability tells the
// number of root ports; the port calls then detect, reset and enable a device, and the transfer
// calls move data to it by address, endpoint and speed. The protocol keeps no device object for
// the caller, who passes the address, speed, packet size and any data toggle anew with each
// transfer. Synchronous transfers return when finished, while the asynchronous ones report through
// a callback.
inline constexpr EFI_GUID EFI_USB2_HC_PROTOCOL_GUID = {
    0x3E745226, 0x9818, 0x45B6, {0xA2, 0xAC, 0xD7, 0xCD, 0x0E, 0x8B, 0xA2, 0xBC}};

constexpr UINT8 EFI_USB_SPEED_FULL = 0x0000;
constexpr UINT8 EFI_USB_SPEED_LOW = 0x0001;
constexpr UINT8 EFI_USB_SPEED_HIGH = 0x0002;
constexpr UINT8 EFI_USB_SPEED_SUPER = 0x0003;

// The reset kinds are separate bits of the Attributes argument of Reset. A global reset also
// signals reset on the bus, so attached devices lose their addresses and configuration; a host
// controller reset concerns the controller itself.
constexpr UINT16 EFI_USB_HC_RESET_GLOBAL = 0x0001;
constexpr UINT16 EFI_USB_HC_RESET_HOST_CONTROLLER = 0x0002;
constexpr UINT16 EFI_USB_HC_RESET_GLOBAL_WITH_DEBUG = 0x0004;
constexpr UINT16 EFI_USB_HC_RESET_HOST_WITH_DEBUG = 0x0008;

// As an array bound in a parameter list this is not enforced, because the parameter is really a
// pointer. DataBuffersNumber tells how many entries the callee may use.
constexpr UINTN EFI_USB_MAX_BULK_BUFFER_NUM = 10;
constexpr UINTN EFI_USB_MAX_ISO_BUFFER_NUM = 7;

enum EFI_USB_HC_STATE : UINT32 {
  EfiUsbHcStateHalt,
  EfiUsbHcStateOperational,
  EfiUsbHcStateSuspend,
  // Marks the end of the range and is not a state to pass to SetState.
  EfiUsbHcStateMaximum
};

// Names the high-speed hub, and the port on it, that converts traffic for a low-speed or
// full-speed device behind it. Other devices need no translator.
struct EFI_USB2_HC_TRANSACTION_TRANSLATOR {
  UINT8 TranslatorHubAddress;
  UINT8 TranslatorPortNumber;
};

// The first word is the present state, the second records what has changed since it was last
// cleared. A change bit stays set until ClearRootHubPortFeature is called with the matching Change
// feature.
struct EFI_USB_PORT_STATUS {
  UINT16 PortStatus;
  UINT16 PortChangeStatus;
};

// PortStatus bits.
constexpr UINT16 USB_PORT_STAT_CONNECTION = 0x0001;
constexpr UINT16 USB_PORT_STAT_ENABLE = 0x0002;
constexpr UINT16 USB_PORT_STAT_SUSPEND = 0x0004;
constexpr UINT16 USB_PORT_STAT_OVERCURRENT = 0x0008;
constexpr UINT16 USB_PORT_STAT_RESET = 0x0010;
constexpr UINT16 USB_PORT_STAT_POWER = 0x0100;
// Full speed has no bit of its own: a connected port with none of the low, high and super speed
// bits set holds a full-speed device.
constexpr UINT16 USB_PORT_STAT_LOW_SPEED = 0x0200;
constexpr UINT16 USB_PORT_STAT_HIGH_SPEED = 0x0400;
constexpr UINT16 USB_PORT_STAT_SUPER_SPEED = 0x0800;
constexpr UINT16 USB_PORT_STAT_OWNER = 0x2000;
// PortChangeStatus bits.
constexpr UINT16 USB_PORT_STAT_C_CONNECTION = 0x0001;
constexpr UINT16 USB_PORT_STAT_C_ENABLE = 0x0002;
constexpr UINT16 USB_PORT_STAT_C_SUSPEND = 0x0004;
constexpr UINT16 USB_PORT_STAT_C_OVERCURRENT = 0x0008;
constexpr UINT16 USB_PORT_STAT_C_RESET = 0x0010;

// Values are bit positions, not masks. EfiUsbPortReset is 4 and its status bit is 1 << 4 = 0x0010;
// from 16 up they index PortChangeStatus, so EfiUsbPortResetChange (20) is bit 20 - 16 = 4 there.
// Passing a USB_PORT_STAT_ mask in place of a feature selects the wrong one.
enum EFI_USB_PORT_FEATURE : UINT32 {
  EfiUsbPortEnable = 1,
  EfiUsbPortSuspend = 2,
  EfiUsbPortReset = 4,
  EfiUsbPortPower = 8,
  EfiUsbPortOwner = 13,
  EfiUsbPortConnectChange = 16,
  EfiUsbPortEnableChange = 17,
  EfiUsbPortSuspendChange = 18,
  EfiUsbPortOverCurrentChange = 19,
  EfiUsbPortResetChange = 20
};

struct EFI_USB2_HC_PROTOCOL;

// PortNumber here returns a count, whereas the root hub calls take a zero-based index: with a
// count of 4, valid ports are 0 to 3.
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_GET_CAPABILITY)(EFI_USB2_HC_PROTOCOL* This, UINT8* MaxSpeed,
                                                                UINT8* PortNumber, UINT8* Is64BitCapable);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_RESET)(EFI_USB2_HC_PROTOCOL* This, UINT16 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_GET_STATE)(EFI_USB2_HC_PROTOCOL* This,
                                                           EFI_USB_HC_STATE* State);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_SET_STATE)(EFI_USB2_HC_PROTOCOL* This,
                                                           EFI_USB_HC_STATE State);
// DataLength carries the requested size in and the transferred size out. On a device error,
// TransferResult holds the detailed error bits. TimeOut is in milliseconds, and 0 means wait until
// the transfer ends.
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_CONTROL_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 DeviceSpeed, UINTN MaximumPacketLength,
    EFI_USB_DEVICE_REQUEST* Request, EFI_USB_DATA_DIRECTION TransferDirection, VOID* Data, UINTN* DataLength,
    UINTN TimeOut, EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator, UINT32* TransferResult);
// DataToggle goes in as the toggle to start with and comes back as the next one. Keep it per
// endpoint between calls; a wrong toggle makes the two sides disagree on which packet is new.
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_BULK_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 EndPointAddress, UINT8 DeviceSpeed,
    UINTN MaximumPacketLength, UINT8 DataBuffersNumber, VOID* Data[EFI_USB_MAX_BULK_BUFFER_NUM],
    UINTN* DataLength, UINT8* DataToggle, UINTN TimeOut, EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
    UINT32* TransferResult);
// One function both starts and stops polling: IsNewTransfer TRUE queues the request, FALSE removes
// it and returns the current toggle through DataToggle. Context is handed to the callback, so it
// must outlive the request.
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_ASYNC_INTERRUPT_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 EndPointAddress, UINT8 DeviceSpeed,
    UINTN MaxiumPacketLength, BOOLEAN IsNewTransfer, UINT8* DataToggle, UINTN PollingInterval,
    UINTN DataLength, EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
    EFI_ASYNC_USB_TRANSFER_CALLBACK CallBackFunction, VOID* Context);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_SYNC_INTERRUPT_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 EndPointAddress, UINT8 DeviceSpeed,
    UINTN MaximumPacketLength, VOID* Data, UINTN* DataLength, UINT8* DataToggle, UINTN TimeOut,
    EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator, UINT32* TransferResult);
// Takes DataLength by value, unlike the bulk form, and no toggle, since isochronous packets are
// not retried.
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_ISOCHRONOUS_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 EndPointAddress, UINT8 DeviceSpeed,
    UINTN MaximumPacketLength, UINT8 DataBuffersNumber, VOID* Data[EFI_USB_MAX_ISO_BUFFER_NUM],
    UINTN DataLength, EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator, UINT32* TransferResult);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_ASYNC_ISOCHRONOUS_TRANSFER)(
    EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 EndPointAddress, UINT8 DeviceSpeed,
    UINTN MaximumPacketLength, UINT8 DataBuffersNumber, VOID* Data[EFI_USB_MAX_ISO_BUFFER_NUM],
    UINTN DataLength, EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
    EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack, VOID* Context);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_GET_ROOTHUB_PORT_STATUS)(EFI_USB2_HC_PROTOCOL* This,
                                                                         UINT8 PortNumber,
                                                                         EFI_USB_PORT_STATUS* PortStatus);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_SET_ROOTHUB_PORT_FEATURE)(EFI_USB2_HC_PROTOCOL* This,
                                                                          UINT8 PortNumber,
                                                                          EFI_USB_PORT_FEATURE PortFeature);
typedef EFI_STATUS(EFIAPI* EFI_USB2_HC_PROTOCOL_CLEAR_ROOTHUB_PORT_FEATURE)(EFI_USB2_HC_PROTOCOL* This,
                                                                            UINT8 PortNumber,
                                                                            EFI_USB_PORT_FEATURE PortFeature);

struct EFI_USB2_HC_PROTOCOL {
  EFI_USB2_HC_PROTOCOL_GET_CAPABILITY GetCapability;
  EFI_USB2_HC_PROTOCOL_RESET Reset;
  EFI_USB2_HC_PROTOCOL_GET_STATE GetState;
  EFI_USB2_HC_PROTOCOL_SET_STATE SetState;
  EFI_USB2_HC_PROTOCOL_CONTROL_TRANSFER ControlTransfer;
  EFI_USB2_HC_PROTOCOL_BULK_TRANSFER BulkTransfer;
  EFI_USB2_HC_PROTOCOL_ASYNC_INTERRUPT_TRANSFER AsyncInterruptTransfer;
  EFI_USB2_HC_PROTOCOL_SYNC_INTERRUPT_TRANSFER SyncInterruptTransfer;
  EFI_USB2_HC_PROTOCOL_ISOCHRONOUS_TRANSFER IsochronousTransfer;
  EFI_USB2_HC_PROTOCOL_ASYNC_ISOCHRONOUS_TRANSFER AsyncIsochronousTransfer;
  EFI_USB2_HC_PROTOCOL_GET_ROOTHUB_PORT_STATUS GetRootHubPortStatus;
  EFI_USB2_HC_PROTOCOL_SET_ROOTHUB_PORT_FEATURE SetRootHubPortFeature;
  EFI_USB2_HC_PROTOCOL_CLEAR_ROOTHUB_PORT_FEATURE ClearRootHubPortFeature;
  UINT16 MajorRevision;
  UINT16 MinorRevision;
};
// Thirteen function pointers of 8 bytes come first, so the revision pair sits at 104. It trails
// the table instead of leading it.
static_assert(offsetof(EFI_USB2_HC_PROTOCOL, MajorRevision) == 13 * 8);
