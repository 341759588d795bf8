/* A library with the name of the processing library and two of its three
 * entry points, but without VARN_DLL: the interface program must not start
 * against it. */
#include <stdint.h>
#include <string.h>

__attribute__((visibility("default"))) void VARN_VERSION(int32_t* IVER) { *IVER = 500; }

__attribute__((visibility("default"))) void VARN_VERSIONCHAR(char* VSTRING, int32_t VSTRING_len) {
  if (VSTRING_len > 0) memset(VSTRING, ' ', (size_t)VSTRING_len);
}
