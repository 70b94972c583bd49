/* The host functions that the simulated driver libraries call back into.
 *
 * A Windows driver library reaches the system's window functions; ours
 * reaches these, which the program (and every test program) exports. Both
 * are safe to call from any thread: the message is delivered later on the
 * host's window thread. They answer non-zero when the window exists. */
#ifndef QV_HOST_H
#define QV_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posts a window message (WM_COMMAND from a finished transfer, say). */
int QvHostPostMessage(uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* Posts WM_DEVICECHANGE with `event` (0x8000 arrival, 0x8004 removal
 * complete) and a device-interface broadcast that names `interfaceName`;
 * the name is copied. */
int QvHostPostDeviceChange(uint32_t hwnd, uintptr_t event, const char *interfaceName);

#ifdef __cplusplus
}
#endif

#endif
