/* The receiver maker's USB driver library: its 25 entry points.
 *
 * Every entry point is a plain C function. Multi-byte packet fields are in
 * the protocol's byte order (most significant byte first). Receiver paths
 * are canonical ("\ProgramFiles\x.tap"), local paths are the operating
 * system's own, both NUL-terminated 8-bit strings. Entry points marked
 * "looked up only" are exported so that a binding finds them; the program
 * never calls them. */
#ifndef TFDLL_H
#define TFDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int InitDevice(void);
/* Non-zero when the device interface `name` (or, for NULL, the device that
 * TryDeviceOpen opened) is a present receiver this library serves. */
int DeviceArrival(const char *name);
int DeviceRemoval(const char *name);
int GetDeviceVidPid(uint32_t *vendorId, uint32_t *productId);
/* Non-zero: arrivals and removals will be posted to `hwnd` as
 * WM_DEVICECHANGE. Zero: the caller has to poll TryDeviceOpen. */
int StartPnpNotice(uint32_t hwnd);
int TryDeviceOpen(void);
int GetDeviceVersion(uint16_t *version);
int UsbWrite(const void *buf, uint32_t len);                    /* looked up only */
/* Delivers one reply packet into `buf` (at most `max` bytes); answers the
 * number of bytes, 0 when no reply came. */
int UsbRead(void *buf, uint32_t max);
/* Frames `cmd` and `len` bytes of `data` as one packet and sends it. */
int UsbCommandSend(uint32_t cmd, const void *data, uint32_t len);
uint16_t GetCrc16(const void *data, uint32_t len);
uint16_t Get16bit(const void *p);
void Put16bit(void *p, uint16_t value);
uint32_t Get24bit(const void *p);                               /* looked up only */
void Put24bit(void *p, uint32_t value);                         /* looked up only */
uint32_t Get32bit(const void *p);
void Put32bit(void *p, uint32_t value);                         /* looked up only */
/* Calendar date of a Modified Julian Day; `weekDay` 0 is Sunday. */
int ExtractMjd(uint16_t mjd, uint16_t *year, uint8_t *month, uint8_t *day,
               uint8_t *weekDay);
uint16_t MakeMjd(uint16_t year, uint8_t month, uint8_t day);    /* looked up only */
/* Transfer tasks: non-zero when the task has started. At its end the task
 * posts WM_COMMAND to `hwnd` with WParam `id` and LParam 1 on success, 0 on
 * failure. One task runs at a time. */
int UsbTaskFileSend(const char *receiverDest, const char *localSource,
                    uint32_t hwnd, uint32_t id);
int UsbTaskFileSendPosi(const char *receiverDest, const char *localSource,
                        uint32_t hwnd, uint32_t id, uint64_t position); /* looked up only */
int UsbTaskGetPercent(void);
int UsbTaskCancel(void);                                        /* looked up only */
int UsbTaskFileReceive(const char *localDest, const char *receiverSource,
                       uint32_t hwnd, uint32_t id);
int UsbTaskFileReceivePosi(const char *localDest, const char *receiverSource,
                           uint32_t hwnd, uint32_t id, uint64_t position); /* looked up only */

#ifdef __cplusplus
}
#endif

#endif
