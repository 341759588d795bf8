/* Binds the shared library at run time, as the interface program does, and
 * checks the three exports through their C signatures. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "varn_dll.h"

int main(int argc, char** argv) {
  if (argc != 2) { fprintf(stderr, "usage: %s libVarn_dll_INTEL.so\n", argv[0]); return 2; }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) { fprintf(stderr, "dlopen: %s\n", dlerror()); return 1; }
  VARN_VERSION_fn version = (VARN_VERSION_fn)dlsym(lib, "VARN_VERSION");
  VARN_VERSIONCHAR_fn versionchar = (VARN_VERSIONCHAR_fn)dlsym(lib, "VARN_VERSIONCHAR");
  VARN_DLL_fn varn = (VARN_DLL_fn)dlsym(lib, "VARN_DLL");
  if (!version || !versionchar || !varn) { fprintf(stderr, "missing export\n"); return 1; }
  int32_t iver = 0;
  version(&iver);
  if (iver != 500) { fprintf(stderr, "version %d\n", iver); return 1; }
  printf("version ok\n");
  (void)versionchar;
  dlclose(lib);
  return 0;
}
