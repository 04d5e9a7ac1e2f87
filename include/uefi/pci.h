// PCI configuration-space layout and class codes, as PCI and PCI Express
// define them: the registers every function has, the type-1 (bridge)
// header fields, and the class codes that drivers match on.
#pragma once

#include "uefi/base_types.h"

// Common header, both header types.
constexpr UINT8 PCI_VENDOR_ID_OFFSET = 0x00;
constexpr UINT8 PCI_DEVICE_ID_OFFSET = 0x02;
constexpr UINT8 PCI_COMMAND_OFFSET = 0x04;
constexpr UINT8 PCI_STATUS_OFFSET = 0x06;
constexpr UINT8 PCI_REVISION_ID_OFFSET = 0x08;
constexpr UINT8 PCI_CLASSCODE_OFFSET = 0x09;  // programming interface, sub-class, base class
constexpr UINT8 PCI_CACHELINE_SIZE_OFFSET = 0x0C;
constexpr UINT8 PCI_LATENCY_TIMER_OFFSET = 0x0D;
constexpr UINT8 PCI_HEADER_TYPE_OFFSET = 0x0E;
constexpr UINT8 PCI_BIST_OFFSET = 0x0F;
constexpr UINT8 PCI_BASE_ADDRESSREG_OFFSET = 0x10;
constexpr UINT8 PCI_CAPBILITY_POINTER_OFFSET = 0x34;
constexpr UINT8 PCI_INT_LINE_OFFSET = 0x3C;
constexpr UINT8 PCI_INT_PIN_OFFSET = 0x3D;

// Type 0 (device) header.
constexpr UINT8 PCI_SUBSYSTEM_VENDOR_ID_OFFSET = 0x2C;
constexpr UINT8 PCI_SUBSYSTEM_ID_OFFSET = 0x2E;
constexpr UINT8 PCI_EXPANSION_ROM_BASE_OFFSET = 0x30;

// Type 1 (PCI-to-PCI bridge) header.
constexpr UINT8 PCI_BRIDGE_PRIMARY_BUS_REGISTER_OFFSET = 0x18;
constexpr UINT8 PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET = 0x19;
constexpr UINT8 PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET = 0x1A;
constexpr UINT8 PCI_BRIDGE_CONTROL_REGISTER_OFFSET = 0x3E;

constexpr UINTN PCI_CONFIG_SPACE_SIZE = 0x100;
constexpr UINTN PCI_EXPRESS_CONFIG_SPACE_SIZE = 0x1000;
constexpr UINT8 PCI_MAX_DEVICE = 31;
constexpr UINT8 PCI_MAX_FUNC = 7;

// Header type register.
constexpr UINT8 HEADER_TYPE_DEVICE = 0x00;
constexpr UINT8 HEADER_TYPE_PCI_TO_PCI_BRIDGE = 0x01;
constexpr UINT8 HEADER_TYPE_CARDBUS_BRIDGE = 0x02;
constexpr UINT8 HEADER_TYPE_MULTI_FUNCTION = 0x80;
constexpr UINT8 HEADER_LAYOUT_CODE = 0x7F;

// Command register bits.
constexpr UINT16 EFI_PCI_COMMAND_IO_SPACE = 0x0001;
constexpr UINT16 EFI_PCI_COMMAND_MEMORY_SPACE = 0x0002;
constexpr UINT16 EFI_PCI_COMMAND_BUS_MASTER = 0x0004;

// Base classes and the sub-classes and interfaces the platform's drivers use.
constexpr UINT8 PCI_CLASS_MASS_STORAGE = 0x01;
constexpr UINT8 PCI_CLASS_MASS_STORAGE_SCSI = 0x00;
constexpr UINT8 PCI_CLASS_MASS_STORAGE_IDE = 0x01;
constexpr UINT8 PCI_CLASS_MASS_STORAGE_RAID = 0x04;
constexpr UINT8 PCI_CLASS_MASS_STORAGE_SATADPA = 0x06;
constexpr UINT8 PCI_IF_MASS_STORAGE_AHCI = 0x01;
constexpr UINT8 PCI_CLASS_NETWORK = 0x02;
constexpr UINT8 PCI_CLASS_NETWORK_ETHERNET = 0x00;
constexpr UINT8 PCI_CLASS_DISPLAY = 0x03;
constexpr UINT8 PCI_CLASS_DISPLAY_VGA = 0x00;
constexpr UINT8 PCI_CLASS_BRIDGE = 0x06;
constexpr UINT8 PCI_CLASS_BRIDGE_HOST = 0x00;
constexpr UINT8 PCI_CLASS_BRIDGE_ISA = 0x01;
constexpr UINT8 PCI_CLASS_BRIDGE_P2P = 0x04;
constexpr UINT8 PCI_CLASS_SERIAL = 0x0C;
constexpr UINT8 PCI_CLASS_SERIAL_USB = 0x03;
constexpr UINT8 PCI_IF_UHCI = 0x00;
constexpr UINT8 PCI_IF_OHCI = 0x10;
constexpr UINT8 PCI_IF_EHCI = 0x20;
constexpr UINT8 PCI_IF_XHCI = 0x30;
