#pragma once
/* Fendrel: serves firmware images to a device's boot loader over serial ports and UDP.
 * Plain C interface; every function reports through its return value and never throws. */

#if defined(FENDREL_BUILDING)
#define FENDREL_API __attribute__((visibility("default")))
#else
#define FENDREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Serving: the session record and the five serving exports. */

/* Image preparation tool. */
FENDREL_API int wZTL_Encrypt_File(const char* parameters, char* message, int messageSize);

#ifdef __cplusplus
}
#endif
