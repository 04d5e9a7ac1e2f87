/*
 * Constant lists of firmware-volume file paths, written as device-path texts with one file GUID
 * each. The lists carry no count, so a reader walks from the first entry until it meets the null
 * pointer. The GUIDs mix upper and lower case hex digits, so a plain text comparison can miss an
 * equal GUID.
 */
#include "tables/fv_file_lists.h"

namespace bootmanager {

// New entries go above the null; one placed after it would never be reached.
constinit const CHAR16* const FvFileListA[] = {
    u"FvFile(EA2EC402-2FD5-475f-922C-98EAE0376312)",
    u"FvFile(29cf55f8-b675-4f5d-8f2f-b87a3ecfd063)",
    u"FvFile(EF33C296-F64C-4146-AD04-347899702C84)",
    nullptr,
};

constinit const CHAR16* const FvFileListB[] = {
    u"FvFile(37087b94-ef41-4977-93e2-3f6adfdd06e1)",
    u"FvFile(33CDC56C-B1EF-4b21-87E4-225F42C67F4A)",
    u"FvFile(fb8fade6-0931-45cf-8e8c-b97fdab4091f)",
    u"FvFile(114bc6c1-404b-4232-8316-7cfa66d0b60a)",
    nullptr,
};

constinit const CHAR16* const FvFileListNetwork[] = {
    u"FvFile(A2f436EA-A127-4EF8-957C-8048606FF670)",
    u"FvFile(025BBFC7-E6A9-4b8b-82AD-6815A1AEAF4A)",
    u"FvFile(529D3F93-E8E9-4e73-B1E1-BDF6A9D50113)",
    u"FvFile(B95E9FDA-26DE-48d2-8807-1F9107AC5E3A)",
    nullptr,
};

// Shares no entry with the network or IPv6 list, so walking one of them does not cover another.
constinit const CHAR16* const FvFileListIpv4[] = {
    u"FvFile(9FB1A1F3-3B71-4324-B39A-745CBB015FFF)",
    u"FvFile(DC3641B8-2FA8-4ed3-BC1F-F9962A03454B)",
    u"FvFile(94734718-0BBC-47fb-96A5-EE7A5AE6A2AD)",
    u"FvFile(6d6963ab-906d-4a65-a7ca-bd40e5d6af2b)",
    nullptr,
};

constinit const CHAR16* const FvFileListIpv6[] = {
    u"FvFile(5BEDB5CC-D830-4eb2-8742-2D4CC9B54F2C)",
    u"FvFile(99F03B99-98D8-49dd-A8D3-3219D0FFE41E)",
    u"FvFile(95E3669D-34BE-4775-A651-7EA41B69D89E)",
    u"FvFile(D912C7BC-F098-4367-92BA-E911083C7B0E)",
    nullptr,
};

// Scheduled once the consoles are connected.
constinit const CHAR16* const FvFileListLate[] = {
    u"FvFile(E1AD4352-2610-4dd6-BB8F-8BB2B03383A3)",
    nullptr,
};

}  // namespace bootmanager
