/* The part of the Windows device set-up interface (SetupAPI) that the
 * receiver census uses: its types, constants and five functions, as the
 * stand-in library "SetupApi.dll" exports them. */
#ifndef QV_SETUPAPI_H
#define QV_SETUPAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} QvGuid;

typedef void *HDEVINFO;
#define QV_INVALID_HANDLE_VALUE ((HDEVINFO)(intptr_t)-1)

#define DIGCF_PRESENT 0x02u
#define DIGCF_DEVICEINTERFACE 0x10u
#define SPDRP_DEVICEDESC 0u

/* cbSize must hold the record's own size, as on Windows. */
typedef struct SP_DEVICE_INTERFACE_DATA {
  uint32_t cbSize;
  QvGuid InterfaceClassGuid;
  uint32_t Flags;
  uintptr_t Reserved;
} SP_DEVICE_INTERFACE_DATA;

typedef struct SP_DEVINFO_DATA {
  uint32_t cbSize;
  QvGuid ClassGuid;
  uint32_t DevInst;
  uintptr_t Reserved;
} SP_DEVINFO_DATA;

/* The USB device interface class {A5DCBF10-6530-11D2-901F-00C04FB951ED}. */
#define QV_GUID_DEVINTERFACE_USB_DEVICE \
  { 0xA5DCBF10u, 0x6530u, 0x11D2u, { 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED } }

HDEVINFO SetupDiGetClassDevsA(const QvGuid *classGuid, const char *enumerator,
                              uint32_t hwndParent, uint32_t flags);
int SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA *devInfo,
                                const QvGuid *classGuid, uint32_t index,
                                SP_DEVICE_INTERFACE_DATA *data);
int SetupDiEnumDeviceInfo(HDEVINFO set, uint32_t index, SP_DEVINFO_DATA *data);
/* Fills `buffer` with the property; with a buffer too small (or none) it
 * fails and reports the size needed in *requiredSize. */
int SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA *devInfo,
                                      uint32_t property, uint32_t *regType,
                                      uint8_t *buffer, uint32_t bufferSize,
                                      uint32_t *requiredSize);
int SetupDiDestroyDeviceInfoList(HDEVINFO set);

#ifdef __cplusplus
}
#endif

#endif
