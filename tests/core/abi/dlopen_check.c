/* Binds the shared library at run time by name, as a foreign caller does,
 * resolves the three exports and calls them through their C signatures. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "varn_dll.h"

enum { S = 1000, C = 200 };

/* The caller owns every array, with exactly the declared extents. */
static int32_t ntimmax, nstn, nchnlx[S], nchnly[S], nchnlz[S], ntxvertex[S], nrxpoint[S];
static int32_t ncx, ncy, isurv, itmax, inst, nopuls, isharp, num_split, ncsfail, idat, imode,
    iedit, txturns, rxturns, ntot_out[S], ierr;
static float times_in[C], chw_in[C], txx[S * 4], txy[S * 4], rxx[S], rxy[S];
static float vx[S * C], vy[S * C], vz[S * C];
static float rxarea, pcerr, pert, tol, cutoff, sig_st, mindelta[S], offtim, roff, auxvec[4],
    xoff, yoff;
static float cond_out[S * C], dep_out[S * C], tim_out[S * C], coorden[S * 2], midpt[S * 2],
    crit_tau[S * 3];
static double txcurrent[S];
static char errorstring[70];

static int failures = 0;
#define CHECK(cond, ...)                          \
  do {                                            \
    if (!(cond)) {                                \
      fprintf(stderr, "FAILED: %s: ", #cond);     \
      fprintf(stderr, __VA_ARGS__);               \
      fprintf(stderr, "\n");                      \
      ++failures;                                 \
    }                                             \
  } while (0)

/* A small fixed-loop line: one station at the centre of a 100 m loop. */
static void set_line(void) {
  int k;
  ntimmax = 3;
  nstn = 1;
  for (k = 0; k < 3; ++k) {
    times_in[k] = 0.1f * (float)(k + 1);
    chw_in[k] = 0.01f;
    vz[k * S] = 100.0f / (float)(k + 1);
  }
  nchnlz[0] = 3;
  txx[0] = 0; txx[S] = 100; txx[2 * S] = 100; txx[3 * S] = 0;
  txy[0] = 0; txy[S] = 0;   txy[2 * S] = 100; txy[3 * S] = 100;
  rxx[0] = 50; rxy[0] = 50;
  isurv = 1; rxarea = 1; pcerr = 1; pert = 0.5f; tol = 1e-4f; itmax = 10; sig_st = 0.01f;
  nopuls = 1; idat = -1; imode = 2; txturns = 1; rxturns = 1;
  ierr = -1;
}

static void call(VARN_DLL_fn varn, int32_t len) {
  varn(&ntimmax, times_in, chw_in, &nstn, nchnlx, nchnly, nchnlz, ntxvertex, txx, txy,
       nrxpoint, rxx, rxy, vx, vy, vz, &ncx, &ncy, &isurv, txcurrent, &rxarea, &pcerr,
       &pert, &tol, &cutoff, &itmax, &sig_st, mindelta, &inst, &nopuls, &offtim, &isharp,
       &num_split, &ncsfail, &idat, &imode, &iedit, &txturns, &rxturns, &roff, auxvec,
       &xoff, &yoff, cond_out, dep_out, tim_out, ntot_out, coorden, midpt, crit_tau, &ierr,
       errorstring, len);
}

static int row_is(const char* text) {
  char want[70];
  size_t n = strlen(text);
  memset(want, ' ', sizeof want);
  memcpy(want, text, n);
  return memcmp(errorstring, want, sizeof want) == 0;
}

int main(int argc, char** argv) {
  void* lib;
  VARN_VERSION_fn version;
  VARN_VERSIONCHAR_fn versionchar;
  VARN_DLL_fn varn;
  int32_t iver = 0;
  char vtext[100];
  int k;

  if (argc != 2) { fprintf(stderr, "usage: %s libVarn_dll_INTEL.so\n", argv[0]); return 2; }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) { fprintf(stderr, "dlopen: %s\n", dlerror()); return 1; }
  version = (VARN_VERSION_fn)dlsym(lib, "VARN_VERSION");
  versionchar = (VARN_VERSIONCHAR_fn)dlsym(lib, "VARN_VERSIONCHAR");
  varn = (VARN_DLL_fn)dlsym(lib, "VARN_DLL");
  if (!version || !versionchar || !varn) { fprintf(stderr, "missing export\n"); return 1; }

  version(&iver);
  CHECK(iver == 500, "version %d", iver);

  /* 79 characters: 22 significant, then blanks; nothing beyond 79 written. */
  memset(vtext, '@', sizeof vtext);
  versionchar(vtext, 79);
  CHECK(memcmp(vtext, "VArn v5.50c (Mar 2022)", 22) == 0, "version text");
  for (k = 22; k < 79; ++k) CHECK(vtext[k] == ' ', "blank at %d", k + 1);
  CHECK(vtext[79] == '@', "written beyond the passed length");
  /* A shorter text gets only what fits. */
  memset(vtext, '@', sizeof vtext);
  versionchar(vtext, 10);
  CHECK(memcmp(vtext, "VArn v5.50@", 11) == 0, "short version text");

  /* Unknown mode: error 12 after the geometry, exactly row 12. */
  set_line();
  imode = 7;
  call(varn, 70);
  CHECK(ierr == 12, "IMODE 7 gave %d", ierr);
  CHECK(row_is("IMODE INVALID - valid values: 0,1,+-12,2,20,22,3,4 (see documentation)"),
        "row 12: %.70s", errorstring);
  CHECK(coorden[0] == 50.0f && midpt[0] == 50.0f, "geometry before the mode exit");

  /* Invalid sharpening selector on a mode without estimation: error 20. */
  set_line();
  imode = -2;
  isharp = 3;
  call(varn, 70);
  CHECK(ierr == 20, "ISHARP 3 gave %d", ierr);
  CHECK(row_is("ISHARP - invalid value for sharpening parameter"), "row 20: %.70s", errorstring);

  /* Success leaves ERRORSTRING exactly as passed. */
  set_line();
  imode = -2;
  isharp = 0;
  memset(errorstring, '%', sizeof errorstring);
  call(varn, 70);
  CHECK(ierr == 0, "IMODE -2 gave %d", ierr);
  for (k = 0; k < 70; ++k) CHECK(errorstring[k] == '%', "ERRORSTRING changed at %d", k + 1);

  /* A station count beyond the arrays: error 5 before any array is touched. */
  set_line();
  nstn = 1001;
  txx[0] = 12345.0f;
  call(varn, 70);
  CHECK(ierr == 5, "NSTN 1001 gave %d", ierr);
  CHECK(row_is("NSTN INVALID - NSTN (stations on the line) must be 0 to 1000"),
        "refusal of NSTN: %.70s", errorstring);
  CHECK(txx[0] == 12345.0f && nchnlz[0] == 3, "arrays touched");
  set_line();
  nchnlz[0] = 201;
  call(varn, 70);
  CHECK(ierr == 6, "201 channels gave %d", ierr);

  /* A refused fit control keeps the code 22 and names itself. */
  set_line();
  inst = 2;
  call(varn, 70);
  CHECK(ierr == 22, "INST 2 gave %d", ierr);
  CHECK(row_is("INST INVALID - INST (gate integration) must be 0 or 1"),
        "refusal of INST: %.70s", errorstring);

  /* The message is written only up to the length the caller passes. */
  set_line();
  imode = 7;
  memset(errorstring, '%', sizeof errorstring);
  call(varn, 20);
  CHECK(ierr == 12, "IMODE 7 gave %d", ierr);
  CHECK(memcmp(errorstring, "IMODE INVALID - vali%", 21) == 0, "short message: %.70s",
        errorstring);

  dlclose(lib);
  if (failures == 0) printf("library interface ok\n");
  return failures == 0 ? 0 : 1;
}
