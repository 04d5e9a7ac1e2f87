/*
 * DSDT of the reference board.
 *
 * The GNVS operation region is declared with placeholder operands (a DWord
 * offset, a Word length); the platform data driver points it at the GNVS
 * area at boot. Thermal zone TZ00 declares the thermal objects the driver
 * may hide, as methods (and _AL0/_AL1 as names); TZ01 declares the same
 * names the other way round (names where the driver looks for methods, a
 * method where it looks for a name), which the driver must leave alone.
 * The general-purpose event handler _L1E has a body long enough for a
 * two-byte package length.
 */
DefinitionBlock ("", "DSDT", 2, "CORVAN", "REFBOARD", 0x00000001)
{
    OperationRegion (GNVS, SystemMemory, 0xFFFF0000, 0x55AA)
    Field (GNVS, AnyAcc, Lock, Preserve)
    {
        Offset (0x13),
        ACT1,   8,
        ACT0,   8,
        PASV,   8,
        Offset (0x29),
        NPRC,   8,
        Offset (0x15B),
        CPID,   32,
        TBAR,   32,
        TBRH,   32
    }

    Name (_S0, Package (0x04) { 0x00, 0x00, 0x00, 0x00 })
    Name (_S3, Package (0x04) { 0x05, 0x05, 0x00, 0x00 })
    Name (_S4, Package (0x04) { 0x06, 0x06, 0x00, 0x00 })
    Name (_S5, Package (0x04) { 0x07, 0x07, 0x00, 0x00 })

    Scope (_SB)
    {
        Device (FAN0)
        {
            Name (_HID, EisaId ("PNP0C0B"))
            Name (_UID, 0x00)
        }

        Device (FAN1)
        {
            Name (_HID, EisaId ("PNP0C0B"))
            Name (_UID, 0x01)
        }

        Device (CPU0)
        {
            Name (_HID, "ACPI0007")
            Name (_UID, 0x00)
        }
    }

    Scope (_TZ)
    {
        ThermalZone (TZ00)
        {
            Method (_TMP, 0, Serialized) { Return (0x0BB8) }
            Method (_CRT, 0, Serialized) { Return (0x0EF8) }
            Method (_AC0, 0, Serialized) { Return (0x0DCA) }
            Name (_AL0, Package (0x01) { \_SB.FAN0 })
            Method (_AC1, 0, Serialized) { Return (0x0D68) }
            Name (_AL1, Package (0x01) { \_SB.FAN1 })
            Method (_PSV, 0, Serialized) { Return (0x0E94) }
            Method (_PSL, 0, Serialized) { Return (Package (0x01) { \_SB.CPU0 }) }
            Method (_TC1, 0, Serialized) { Return (0x02) }
            Method (_TC2, 0, Serialized) { Return (0x05) }
            Method (_TSP, 0, Serialized) { Return (0x32) }
        }

        ThermalZone (TZ01)
        {
            Method (_TMP, 0, Serialized) { Return (0x0BB8) }
            Name (_CRT, 0x0EF8)
            Name (_AC0, 0x0DCA)
            Method (_AL0, 0, Serialized) { Return (Package (0x01) { \_SB.FAN0 }) }
            Name (_AC1, 0x0D68)
            Method (_AL1, 0, Serialized) { Return (Package (0x01) { \_SB.FAN1 }) }
            Name (_PSV, 0x0E30)
            Name (_PSL, Package (0x01) { \_SB.CPU0 })
            Name (_TC1, 0x02)
            Name (_TC2, 0x05)
            Name (_TSP, 0x32)
        }
    }

    Scope (_GPE)
    {
        Method (_L1E, 0, NotSerialized)
        {
            Notify (\_TZ.TZ00, 0x80)
            Notify (\_TZ.TZ01, 0x80)
            Notify (\_TZ.TZ00, 0x81)
            Notify (\_TZ.TZ01, 0x81)
            Notify (\_SB.FAN0, 0x80)
            Notify (\_SB.FAN1, 0x80)
        }
    }
}
